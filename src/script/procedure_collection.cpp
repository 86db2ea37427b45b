/*
 * Stores the name and argument count of each script function, hands them out counted from 1, and
 * finds where functions are defined in script text. functionDefinitionOffsets walks the source
 * once, skipping comments and string literals, and records for each name the offset of the first
 * "function" keyword that declares it or is assigned to it. identifierBefore and the two character
 * tests decide what counts as a name.
 */
#include "script/procedure_collection.h"

Procedure::Procedure(const QString& name, int numArgs)
    : m_name(name)
    , m_numArgs(numArgs)
{
}

QString Procedure::property(const QString& name) const
{
    // Letter case is ignored, so "NumArgs" works too; any other name gives an empty string.
    if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
        return m_name;
    if (name.compare(QLatin1String("numargs"), Qt::CaseInsensitive) == 0)
        return QString::number(m_numArgs);
    return {};
}

ProcedureCollection::ProcedureCollection(const QList<Procedure>& items)
    : m_items(items)
{
}

Procedure ProcedureCollection::Item(int index) const
{
    // Index 1 maps to m_items[0]; 0, negatives and anything above Count give a default Procedure
    // with an empty name.
    if (index < 1 || index > m_items.size())
        return {};
    return m_items[index - 1];
}

namespace {

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The identifier ending just before position end (after skipping blanks), or empty.
QString identifierBefore(const QString& s, qsizetype end)
{
    while (end > 0 && s[end - 1].isSpace())
        --end;
    qsizetype start = end;
    while (start > 0 && isIdentifierPart(s[start - 1]))
        --start;
    // A run starting with a digit, as in "1x", is no name. Example: for "foo = ", end at the "="
    // backs over the blank and gives "foo".
    if (start == end || !isIdentifierStart(s[start]))
        return {};
    return s.mid(start, end - start);
}

} // namespace

QHash<QString, qsizetype> functionDefinitionOffsets(const QString& source)
{
    QHash<QString, qsizetype> offsets;
    const qsizetype n = source.size();
    qsizetype i = 0;
    QChar previousSignificant; // last character outside comments and blanks
    while (i < n) {
        const QChar c = source[i];
        if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
            while (i < n && source[i] != u'\n' && source[i] != u'\r')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
            const qsizetype close = source.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment hides the rest of the source.
            i = close < 0 ? n : close + 2;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            ++i;
            while (i < n && source[i] != c) {
                if (source[i] == u'\\')
                    ++i;
                else if (c != u'`' && (source[i] == u'\n' || source[i] == u'\r'))
                    break;
                ++i;
            }
            // Steps past the closing quote, or past the line break that ended an unclosed quoted
            // string.
            ++i;
            previousSignificant = c;
            continue;
        }
        if (isIdentifierStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdentifierPart(source[i]))
                ++i;
            // After a ".", as in obj.function, the word is a property name, not a definition.
            if (previousSignificant != u'.' && QStringView(source).mid(start, i - start) == u"function") {
                // "function NAME": a declaration or a named function expression.
                qsizetype j = i;
                while (j < n && source[j].isSpace())
                    ++j;
                if (j < n && source[j] == u'*')
                    ++j;
                while (j < n && source[j].isSpace())
                    ++j;
                qsizetype k = j;
                while (k < n && isIdentifierPart(source[k]))
                    ++k;
                if (k > j && isIdentifierStart(source[j])) {
                    const QString name = source.mid(j, k - j);
                    // The first definition of a name wins, so a later redefinition does not move
                    // it in source order.
                    if (!offsets.contains(name))
                        offsets.insert(name, start);
                }
                // "NAME = function": an assignment of an anonymous function.
                qsizetype b = start;
                while (b > 0 && source[b - 1].isSpace())
                    --b;
                // Excludes "==", "===" and "!=". The offset kept is that of "function", so "f =
                // function g()" gives f and g the same offset.
                if (b > 0 && source[b - 1] == u'=' && (b < 2 || (source[b - 2] != u'=' && source[b - 2] != u'!'))) {
                    const QString name = identifierBefore(source, b - 1);
                    if (!name.isEmpty() && !offsets.contains(name))
                        offsets.insert(name, start);
                }
            }
            previousSignificant = source[i - 1];
            continue;
        }
        if (!c.isSpace())
            previousSignificant = c;
        ++i;
    }
    return offsets;
}
