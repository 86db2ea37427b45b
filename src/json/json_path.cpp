/*
 * Turns a path to a JSON node, a list of member and element steps, into text in four notations,
 * reads such text back, and builds a snippet of E code that reaches the node with _JSON. Steps
 * become text through stepText and partText, one part per document. jsonPathText joins the parts
 * of a path that goes through JSON held in strings, with " → " or jq's " | fromjson | " between
 * them, and parsedAt holds the step count where each later part begins. parseJsonPath splits text
 * at those separators and gives each part to parsePart, which knows the notation by its root.
 */
#include "json/json_path.h"

#include "convert/ecode_literal.h"

#include <QSet>

namespace {

// The characters that may begin a name written after a dot: "$", "_", and any character Qt puts in
// a letter category or in the letter-number category.
bool isIdentifierStart(QChar c)
{
    if (c == u'$' || c == u'_')
        return true;
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

// After the first character, zero-width non-joiner and joiner, combining marks, decimal digits and
// connector punctuation are also allowed.
bool isIdentifierPart(QChar c)
{
    if (isIdentifierStart(c) || c.unicode() == 0x200C || c.unicode() == 0x200D)
        return true;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// The words JScript does not take after a dot: its keywords, its future reserved words and
// the literals; the keywords of newer JavaScript too, which cost nothing to bracket.
const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"break",  "case",    "catch",     "continue", "debugger",     "default", "delete",     "do",
              "else",   "finally", "for",       "function", "if",           "in",      "instanceof", "new",
              "return", "switch",  "this",      "throw",    "try",          "typeof",  "var",        "void",
              "while",  "with",    "abstract",  "boolean",  "byte",         "char",    "class",      "const",
              "double", "enum",    "export",    "extends",  "final",        "float",   "goto",       "implements",
              "import", "int",     "interface", "long",     "native",       "package", "private",    "protected",
              "public", "short",   "static",    "super",    "synchronized", "throws",  "transient",  "volatile",
              "null",   "true",    "false",     "let",      "yield",        "await"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

QString singleQuotedContent(const QString& name)
{
    QString out;
    out.reserve(name.size() + 4);
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u == u'\'') {
            out += QLatin1String("\\'");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u < 0x20 || u == 0x2028 || u == 0x2029) {
            // Other control characters and the line separators would break the path's line,
            // or the script string in JScript.
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// The label for an element: its index after 数组:, e.g. 数组:3 for index 3.
QString jsonElementText(qint64 index)
{
    return QStringLiteral("数组:") + QString::number(index);
}

// A name may follow a dot only when its first character may begin a name, every later one may
// continue it, and it is no reserved word: "a1" and "$x" pass, while "", "1a", "a-b" and "class"
// do not.
bool isJsonDottedName(const QString& name)
{
    if (name.isEmpty() || !isIdentifierStart(name.at(0)))
        return false;
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (!isIdentifierPart(name.at(i)))
            return false;
    }
    return !reservedWords().contains(name);
}

// The member step for E and js: "a" gives ".a", "a b" gives ['a b'] and it's gives ['it\'s'].
QString jsonMemberStep(const QString& name)
{
    if (isJsonDottedName(name))
        return QLatin1Char('.') + name;
    return QStringLiteral("['") + singleQuotedContent(name) + QStringLiteral("']");
}

QString jsonElementStep(qint64 index)
{
    return QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

// Text that lacks the root text comes back unchanged.
QString jsonExpressionTail(const QString& path)
{
    return path.startsWith(kJsonRootText) ? path.mid(kJsonRootText.size()) : path;
}

// Walks the tail one step at a time, keeping the key of each step and where it began, and fails on
// anything that is not a step. For example, ".a[2]['x']" gives holderTail ".a[2]" and key 'x' with
// its quotes, ".a" gives "" and 'a', and "[3]" gives "" and 3.
bool jsonSplitLastStep(const QString& tail, QString* holderTail, QString* key)
{
    qsizetype i = 0;
    qsizetype lastStep = -1;
    const qsizetype n = tail.size();
    while (i < n) {
        const qsizetype step = i;
        // A dotted name's key is wrapped in single quotes, so a key is always either a quoted
        // string or bare digits.
        if (tail[i] == u'.') {
            ++i;
            if (i >= n || !isIdentifierStart(tail[i]))
                return false;
            while (i < n && isIdentifierPart(tail[i]))
                ++i;
            *key = QLatin1Char('\'') + tail.mid(step + 1, i - step - 1) + QLatin1Char('\'');
        } else if (tail[i] == u'[' && i + 1 < n && tail[i + 1] == u'\'') {
            // Goes to the closing quote, stepping over the character after each backslash so that
            // an escaped quote does not end the name; the key keeps its quotes and escapes as
            // written.
            for (i += 2; i < n && tail[i] != u'\''; ++i) {
                if (tail[i] == u'\\')
                    ++i;
            }
            if (i + 1 >= n || tail[i + 1] != u']')
                return false;
            *key = tail.mid(step + 1, i - step);
            i += 2;
        } else if (tail[i] == u'[') {
            // An index is digits only, so "[]" and "[-1]" fail.
            for (++i; i < n && tail[i] >= u'0' && tail[i] <= u'9'; ++i) { }
            if (i == step + 1 || i >= n || tail[i] != u']')
                return false;
            *key = tail.mid(step + 1, i - step - 1);
            ++i;
        } else {
            return false;
        }
        lastStep = step;
    }
    // An empty tail has no last step to split off.
    if (lastStep < 0)
        return false;
    *holderTail = tail.left(lastStep);
    return true;
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// jq's shorthand .name takes ASCII letters, digits and "_", and must not start with a digit.
bool isJqName(const QString& name)
{
    if (name.isEmpty() || !(isAsciiLetter(name.at(0)) || name.at(0) == u'_'))
        return false;
    for (const QChar c : name) {
        if (!(isAsciiLetter(c) || c == u'_' || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// JSONPath's shorthand names: a letter, "_" or any non-ASCII character first, digits after.
bool isJsonPathName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Each character is tested against the first-character set, and digits are allowed only
        // after the first, so "a1" and "é" pass while "1a" and "a-b" fail.
        const bool first = isAsciiLetter(c) || c == u'_' || c.unicode() >= 0x80;
        if (!first && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// The inside of a double-quoted JSON string (jq's strings are JSON's).
QString doubleQuotedContent(const QString& name)
{
    QString out;
    // Unlike singleQuotedContent, a tab gets \t and a single quote is left as it is.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20 || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString stepText(const JsonPathStep& step, JsonNotation notation)
{
    // An index reads [n] in every notation. A name takes a dot where that notation allows one;
    // otherwise it is bracketed, in single quotes for E, js and JSONPath and in double quotes for
    // jq.
    if (step.isIndex)
        return jsonElementStep(step.index);
    switch (notation) {
    case JsonNotation::E:
    case JsonNotation::Js:
        return jsonMemberStep(step.name);
    case JsonNotation::JsonPath:
        return isJsonPathName(step.name) ? QLatin1Char('.') + step.name
                                         : QStringLiteral("['") + singleQuotedContent(step.name) + QStringLiteral("']");
    case JsonNotation::Jq:
        return isJqName(step.name) ? QLatin1Char('.') + step.name
                                   : QStringLiteral("[\"") + doubleQuotedContent(step.name) + QStringLiteral("\"]");
    }
    return {};
}

// One part of a path (the steps within one document).
QString partText(const std::vector<JsonPathStep>& steps, size_t from, size_t to, JsonNotation notation)
{
    // With steps a and [0]: E gives the root text then ".a[0]", js gives "a[0]", JSONPath gives
    // "$.a[0]" and jq gives ".a[0]". With no steps, jq gives "." and js gives an empty string.
    QString tail;
    for (size_t i = from; i < to; ++i)
        tail += stepText(steps[i], notation);
    switch (notation) {
    case JsonNotation::E:
        return kJsonRootText + tail;
    case JsonNotation::Js:
        // js drops the dot before a first name, writing the path the way a variable is written.
        return tail.startsWith(u'.') ? tail.mid(1) : tail;
    case JsonNotation::JsonPath:
        return QLatin1Char('$') + tail;
    case JsonNotation::Jq:
        // jq needs a leading dot even when the first step is bracketed, so "[0]" becomes ".[0]".
        return tail.startsWith(u'.') ? tail : QLatin1Char('.') + tail;
    }
    return tail;
}

// Reads a quoted name from its quote at i, moving past the closing quote.
bool readQuoted(const QString& text, qsizetype* i, QString* name)
{
    // Either quote may open the name, and only the same quote closes it.
    const QChar quote = text.at(*i);
    name->clear();
    for (++*i; *i < text.size(); ++*i) {
        QChar c = text.at(*i);
        if (c == quote) {
            ++*i;
            return true;
        }
        if (c != u'\\') {
            *name += c;
            continue;
        }
        // A backslash as the last character leaves the name unterminated.
        if (++*i >= text.size())
            return false;
        c = text.at(*i);
        switch (c.unicode()) {
        case u'n':
            *name += u'\n';
            break;
        case u'r':
            *name += u'\r';
            break;
        case u't':
            *name += u'\t';
            break;
        case u'b':
            *name += u'\b';
            break;
        case u'f':
            *name += u'\f';
            break;
        case u'u': {
            bool ok = false;
            // Takes exactly the next four characters as hex. The size check also requires at least
            // one character after them, where the closing quote must be, before i moves past them.
            const ushort unit = text.mid(*i + 1, 4).toUShort(&ok, 16);
            if (!ok || *i + 4 >= text.size())
                return false;
            *name += QChar(unit);
            *i += 4;
            break;
        }
        default:
            *name += c;
        }
    }
    // The text ended before the closing quote.
    return false;
}

// The steps of one part: its root ("JSON", "$", "." or nothing) and its steps.
bool parsePart(QString part, std::vector<JsonPathStep>* steps, const JsonNotation* notation)
{
    // A part may be empty, which gives no steps.
    part = part.trimmed();
    qsizetype i = 0;
    const auto rootBefore = [&part](qsizetype length) {
        return part.size() == length || part.at(length) == u'.' || part.at(length) == u'[';
    };
    const auto may = [notation](JsonNotation n) { return !notation || *notation == n; };
    // With no notation given, any root is recognised; otherwise only that notation's root is. A
    // root counts only when the end, "." or "[" follows it, so "$foo" is read as the js name
    // "$foo" and not as "$" followed by "foo".
    if (may(JsonNotation::E) && part.startsWith(kJsonRootText) && rootBefore(kJsonRootText.size()))
        i = kJsonRootText.size();
    else if (may(JsonNotation::JsonPath) && part.startsWith(u'$') && rootBefore(1))
        i = 1;
    else if (part == QLatin1String("."))
        return true;
    else if (part.startsWith(QLatin1String(".[")))
        i = 1;
    else if (!part.isEmpty() && part.at(0) != u'.' && part.at(0) != u'[')
        part.prepend(u'.'); // js: the first name has no dot
    const qsizetype n = part.size();
    while (i < n) {
        JsonPathStep step;
        if (part.at(i) == u'.') {
            // A dotted name runs to the next "." or "[" without checking its characters, so it may
            // hold any other character.
            const qsizetype begin = ++i;
            while (i < n && part.at(i) != u'.' && part.at(i) != u'[')
                ++i;
            if (i == begin)
                return false;
            step.name = part.mid(begin, i - begin);
        } else if (part.at(i) == u'[') {
            ++i;
            if (i < n && (part.at(i) == u'\'' || part.at(i) == u'"')) {
                if (!readQuoted(part, &i, &step.name))
                    return false;
            } else {
                const qsizetype begin = i;
                while (i < n && part.at(i) >= u'0' && part.at(i) <= u'9')
                    ++i;
                bool ok = false;
                // An empty run of digits, as in "[]" or "[-1]", fails to convert, and the whole
                // part then fails.
                step.index = part.mid(begin, i - begin).toLongLong(&ok);
                if (!ok)
                    return false;
                step.isIndex = true;
            }
            // The bracket must close right after the quoted name or the digits.
            if (i >= n || part.at(i) != u']')
                return false;
            ++i;
        } else {
            return false;
        }
        steps->push_back(std::move(step));
    }
    return true;
}

// jsonPathText writes these separators between parts and parseJsonPath splits at them.
const QString kPartArrow = QStringLiteral(" → ");
const QString kJqFromJson = QStringLiteral(" | fromjson | ");

} // namespace

QString jsonNotationName(JsonNotation notation)
{
    switch (notation) {
    case JsonNotation::E:
        return QStringLiteral("e");
    case JsonNotation::Js:
        return QStringLiteral("js");
    case JsonNotation::JsonPath:
        return QStringLiteral("jsonpath");
    case JsonNotation::Jq:
        return QStringLiteral("jq");
    }
    return {};
}

bool jsonNotationFromName(const QString& name, JsonNotation* notation)
{
    // When no notation has that name, the function returns false and leaves *notation unchanged.
    for (const JsonNotation n : kJsonNotations) {
        if (jsonNotationName(n) == name) {
            *notation = n;
            return true;
        }
    }
    return false;
}

// parsedAt lists ascending step counts. With steps a, b and [0] and parsedAt {1}, JSONPath gives
// "$.a → $.b[0]" and jq gives ".a | fromjson | .b[0]".
QString jsonPathText(const std::vector<JsonPathStep>& steps, JsonNotation notation, const std::vector<size_t>& parsedAt)
{
    QString path;
    size_t from = 0;
    for (const size_t at : parsedAt) {
        path += partText(steps, from, at, notation) + (notation == JsonNotation::Jq ? kJqFromJson : kPartArrow);
        from = at;
    }
    return path + partText(steps, from, steps.size(), notation);
}

bool parseJsonPath(const QString& path, std::vector<JsonPathStep>* steps, std::vector<size_t>* parsedAt,
                   const JsonNotation* notation)
{
    steps->clear();
    if (parsedAt)
        parsedAt->clear();
    // Parts are split outside quoted names only.
    QStringList parts;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // A quote opens a name only right after "[". The whole quoted name is skipped, so
        // separator text inside it never splits the path.
        if ((c == u'\'' || c == u'"') && i > 0 && path.at(i - 1) == u'[') {
            QString skipped;
            if (!readQuoted(path, &i, &skipped))
                return false;
            // readQuoted leaves i just past the closing quote; stepping back one makes the loop's
            // ++i land there.
            --i;
        } else if (path.mid(i, kPartArrow.size()) == kPartArrow || path.mid(i, kJqFromJson.size()) == kJqFromJson) {
            parts << path.mid(begin, i - begin);
            // The jq separator is the one that begins with a blank followed by "|". i moves to the
            // last character of whichever separator matched.
            i += (c == u' ' && path.at(i + 1) == u'|' ? kJqFromJson.size() : kPartArrow.size()) - 1;
            begin = i + 1;
        }
    }
    parts << path.mid(begin);
    for (qsizetype p = 0; p < parts.size(); ++p) {
        // Each later part is preceded by the number of steps read so far, so "$.a → $.b[0]" gives
        // steps a, b and [0] with parsedAt {1}.
        if (p > 0 && parsedAt)
            parsedAt->push_back(steps->size());
        // On failure, the steps read before the bad part stay in *steps.
        if (!parsePart(parts[p], steps, notation))
            return false;
    }
    return true;
}

QString jsonPathSnippet(const QString& path)
{
    std::vector<JsonPathStep> steps;
    std::vector<size_t> parsedAt;
    // A plain E path without separators is used directly as its only tail.
    QStringList tails {jsonExpressionTail(path)};
    // A path of another notation, or through JSON held in strings, is read by its steps.
    if (!path.startsWith(kJsonRootText) || path.contains(kPartArrow)) {
        // When the text does not parse, tails keeps the whole text as one tail.
        if (parseJsonPath(path, &steps, &parsedAt)) {
            tails.clear();
            size_t from = 0;
            // Adding the total step count as a last bound gives the final part its tail too.
            parsedAt.push_back(steps.size());
            for (const size_t at : parsedAt) {
                tails << jsonExpressionTail(partText(steps, from, at, JsonNotation::E));
                from = at;
            }
        }
    }
    // Each line ends with CR LF, and each part gets a _JSON local of its own: json, then json2,
    // json3 and so on.
    QString code = QStringLiteral(".版本 2\r\n\r\n.局部变量 json, _JSON\r\n");
    for (qsizetype i = 1; i < tails.size(); ++i)
        code += QStringLiteral(".局部变量 json%1, _JSON\r\n").arg(i + 1);
    code += QStringLiteral(".局部变量 变体, 变体型\r\n\r\njson.Init (真)\r\njson.Parse (#常量1)\r\n");
    QString holder = QStringLiteral("json");
    // Each later _JSON parses, as text, the string that the previous one reaches by its part's
    // tail. With two parts, json2 parses json's string, and the variant is then read from json2
    // with the last tail.
    for (qsizetype i = 1; i < tails.size(); ++i) {
        // The string holding JSON is read as text and parsed by a _JSON of its own.
        const QString next = QStringLiteral("json%1").arg(i + 1);
        code += next + QStringLiteral(".Init (真)\r\n") + next + QStringLiteral(".Parse (") + holder
                + QStringLiteral(".EvaString (") + ecodeTextLiteral(tails[i - 1]) + QStringLiteral(").取文本 ())\r\n");
        holder = next;
    }
    return code + QStringLiteral("变体 ＝ ") + holder + QStringLiteral(".EvaString (") + ecodeTextLiteral(tails.last())
           + QStringLiteral(")\r\n");
}
