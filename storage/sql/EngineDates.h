#pragma once

#include <cstdint>

struct sqlite3_stmt;

namespace storage::sql {

// Calendar fields of a stored date, proleptic Gregorian as the engine's date functions count.
struct DateParts {
    int year = 0;
    int month = 1;
    int day = 1;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
};

// The REAL Julian day number the engine's julianday() gives for these fields.
double julianDayOf(const DateParts& parts);
int bindDate(sqlite3_stmt* statement, int index, const DateParts& parts);
DateParts dateParts(double julianDay);

} // namespace storage::sql
