#include "http/param_table.h"

QStringList splitParts(const QString& text, const QString& separator)
{
    QStringList parts;
    if (separator.isEmpty()) {
        if (!text.isEmpty())
            parts.append(text);
        return parts;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        parts.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    if (from < text.size())
        parts.append(text.mid(from));
    return parts;
}

QList<ParamRow> parseParams(const QString& text)
{
    QList<ParamRow> rows;
    for (const QString& part : splitParts(text, QStringLiteral("&"))) {
        ParamRow row;
        row.part = part;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            row.key = part.left(eq);
            row.value = part.mid(eq + 1);
        }
        rows.append(row);
    }
    return rows;
}

QList<ParamRow> parseQuery(const QString& url)
{
    const qsizetype mark = url.lastIndexOf(QLatin1Char('?'));
    if (mark < 0)
        return {};
    return parseParams(url.mid(mark + 1));
}

ParamRow withValue(const ParamRow& row, const QString& value)
{
    ParamRow edited;
    edited.key = row.part.contains(QLatin1Char('=')) ? row.key : row.part;
    edited.value = value;
    edited.part = edited.key + QLatin1Char('=') + value;
    return edited;
}

QString joinParams(const QList<ParamRow>& rows)
{
    QString text;
    for (const ParamRow& row : rows)
        text += row.part + QLatin1Char('&');
    return text;
}

QString replaceQuery(const QString& url, const QString& query)
{
    // Everything up to the last "?" stays, so a "?" inside an earlier value survives.
    const qsizetype mark = url.lastIndexOf(QLatin1Char('?'));
    const QString head = mark < 0 ? url : url.left(mark);
    return head + QLatin1Char('?') + query;
}
