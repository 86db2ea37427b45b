#include "tcp/data_form.h"

#include "base/ascii_bytes.h"
#include "convert/ansi.h"
#include "convert/byte_hex_helper.h"
#include "convert/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace dataform {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The charset of escaped text: the system code page goes through AnsiBytes and AnsiText, as
// all GBK text does, so that every byte has a text form; any other through its converter.
struct EscapeCharset {
    bool ansi = true;
    QByteArray name;
};

EscapeCharset escapeCharset(const QString& charset)
{
    EscapeCharset cs;
    if (charset.trimmed().isEmpty())
        return cs;
    const QByteArray name = CharsetConverterName(charset);
    if (name == "GBK" || !QStringEncoder(name.constData()).isValid())
        return cs;
    cs.ansi = false;
    cs.name = name;
    return cs;
}

QByteArray encodeRun(QStringView run, const EscapeCharset& cs, bool* lossy)
{
    if (cs.ansi) {
        qsizetype unmapped = 0;
        const QByteArray bytes = AnsiBytes(run.toString(), &unmapped);
        *lossy = *lossy || unmapped > 0;
        return bytes;
    }
    qsizetype unmapped = 0;
    const QByteArray bytes = TextCodec().encodeText(run.toString(), QString::fromLatin1(cs.name), &unmapped);
    *lossy = *lossy || unmapped > 0;
    return bytes;
}

// The byte a recognised escape at text[at] (a backslash) stands for, and its length; -1 when
// the backslash starts no escape.
int escapeAt(QStringView text, qsizetype at, qsizetype* length)
{
    *length = 2;
    if (at + 1 >= text.size())
        return -1;
    switch (text[at + 1].unicode()) {
    case u'r':
        return '\r';
    case u'n':
        return '\n';
    case u't':
        return '\t';
    case u'0':
        return 0;
    case u'\\':
        return '\\';
    case u'x': {
        if (at + 3 >= text.size())
            return -1;
        const int high = hexDigitValue(text[at + 2].unicode());
        const int low = hexDigitValue(text[at + 3].unicode());
        if (high < 0 || low < 0)
            return -1;
        *length = 4;
        return high << 4 | low;
    }
    default:
        return -1;
    }
}

// strict: a backslash that starts no escape makes the text invalid; otherwise it is text.
bool readEscapedText(QStringView text, const EscapeCharset& cs, bool strict, QByteArray* out, bool* lossy)
{
    QByteArray bytes;
    bool anyLossy = false;
    qsizetype runStart = 0;
    qsizetype i = 0;
    const auto endRun = [&](qsizetype end) {
        if (end > runStart)
            bytes += encodeRun(text.mid(runStart, end - runStart), cs, &anyLossy);
    };
    while (i < text.size()) {
        if (text[i] != u'\\') {
            ++i;
            continue;
        }
        qsizetype length = 0;
        const int byte = escapeAt(text, i, &length);
        if (byte < 0) {
            if (strict)
                return false;
            ++i;
            continue;
        }
        endRun(i);
        bytes.append(char(byte));
        i += length;
        runStart = i;
    }
    endRun(text.size());
    *out = bytes;
    if (lossy)
        *lossy = anyLossy;
    return true;
}

void appendByteEscape(QString& out, uchar byte)
{
    switch (byte) {
    case '\r':
        out += QLatin1String("\\r");
        return;
    case '\n':
        out += QLatin1String("\\n");
        return;
    case '\t':
        out += QLatin1String("\\t");
        return;
    case 0:
        out += QLatin1String("\\0");
        return;
    case '\\':
        out += QLatin1String("\\\\");
        return;
    default:
        out += QLatin1String("\\x") + QString::number(uint(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        return;
    }
}

// Text read from bytes, with the characters that stand for control bytes or a backslash
// escaped, and those that show nothing (private-use, format, unassigned) written as the
// escapes of their bytes in the charset; in the system code page, the text forms of bytes GBK
// cannot decode too.
void appendEscapedText(QString& out, const QString& text, const EscapeCharset& cs)
{
    for (qsizetype i = 0; i < text.size();) {
        const char32_t u = text.at(i).unicode();
        if (u < 0x20 || u == 0x7f || u == u'\\') {
            appendByteEscape(out, uchar(u));
            ++i;
            continue;
        }
        if (cs.ansi && u >= kAnsiRawByteFirst && u <= kAnsiRawByteLast) {
            appendByteEscape(out, uchar(u - 0xef00));
            ++i;
            continue;
        }
        const qsizetype length
            = QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        const char32_t code = length == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : u;
        if (QChar::isPrint(code) && QChar::category(code) != QChar::Other_PrivateUse) {
            out += character;
        } else {
            bool lossy = false;
            for (const char byte : encodeRun(character, cs, &lossy))
                appendByteEscape(out, uchar(byte));
        }
        i += length;
    }
}

} // namespace

QString name(DataForm form)
{
    switch (form) {
    case DataForm::Escaped:
        return QStringLiteral("转义");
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

bool readEscaped(QStringView text, const QString& charset, QByteArray* bytes, bool* lossy)
{
    if (lossy)
        *lossy = false;
    return readEscapedText(text, escapeCharset(charset), true, bytes, lossy);
}

QString writeEscaped(const QByteArray& bytes, const QString& charset)
{
    const EscapeCharset cs = escapeCharset(charset);
    QString out;
    if (cs.ansi) {
        // AnsiText ends at a zero byte: the pieces between them are read one by one.
        qsizetype from = 0;
        for (;;) {
            const qsizetype zero = bytes.indexOf('\0', from);
            const qsizetype end = zero < 0 ? bytes.size() : zero;
            appendEscapedText(out, AnsiText(bytes.mid(from, end - from)), cs);
            if (zero < 0)
                return out;
            out += QLatin1String("\\0");
            from = zero + 1;
        }
    }
    // Another charset gives no text form to bytes it cannot read. The bytes are fed to its
    // decoder one at a time; what it makes of a group of them is written as text when that
    // text writes back to the same bytes, else each byte of the group alone.
    static const QByteArray printable = [] {
        QByteArray ascii;
        for (char c = 0x20; c < 0x7f; ++c)
            ascii.append(c);
        return ascii;
    }();
    bool lossy = false;
    const bool asciiKept = encodeRun(QString::fromLatin1(printable), cs, &lossy) == printable && !lossy;
    const auto appendBytes = [&](QString& to, QByteArrayView group) {
        for (const char byte : group) {
            const uchar b = uchar(byte);
            if (asciiKept && b >= 0x20 && b < 0x7f && b != '\\')
                to += QLatin1Char(byte);
            else
                appendByteEscape(to, b);
        }
    };
    QStringDecoder decoder(cs.name.constData(), QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encoder(cs.name.constData());
    qsizetype groupStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(i, 1));
        if (text.isEmpty())
            continue;
        const QByteArrayView group = QByteArrayView(bytes).sliced(groupStart, i + 1 - groupStart);
        encoder.resetState();
        const QByteArray back = encoder.encode(text);
        if (!encoder.hasError() && back == group && !text.contains(QChar::ReplacementCharacter))
            appendEscapedText(out, text, cs);
        else
            appendBytes(out, group);
        groupStart = i + 1;
    }
    appendBytes(out, QByteArrayView(bytes).sliced(groupStart)); // the start of a character at the end
    QByteArray back;
    if (readEscapedText(out, cs, true, &back, nullptr) && back == bytes)
        return out;
    // A charset whose text does not write back piece by piece (one with shifts): byte by byte.
    out.clear();
    appendBytes(out, bytes);
    return out;
}

bool read(const QString& text, DataForm form, QByteArray* bytes, bool* lossy, const QString& charset)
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
    case DataForm::Escaped:
        return readEscaped(text, charset, bytes, lossy);
    }
    return false;
}

QByteArray readLoosely(const QString& text, DataForm form, const QString& charset)
{
    QByteArray bytes;
    if (form == DataForm::Escaped) {
        readEscapedText(text, escapeCharset(charset), false, &bytes, nullptr);
        return bytes;
    }
    if (read(text, form, &bytes))
        return bytes;
    return ByteHexHelper().HexToBytes(text, form == DataForm::List);
}

QString write(const QByteArray& bytes, DataForm form, const QString& charset)
{
    const ByteHexHelper hex;
    switch (form) {
    case DataForm::Hex:
        return hex.BytesToHexDump(bytes);
    case DataForm::Text:
        return AnsiText(bytes);
    case DataForm::List:
        return hex.BytesToHex(bytes, true);
    case DataForm::Escaped:
        return writeEscaped(bytes, charset);
    }
    return QString();
}

} // namespace dataform
