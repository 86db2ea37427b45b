#include "convert/timestamp.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace timestamp {

namespace {

constexpr int kBeijingOffset = 8 * 3600;
// Seconds since 1970 reach 12 digits only after the year 5138; a millisecond count of the
// years sites deal in has 12 or 13.
constexpr qint64 kFirstMilliseconds = 100'000'000'000LL;

QTimeZone zone(bool utc)
{
    return utc ? QTimeZone::utc() : QTimeZone(kBeijingOffset);
}

} // namespace

QString toDateTime(const QString& text, bool utc, QString* error)
{
    const QString t = text.trimmed();
    qint64 ms = 0;
    bool millis = true;
    if (t.isEmpty()) {
        ms = QDateTime::currentMSecsSinceEpoch();
    } else {
        static const QRegularExpression kNumber(QStringLiteral("^-?\\d{1,16}$"));
        bool ok = kNumber.match(t).hasMatch();
        const qint64 n = ok ? t.toLongLong(&ok) : 0;
        if (!ok) {
            *error = QStringLiteral("'%1' is not a number of seconds or milliseconds since 1970").arg(t.left(40));
            return QString();
        }
        millis = n >= kFirstMilliseconds || n <= -kFirstMilliseconds;
        ms = millis ? n : n * 1000;
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, zone(utc));
    return when.toString(millis ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString fromDateTime(const QString& text, bool utc, bool ms, QString* error)
{
    QString t = text.trimmed();
    qint64 when = 0;
    if (t.isEmpty()) {
        when = QDateTime::currentMSecsSinceEpoch();
    } else {
        static const QRegularExpression kDate(QStringLiteral(
            "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
        const QRegularExpressionMatch m = kDate.match(t);
        const auto number = [&m](int i) { return m.captured(i).toInt(); };
        const QDate date = m.hasMatch() ? QDate(number(1), number(2), number(3)) : QDate();
        const QTime time = m.hasMatch()
                               ? QTime(number(4), number(5), number(6), m.captured(7).leftJustified(3, '0').toInt())
                               : QTime();
        if (!date.isValid() || !time.isValid()) {
            *error = QStringLiteral("'%1' is not a date-time like 2023-11-15 06:13:20").arg(t.left(40));
            return QString();
        }
        when = QDateTime(date, time, zone(utc)).toMSecsSinceEpoch();
    }
    if (ms)
        return QString::number(when);
    return QString::number(when >= 0 ? when / 1000 : -((-when + 999) / 1000));
}

} // namespace timestamp
