#include "tcp/data_form.h"

#include "convert/ansi.h"
#include "convert/byte_hex_helper.h"

namespace dataform {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

QString name(DataForm form)
{
    switch (form) {
    case DataForm::Hex:
        return QStringLiteral("十六进制");
    case DataForm::Text:
        return QStringLiteral("文本型");
    case DataForm::List:
        return QStringLiteral("字节集");
    }
    return QString();
}

bool readHex(QStringView text, QByteArray* bytes)
{
    QByteArray digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (isBlank(c))
            continue;
        const int value = hexDigitValue(c.unicode());
        if (value < 0)
            return false;
        digits.append(char(value));
    }
    QByteArray out((digits.size() + 1) / 2, Qt::Uninitialized);
    qsizetype from = 0;
    qsizetype to = 0;
    if (digits.size() % 2)
        out[to++] = digits[from++];
    for (; from < digits.size(); from += 2)
        out[to++] = char(digits[from] << 4 | digits[from + 1]);
    *bytes = out;
    return true;
}

bool readList(QStringView text, QByteArray* bytes)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    if (i == n) {
        bytes->clear();
        return true;
    }
    if (text[i] != u'{')
        return false;
    ++i;
    skipBlanks();
    QByteArray out;
    if (i < n && text[i] == u'}') {
        ++i;
    } else {
        for (;;) {
            skipBlanks();
            int value = 0;
            qsizetype digits = 0;
            while (i < n && text[i] >= u'0' && text[i] <= u'9') {
                value = value * 10 + (text[i].unicode() - u'0');
                ++i;
                if (++digits > 3 || value > 255)
                    return false;
            }
            if (digits == 0)
                return false;
            out.append(char(value));
            skipBlanks();
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            if (i < n && text[i] == u'}') {
                ++i;
                break;
            }
            return false;
        }
    }
    skipBlanks();
    if (i != n)
        return false;
    *bytes = out;
    return true;
}

QByteArray textBytes(const QString& text, bool* lossy)
{
    qsizetype unmapped = 0;
    const QByteArray bytes = AnsiBytes(text, &unmapped);
    if (lossy)
        *lossy = unmapped > 0;
    return bytes;
}

bool read(const QString& text, DataForm form, QByteArray* bytes, bool* lossy)
{
    if (lossy)
        *lossy = false;
    switch (form) {
    case DataForm::Hex:
        return readHex(text, bytes);
    case DataForm::List:
        return readList(text, bytes);
    case DataForm::Text:
        *bytes = textBytes(text, lossy);
        return true;
    }
    return false;
}

QByteArray readLoosely(const QString& text, DataForm form)
{
    QByteArray bytes;
    if (read(text, form, &bytes))
        return bytes;
    return ByteHexHelper().HexToBytes(text, form == DataForm::List);
}

QString write(const QByteArray& bytes, DataForm form)
{
    const ByteHexHelper hex;
    switch (form) {
    case DataForm::Hex:
        return hex.BytesToHexDump(bytes);
    case DataForm::Text:
        return AnsiText(bytes);
    case DataForm::List:
        return hex.BytesToHex(bytes, true);
    }
    return QString();
}

} // namespace dataform
