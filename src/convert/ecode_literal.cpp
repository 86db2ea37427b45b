#include "convert/ecode_literal.h"

QString ecodeTextLiteral(const QString& value)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"')) {
            out += QStringLiteral("\" + #引号 + \"");
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\" + #换行符 + \"");
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}
