#include "storage/sql/EngineDates.h"

#include <sqlite3.h>

namespace storage::sql {

namespace {

constexpr int64_t msPerDay = 86400000;

} // namespace

// The engine's own day arithmetic, so that a bound date equals julianday() of the same text.
double julianDayOf(const DateParts& parts)
{
    int year = parts.year;
    int month = parts.month;
    if (month <= 2) {
        year--;
        month += 12;
    }
    int centuries = year / 100;
    int leapCorrection = 2 - centuries + centuries / 4;
    int yearDays = 36525 * (year + 4716) / 100;
    int monthDays = 306001 * (month + 1) / 10000;
    auto ms = int64_t((yearDays + monthDays + parts.day + leapCorrection - 1524.5) * double(msPerDay));
    double seconds = parts.seconds + parts.milliseconds / 1000.0;
    ms += int64_t(parts.hours) * 3600000 + int64_t(parts.minutes) * 60000 + int64_t(seconds * 1000 + 0.5);
    return double(ms) / double(msPerDay);
}

int bindDate(sqlite3_stmt* statement, int index, const DateParts& parts)
{
    return sqlite3_bind_double(statement, index, julianDayOf(parts));
}

DateParts dateParts(double julianDay)
{
    auto ms = int64_t(julianDay * double(msPerDay) + 0.5);
    DateParts parts;
    int z = int((ms + msPerDay / 2) / msPerDay);
    int alpha = int((z - 1867216.25) / 36524.25);
    int a = z + 1 + alpha - alpha / 4;
    int b = a + 1524;
    int c = int((b - 122.1) / 365.25);
    int d = (36525 * (c & 32767)) / 100;
    int e = int((b - d) / 30.6001);
    int monthStart = int(30.6001 * e);
    parts.day = b - d - monthStart;
    parts.month = e < 14 ? e - 1 : e - 13;
    parts.year = parts.month > 2 ? c - 4716 : c - 4715;
    int64_t ofDay = (ms + msPerDay / 2) % msPerDay;
    parts.hours = int(ofDay / 3600000);
    parts.minutes = int(ofDay / 60000 % 60);
    parts.seconds = int(ofDay / 1000 % 60);
    parts.milliseconds = int(ofDay % 1000);
    return parts;
}

} // namespace storage::sql
