#include "script/beautify_script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0xA0 || u == 0x1680 ||
           u == 0x180E || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

QString withoutBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isBlank(c))
            out.append(c);
    }
    return out;
}

} // namespace

// Formatting must never lose or reorder anything but blanks, must be stable on a second
// pass, and may only produce CR LF line breaks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString once = BeautifyScript(input);
    if (withoutBlanks(once) != withoutBlanks(input))
        std::abort();
    if (BeautifyScript(once) != once)
        std::abort();
    for (qsizetype i = 0; i < once.size(); ++i) {
        const bool cr = once[i] == u'\r';
        const bool lf = once[i] == u'\n';
        if ((cr && (i + 1 >= once.size() || once[i + 1] != u'\n')) || (lf && (i == 0 || once[i - 1] != u'\r')))
            std::abort();
    }
    return 0;
}
