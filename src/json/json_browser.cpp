/*
 * Turns JSON text into what the JSON browser needs: parseForBrowser and parseUtf8ForBrowser run
 * the document's parser, then browserOutcome turns its report into stopped, ok, or an error line
 * with a line and column. The place and reason come from checkJsonSyntax on the same text, or, for
 * text that parsed but nests too deep, from a bracket scan of that text. jsonValueText has the
 * document stringify one value and indents it through formatJsonText, which first bounds the
 * indented size and returns over-large text unchanged.
 */
#include "json/json_browser.h"

#include "script/beautify_script.h"
#include "json/json_path.h"
#include "json/json_syntax.h"

#include <QStringDecoder>

#include <new>

namespace {

// Indenting a value for JsonValueEdit stops being worth it well before the edit box slows.
constexpr qsizetype kValueFormatMaxChars = 16 * 1024 * 1024;

QString characterText(char32_t c)
{
    // Control characters and DEL would not show inside quotes, so they get a code instead: 0x1F
    // gives "U+001F", with toUpper raising the hex letters.
    if (c < 0x20 || c == 0x7F)
        return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("“") + QString::fromUcs4(&c, 1) + QStringLiteral("”");
}

char32_t characterAt(QStringView text, qsizetype offset)
{
    // Two UTF-16 units are taken so that a surrogate pair yields its whole code point; past the
    // end value(0) gives 0.
    return text.mid(offset, 2).toUcs4().value(0);
}

char32_t characterAt(QByteArrayView utf8, qsizetype offset)
{
    // A character is at most four bytes; a broken one reads as the replacement character, and
    // U+FEFF as itself (a plain decoding would drop it as a byte-order mark).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // At most four bytes are decoded, fewer near the end of the text.
    const QString text = decoder(utf8.sliced(offset, std::min<qsizetype>(4, utf8.size() - offset)));
    return text.toUcs4().value(0);
}

template <class Text> QString errorLine(Text text, qsizetype offset, const QString& reason)
{
    const JsonTextPlace place = jsonTextPlace(text, offset);
    return kJsonParseErrorText + QStringLiteral(" 第%1行第%2列：").arg(place.line).arg(place.column) + reason;
}

// Where and why the engine refused the text.
template <class Text> QString syntaxErrorLine(Text text)
{
    const JsonSyntaxResult syntax = checkJsonSyntax(text);
    // The checker runs again only to locate the problem. None means the syntax is sound though the
    // parse failed, which is reported as a top-level value that is neither object nor array,
    // placed at valueBegin.
    switch (syntax.problem) {
    case JsonSyntaxProblem::UnexpectedCharacter:
        return errorLine(text, syntax.offset,
                         QStringLiteral("意外的字符") + characterText(characterAt(text, syntax.offset)));
    case JsonSyntaxProblem::UnexpectedEnd:
        return errorLine(text, syntax.offset, QStringLiteral("文本意外结束"));
    case JsonSyntaxProblem::None:
        return errorLine(text, syntax.valueBegin, QStringLiteral("顶层的值不是对象或数组"));
    // Any other problem gets the bare message, with no place.
    default:
        return kJsonParseErrorText;
    }
}

char32_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char32_t unitAt(QByteArrayView utf8, qsizetype i)
{
    return uchar(utf8[i]);
}

// The first bracket nested deeper than maxDepth, outside strings; -1 when there is none.
// The repair pass never touches brackets, so the user's own text is measured.
template <class Text> qsizetype nestingBeyond(Text text, int maxDepth)
{
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = unitAt(text, i);
        if (c == u'"' || c == u'\'') {
            // Skips a double- or single-quoted string, stepping over each escaped character, so
            // brackets inside strings are not counted; an unclosed quote runs to the end.
            for (++i; i < n && unitAt(text, i) != c; ++i) {
                if (unitAt(text, i) == u'\\')
                    ++i;
            }
        } else if (c == u'[' || c == u'{') {
            if (++depth > maxDepth)
                return i;
        } else if (c == u']' || c == u'}') {
            --depth;
        }
    }
    return -1;
}

template <class Text> JsonBrowserParse browserOutcome(Text text, const JsonParseReport& report)
{
    JsonBrowserParse result;
    if (report.stopped) {
        result.stopped = true;
        return result;
    }
    if (!report.parsed) {
        result.errorLine = syntaxErrorLine(text);
        return result;
    }
    // A negative depth is handled like one that is too deep; when the scan finds no bracket beyond
    // the limit, the parse counts as ok.
    if (report.depth < 0 || report.depth > kJsonBrowserMaxDepth) {
        const qsizetype deep = nestingBeyond(text, kJsonBrowserMaxDepth);
        if (deep >= 0) {
            result.errorLine = errorLine(text, deep, QStringLiteral("嵌套超过%1层").arg(kJsonBrowserMaxDepth));
            return result;
        }
    }
    result.ok = true;
    return result;
}

} // namespace

QString jsonRefusalLine(QByteArrayView utf8)
{
    const JsonSyntaxResult syntax = checkJsonSyntax(utf8);
    if (syntax.ok()) {
        // Depth is only measured on text whose syntax is sound; otherwise the syntax error is
        // reported.
        const qsizetype deep = nestingBeyond(utf8, kJsonBrowserMaxDepth);
        if (deep >= 0)
            return errorLine(utf8, deep, QStringLiteral("嵌套超过%1层").arg(kJsonBrowserMaxDepth));
    }
    return syntaxErrorLine(utf8);
}

JsonBrowserParse parseForBrowser(JsonDocument& document, const QString& text, const JsonParseProgress& progress)
{
    // parseText takes a modifiable QString, so it gets a copy, and error places are measured on
    // the caller's text.
    QString parsed = text;
    return browserOutcome(QStringView(text), document.parseText(parsed, progress));
}

JsonBrowserParse parseUtf8ForBrowser(JsonDocument& document, QByteArrayView utf8, const JsonParseProgress& progress)
{
    // The byte-order mark is dropped before both parsing and error placing, so columns count from
    // the character after it.
    utf8 = withoutByteOrderMark(utf8);
    return browserOutcome(utf8, document.parseUtf8(utf8, progress));
}

QString jsonValueText(const JsonDocument& document, const QString& path)
{
    const QString tail = jsonExpressionTail(path);
    QString expression
        = QStringLiteral("JsonStringifyUpTo(Lobj") + tail + QStringLiteral(", ") + QString::number(kJsonValueChars);
    // Where the value is held tells the text its number was written with.
    QString holderTail;
    QString key;
    // When the path's last step leaves a holder and key, they are passed too.
    if (jsonSplitLastStep(tail, &holderTail, &key))
        expression += QStringLiteral(", Lobj") + holderTail + QStringLiteral(", ") + key;
    // The packed text's first character is a flag: "1" means the whole value fitted in
    // kJsonValueChars, anything else that it was cut; the JSON text follows. Empty means no value.
    const QString packed = document.evaluate(expression + QLatin1Char(')')).toText();
    if (packed.isEmpty())
        return {};
    QString text = formatJsonText(packed.mid(1), kValueFormatMaxChars);
    if (packed.at(0) != u'1')
        text += QStringLiteral("\r\n……（值的JSON文本更长，这里只显示开头的%1个字符）").arg(kJsonValueChars);
    return text;
}

qint64 jsonFormattedSizeBound(QStringView text)
{
    // Starts at the text length and adds the most each character can grow by: a line break pair
    // plus four columns per level at brackets, commas and line breaks, two for blanks around other
    // punctuation. "{a:[1]}" gives 7+6+2+10+10+6 = 41.
    qint64 bound = text.size();
    qint64 depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'"':
        case u'\'': {
            const qsizetype begin = i;
            // A string also ends at a line break; a quote not closed on its line counts as one
            // character and the scan resumes after it.
            for (++i; i < n && text[i] != c && text[i] != u'\n'; ++i) {
                if (text[i] == u'\\')
                    ++i;
            }
            if (i >= n || text[i] == u'\n')
                i = begin; // not a string after all: count the quote alone
            break;
        }
        case u'{':
        case u'[':
        case u'(':
            ++depth;
            bound += 2 + 4 * depth;
            break;
        case u'}':
        case u']':
        case u')':
            // Depth stays at zero or above, so extra closers do not shrink later estimates.
            depth = depth > 0 ? depth - 1 : 0;
            bound += 2 + 4 * (depth + 1);
            break;
        case u',':
        case u';':
        case u'\n':
            bound += 2 + 4 * (depth + 1);
            break;
        default:
            // Blanks around an operator or after a colon.
            if (c < 0x80 && !QChar::isLetterOrNumber(c) && c != u' ' && c != u'\t' && c != u'\r' && c != u'_'
                && c != u'$')
                bound += 2;
        }
    }
    return bound;
}

QString formatJsonText(const QString& text, qsizetype maxChars, bool* formatted)
{
    if (formatted)
        *formatted = false;
    // Over the bound, BeautifyScript is never called and formatted stays false.
    if (jsonFormattedSizeBound(text) > maxChars)
        return text;
    try {
        QString result = BeautifyScript(text);
        if (formatted)
            *formatted = true;
        return result;
    } catch (const std::bad_alloc&) {
        return text;
    }
}
