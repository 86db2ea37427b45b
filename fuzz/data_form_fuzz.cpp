// The strict readers of typed hex and byte-list text decide what a send puts on the wire:
// they must accept exactly the text that is valid in the form, read it to the bytes it
// names, and read back whatever the page writes in that form.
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

// What valid hex text means, said another way: only digits and blanks; the digits, with a
// "0" in front of an odd count, in pairs.
void checkHex(const QString& text)
{
    QByteArray bytes;
    const bool valid = dataform::readHex(text, &bytes);
    static const QRegularExpression allowed(QStringLiteral("\\A[0-9A-Fa-f \\t\\r\\n]*\\z"));
    check(valid == allowed.match(text).hasMatch());
    if (!valid)
        return;
    QByteArray digits = text.toLatin1();
    digits.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (digits.size() % 2)
        digits.prepend('0');
    check(bytes == QByteArray::fromHex(digits));
}

// Valid list text: blanks, or "{", values of one to three digits up to 255 separated by ",",
// "}", with blanks around every part.
void checkList(const QString& text)
{
    QByteArray bytes;
    const bool valid = dataform::readList(text, &bytes);
    static const QRegularExpression shape(
        QStringLiteral("\\A[ \\t\\r\\n]*(?:\\{[ \\t\\r\\n]*(?:[0-9]{1,3}(?:[ \\t\\r\\n]*,[ \\t\\r\\n]*[0-9]{1,3})*)?"
                       "[ \\t\\r\\n]*\\}[ \\t\\r\\n]*)?\\z"));
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    bool shaped = shape.match(text).hasMatch();
    QByteArray expected;
    for (auto it = number.globalMatch(text); shaped && it.hasNext();) {
        const int value = it.next().captured().toInt();
        shaped = value <= 255;
        expected.append(char(value));
    }
    check(valid == shaped);
    if (valid)
        check(bytes == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CodecFuzzInput input = codecFuzzInput(data, size);
    checkHex(input.text);
    checkList(input.text);
    for (const DataForm form : {DataForm::Hex, DataForm::List}) {
        QByteArray back;
        check(dataform::read(dataform::write(input.bytes, form), form, &back));
        check(back == input.bytes);
    }
    return 0;
}
