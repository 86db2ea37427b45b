#include "script/beautify_properties_p.h"
#include "script/beautify_script.h"
#include "script/beautify_script_p.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Any text, JavaScript or not, must come out with every non-blank character in order, CR LF
// line breaks only, and unchanged by a second pass; the check is the tests' own. The result
// written a piece at a time (as lanzhou-cli writes it) must be the same text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bool formatted = false;
    const QString result = BeautifyScript(input, &formatted);
    const QString failure = beautify::beautifyPropertyFailure(input, result);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "beautify_fuzz: %s\n", failure.toUtf8().constData());
        std::abort();
    }
    QString written;
    bool writtenFormatted = !formatted;
    beautify::beautifyScriptTo(
        input, [&written](std::u16string_view piece) { written.append(QStringView(piece.data(), qsizetype(piece.size()))); },
        &writtenFormatted);
    if (written != result || writtenFormatted != formatted) {
        std::fprintf(stderr, "beautify_fuzz: the result written in pieces differs\n");
        std::abort();
    }
    return 0;
}
