#pragma once

#include <cstdint>

namespace vm {

struct NumberText;

// The calendar arithmetic of script dates over one double: milliseconds since
// 1970-01-01 UTC, or NaN for an invalid date. The player uses the same
// routines for its own time values.
class DateTime {
public:
    static constexpr double kMsPerDay = 86400000;
    static constexpr double kMsPerHour = 3600000;
    static constexpr double kMsPerMinute = 60000;
    static constexpr double kMsPerSecond = 1000;
    static constexpr double kMaxTime = 8.64e15;
    // Enough 16-bit units for the longest text form.
    static constexpr int32_t kFormatBufferSize = 96;
    static constexpr int32_t kFieldCount = 18;

    enum Format : int32_t {
        kToString = 0,
        kDateString = 1,
        kTimeString = 2,
        kLocaleString = 3,
        kLocaleDateString = 4,
        kLocaleTimeString = 5,
        kUtcString = 6,
    };

    static double now();
    // A year below 100 gets 1900 added; no TimeClip.
    static double fromComponents(bool local, double year, double month, double date, double hours, double minutes,
                                 double seconds, double milliseconds);
    // (UTC - local) in minutes at t.
    static double localOffsetMinutes(double t);

    static double day(double t);
    static double weekDay(double t);
    static double dayFromYear(double year);
    static double timeFromYear(double year);
    static bool isLeapYear(double year);
    static double yearFromTime(double t);
    static double monthFromTime(double t);
    static double dateFromTime(double t);
    static double hourFromTime(double t);
    static double minFromTime(double t);
    static double secFromTime(double t);
    static double msFromTime(double t);
    static double makeTime(double hours, double minutes, double seconds, double milliseconds);
    static double makeDay(double year, double month, double date);
    static double makeDate(double day, double time);
    static double localTZA();
    static double daylightSavingTA(double t);
    static double localTime(double t);
    static double utc(double t);
    static double timeClip(double t);

    // Field n of the getter table: UTC parts 0-7, local parts 8-15, the
    // time-zone offset 16, the time 17; 0 for other indexes.
    static double getField(double t, int32_t field);
    // The setters by field index 1-7 (local) or -1 to -7 (UTC) with the
    // arguments already converted to numbers; answers the new value.
    static double setFields(double t, int32_t index, const double* args, int32_t argc);

    // Writes text form n into out (kFormatBufferSize units) and answers its length.
    static int32_t format(double t, int32_t type, char16_t* out);
    static double parse(const NumberText& text);
};

} // namespace vm
