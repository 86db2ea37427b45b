// Query strings and form bodies taken apart into rows and written back after an edit.
#include "http/param_table.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));

    const QList<ParamRow> rows = parseParams(text);
    for (const ParamRow& row : rows) {
        check(!row.part.contains(QLatin1Char('&')));
        check(!row.key.contains(QLatin1Char('=')));
        if (row.part.contains(QLatin1Char('=')))
            check(row.key + QLatin1Char('=') + row.value == row.part);
        else
            check(row.key.isEmpty() && row.value.isEmpty());
    }

    // Writing back unedited rows gives the same rows again.
    const QString joined = joinParams(rows);
    const QList<ParamRow> again = parseParams(joined);
    check(again.size() == rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        check(again[i].part == rows[i].part);

    // An edited value comes back exactly; every other row stays as it was.
    if (!rows.isEmpty()) {
        const qsizetype index = data[0] % rows.size();
        const QString value = text.left(data[0] % 8).remove(QLatin1Char('&'));
        QList<ParamRow> edited = rows;
        edited[index] = withValue(rows[index], value);
        const QList<ParamRow> back = parseParams(joinParams(edited));
        check(back.size() == rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            check(i == index ? back[i].value == value : back[i].part == rows[i].part);
    }

    // The query of a URL is its text after the last "?", and replacing it keeps the rest.
    const QString url = QStringLiteral("http://h/p?") + text;
    const QList<ParamRow> query = parseQuery(url);
    const qsizetype mark = url.lastIndexOf(QLatin1Char('?'));
    check(query.size() == parseParams(url.mid(mark + 1)).size());
    const QString rewritten = replaceQuery(url, joinParams(query));
    check(rewritten.startsWith(url.left(mark + 1)));
    return 0;
}
