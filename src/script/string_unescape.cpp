#include "script/string_unescape.h"

namespace beautify {

namespace {

bool isDigitChar(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The value of count hex digits at s[i], or -1.
long hexAt(View s, std::size_t i, std::size_t count)
{
    if (i + count > s.size())
        return -1;
    long v = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const int h = hexValue(s[i + k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// A \x, \u or \u{} escape at s[i] (the backslash): its code point and length, or false.
bool readEscape(View s, std::size_t i, char32_t* cp, std::size_t* len)
{
    if (i + 1 >= s.size())
        return false;
    if (s[i + 1] == u'x') {
        const long v = hexAt(s, i + 2, 2);
        *cp = char32_t(v);
        *len = 4;
        return v >= 0;
    }
    if (s[i + 1] != u'u')
        return false;
    if (i + 2 < s.size() && s[i + 2] == u'{') {
        long v = 0;
        std::size_t k = i + 3;
        for (; k < s.size() && s[k] != u'}'; ++k) {
            const int h = hexValue(s[k]);
            if (h < 0 || (v = v * 16 + h) > 0x10FFFF)
                return false;
        }
        if (k >= s.size() || k == i + 3)
            return false;
        *cp = char32_t(v);
        *len = k + 1 - i;
        return true;
    }
    const long v = hexAt(s, i + 2, 4);
    if (v < 0)
        return false;
    *cp = char32_t(v);
    *len = 6;
    // A high surrogate escaped with its low one is a single character.
    if (v >= 0xD800 && v <= 0xDBFF && i + 7 < s.size() && s[i + 6] == u'\\' && s[i + 7] == u'u') {
        const long low = hexAt(s, i + 8, 4);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *cp = char32_t(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00));
            *len = 12;
        }
    }
    return true;
}

bool staysEscaped(char32_t cp, char16_t quote, bool afterDigitEscape)
{
    return cp == quote || cp == u'\\' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029
           || (cp >= 0xD800 && cp <= 0xDFFF) || (afterDigitEscape && cp >= u'0' && cp <= u'9');
}

void appendLiteral(View literal, std::u16string* out)
{
    const char16_t quote = literal.front();
    // Inside an escape of digits (\0, a legacy octal one, or \8 and \9) and the digits after it.
    bool afterDigitEscape = false;
    std::size_t i = 0;
    while (i < literal.size()) {
        const char16_t c = literal[i];
        if (c != u'\\') {
            out->push_back(c);
            afterDigitEscape = afterDigitEscape && isDigitChar(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = 0;
        if (!readEscape(literal, i, &cp, &len)) {
            // Any other escape, copied with the character it escapes.
            out->push_back(c);
            if (i + 1 < literal.size())
                out->push_back(literal[i + 1]);
            afterDigitEscape = i + 1 < literal.size() && isDigitChar(literal[i + 1]);
            i += 2;
            continue;
        }
        if (staysEscaped(cp, quote, afterDigitEscape)) {
            out->append(literal.substr(i, len));
        } else if (cp >= 0x10000) {
            out->push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out->push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out->push_back(char16_t(cp));
        }
        afterDigitEscape = false;
        i += len;
    }
}

} // namespace

std::u16string unescapeStrings(View text)
{
    std::u16string out;
    out.reserve(text.size());
    CommentStore comments;
    Lexer lexer(text, &comments);
    std::size_t copied = 0;
    for (;;) {
        const Token t = lexer.nextMain();
        if (t.type == TokenType::Eof)
            break;
        if (t.type != TokenType::String || t.len < 2 || t.lineEnd)
            continue;
        const View literal = text.substr(std::size_t(t.pos), std::size_t(t.len));
        const char16_t quote = literal.front();
        if ((quote != u'\'' && quote != u'"') || literal.back() != quote)
            continue;
        out.append(text.substr(copied, std::size_t(t.pos) - copied));
        appendLiteral(literal, &out);
        copied = std::size_t(t.pos) + std::size_t(t.len);
        // Comments are not needed here; the store is kept from growing with the text.
        comments.dropBefore(comments.end());
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace beautify
