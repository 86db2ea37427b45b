#include "script/beautify_properties_p.h"
#include "script/beautify_script.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Any text, JavaScript or not, must come out with every non-blank character in order, CR LF
// line breaks only, and unchanged by a second pass; the check is the tests' own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString failure = beautify::beautifyPropertyFailure(input, BeautifyScript(input));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "beautify_fuzz: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    return 0;
}
