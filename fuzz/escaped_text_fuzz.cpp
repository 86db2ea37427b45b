// Escaped text decides what a send puts on the wire and how received bytes are shown: any
// bytes written as escaped text must read back to themselves, in the system code page and in
// another charset, and the strict reader must accept exactly the text whose every backslash
// starts an escape.
#include "codec_fuzz_input.h"
#include "tcp/data_form.h"

#include <QRegularExpression>

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Valid escaped text, said another way: no backslash but those of the six escapes.
void checkStrictness(const QString& text, const QString& charset)
{
    static const QRegularExpression escapes(QStringLiteral("\\\\(?:x[0-9A-Fa-f]{2}|[rnt0\\\\])"));
    QString rest = text;
    rest.remove(escapes);
    QByteArray bytes;
    const bool valid = dataform::readEscaped(text, charset, &bytes);
    check(valid == !rest.contains(QLatin1Char('\\')));
    // The loose reader reads valid text as the strict one does, and any text at all.
    const QByteArray loose = dataform::readLoosely(text, DataForm::Escaped, charset);
    if (valid)
        check(loose == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CodecFuzzInput input = codecFuzzInput(data, size);
    const QString charset = input.flag ? QStringLiteral("UTF-8") : QStringLiteral("GB2312");
    checkStrictness(input.text, charset);
    const QString written = dataform::writeEscaped(input.bytes, charset);
    QByteArray back;
    bool lossy = true;
    check(dataform::readEscaped(written, charset, &back, &lossy));
    check(back == input.bytes);
    check(!lossy);
    // Written text is one line: its line breaks are escapes.
    check(!written.contains(QLatin1Char('\n')) && !written.contains(QLatin1Char('\r')));
    return 0;
}
