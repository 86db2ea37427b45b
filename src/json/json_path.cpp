#include "json/json_path.h"

#include "convert/ecode_literal.h"

#include <QSet>

namespace {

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

QString jsonElementText(qint64 index)
{
    return QStringLiteral("数组:") + QString::number(index);
}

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

QString jsonExpressionTail(const QString& path)
{
    return path.startsWith(kJsonRootText) ? path.mid(kJsonRootText.size()) : path;
}

bool jsonSplitLastStep(const QString& tail, QString* holderTail, QString* key)
{
    qsizetype i = 0;
    qsizetype lastStep = -1;
    const qsizetype n = tail.size();
    while (i < n) {
        const qsizetype step = i;
        if (tail[i] == u'.') {
            ++i;
            if (i >= n || !isIdentifierStart(tail[i]))
                return false;
            while (i < n && isIdentifierPart(tail[i]))
                ++i;
            *key = QLatin1Char('\'') + tail.mid(step + 1, i - step - 1) + QLatin1Char('\'');
        } else if (tail[i] == u'[' && i + 1 < n && tail[i + 1] == u'\'') {
            for (i += 2; i < n && tail[i] != u'\''; ++i) {
                if (tail[i] == u'\\')
                    ++i;
            }
            if (i + 1 >= n || tail[i + 1] != u']')
                return false;
            *key = tail.mid(step + 1, i - step);
            i += 2;
        } else if (tail[i] == u'[') {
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
    if (lastStep < 0)
        return false;
    *holderTail = tail.left(lastStep);
    return true;
}

QString jsonPathSnippet(const QString& path)
{
    return QStringLiteral(".版本 2\r\n\r\n.局部变量 json, _JSON\r\n.局部变量 变体, 变体型\r\n\r\n"
                          "json.Init (真)\r\njson.Parse (#常量1)\r\n变体 ＝ json.EvaString (")
           + ecodeTextLiteral(jsonExpressionTail(path)) + QStringLiteral(")\r\n");
}
