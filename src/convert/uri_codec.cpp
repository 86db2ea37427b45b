/*
 * Computes the script language's URI encoding and decoding natively. encode walks UTF-16 units,
 * copies the ASCII characters its predicate keeps, and writes every other character as
 * percent-escaped UTF-8 bytes, joining surrogate pairs first. encodeUri and encodeUriComponent
 * differ only in that predicate. decodeUriComponent copies everything but escapes and rebuilds
 * each multi-byte sequence from consecutive escapes, refusing malformed escapes, bad lead or
 * continuation bytes, overlong forms, surrogates and code points past U+10FFFF.
 */
#include "convert/uri_codec_p.h"

#include "base/ascii_bytes.h"

namespace uri {
namespace {

bool isUnreserved(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'-':
    case u'_':
    case u'.':
    case u'!':
    case u'~':
    case u'*':
    case u'\'':
    case u'(':
    case u')':
        return true;
    default:
        return false;
    }
}

// Reserved characters and '#': encodeUri keeps them, encodeUriComponent escapes them.
bool isReservedOrHash(char16_t c)
{
    switch (c) {
    case u';':
    case u'/':
    case u'?':
    case u':':
    case u'@':
    case u'&':
    case u'=':
    case u'+':
    case u'$':
    case u',':
    case u'#':
        return true;
    default:
        return false;
    }
}

// One byte as '%' and two hex digits, high half first: 0x20 gives "%20".
void appendEscaped(QString& out, quint8 byte)
{
    out.append(QLatin1Char('%'));
    out.append(QLatin1Char(kHexDigits[byte >> 4]));
    out.append(QLatin1Char(kHexDigits[byte & 15]));
}

template <typename KeepFn> std::optional<QString> encode(const QString& text, KeepFn keep)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = text.at(k).unicode();
        if (c < 0x80 && keep(c)) {
            out.append(QChar(c));
            continue;
        }
        char32_t cp = c;
        // A low surrogate here has no high one before it, which the language treats as a URIError.
        if (QChar::isLowSurrogate(c))
            return std::nullopt;
        if (QChar::isHighSurrogate(c)) {
            if (k + 1 >= n || !QChar::isLowSurrogate(text.at(k + 1).unicode()))
                return std::nullopt;
            cp = QChar::surrogateToUcs4(c, text.at(++k).unicode());
        }
        if (cp < 0x80) {
            appendEscaped(out, quint8(cp));
        } else if (cp < 0x800) {
            appendEscaped(out, quint8(0xC0 | (cp >> 6)));
            appendEscaped(out, quint8(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            appendEscaped(out, quint8(0xE0 | (cp >> 12)));
            appendEscaped(out, quint8(0x80 | ((cp >> 6) & 0x3F)));
            appendEscaped(out, quint8(0x80 | (cp & 0x3F)));
        } else {
            // Only a surrogate pair reaches here, so cp lies from 0x10000 to 0x10FFFF and the lead
            // byte from F0 to F4.
            appendEscaped(out, quint8(0xF0 | (cp >> 18)));
            appendEscaped(out, quint8(0x80 | ((cp >> 12) & 0x3F)));
            appendEscaped(out, quint8(0x80 | ((cp >> 6) & 0x3F)));
            appendEscaped(out, quint8(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The byte of the escape "%XY" at position k, or -1 when there is none.
int escapedByte(const QString& text, qsizetype k)
{
    // A '%' needs two more characters after it, so "%4" at the end gives -1; so does a negative
    // digit value.
    if (k + 2 >= text.size() || text.at(k).unicode() != u'%')
        return -1;
    const int hi = hexDigitValue(text.at(k + 1).unicode());
    const int lo = hexDigitValue(text.at(k + 2).unicode());
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

} // namespace

std::optional<QString> encodeUri(const QString& text)
{
    return encode(text, [](char16_t c) { return isUnreserved(c) || isReservedOrHash(c); });
}

std::optional<QString> encodeUriComponent(const QString& text)
{
    return encode(text, isUnreserved);
}

std::optional<QString> decodeUriComponent(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = text.at(k);
        if (c.unicode() != u'%') {
            out.append(c);
            continue;
        }
        const int first = escapedByte(text, k);
        if (first < 0)
            return std::nullopt;
        k += 2;
        if (first < 0x80) {
            out.append(QChar(char16_t(first)));
            continue;
        }
        // The count of leading one bits gives the sequence length; 1 and more than 4 are invalid.
        int length = 0;
        // Example: 0xE4 (1110 0100) gives 3, and a stray continuation byte such as 0xA9 gives 1.
        while (length < 8 && (first & (0x80 >> length)))
            ++length;
        if (length == 1 || length > 4)
            return std::nullopt;
        // Keeps the payload bits after the leading ones and their zero: for length 2 the mask is
        // 0x1F, so 0xC3 gives 3.
        char32_t cp = char32_t(first & (0xFF >> (length + 1)));
        for (int j = 1; j < length; ++j) {
            // k sits on the last digit of the previous escape, so the next one starts at k + 1; it
            // must exist and be 10xxxxxx.
            const int next = escapedByte(text, k + 1);
            if (next < 0 || (next & 0xC0) != 0x80)
                return std::nullopt;
            k += 3;
            cp = (cp << 6) | char32_t(next & 0x3F);
        }
        // The least code point each length may carry; anything smaller is overlong, e.g. %C0%80
        // decodes to 0 with length 2 and is refused.
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
    }
    return out;
}

} // namespace uri
