#pragma once

#include <QString>

// Timestamps as sites use them: seconds or milliseconds since 1970, shown in Beijing time
// (UTC+8, no daylight saving) or in UTC. Stateless; any thread may call these.
namespace timestamp {

// "1700000000" → "2023-11-15 06:13:20", "1700000000123" → "2023-11-15 06:13:20.123": a number
// of 12 digits or more is milliseconds (seconds that large lie past the year 5000). An empty
// (or blank) text gives the current time in milliseconds. error gets one line when the text
// is not such a number; the result is then empty.
QString toDateTime(const QString& text, bool utc, QString* error);

// "2023-11-15 06:13:20" (also with "/" or "T", without seconds, or with ".123") → seconds, or
// milliseconds when ms is set. An empty text gives the current time.
QString fromDateTime(const QString& text, bool utc, bool ms, QString* error);

} // namespace timestamp
