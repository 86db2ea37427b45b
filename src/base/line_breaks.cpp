/*
 * Rewrites every line break in a string as LF.
 */
#include "base/line_breaks.h"

QString withLineFeeds(const QString& text)
{
    QString out = text;
    // CR LF is replaced first; otherwise its CR would become a second LF.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}
