#include "player/LegacyDate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "player/DateTimeSource.h"
#include "player/NumberUtils.h"

namespace player {

namespace {

constexpr double kMsPerDay = 8.64e7;
constexpr double kMsPerHour = 3600000;
constexpr double kMsPerMinute = 60000;
constexpr double kMsPerSecond = 1000;
constexpr double kMaxTime = 8.64e15;
constexpr int kMaxArguments = 7;

constexpr std::uint16_t kCommonMonthStarts[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::uint16_t kLeapMonthStarts[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
constexpr const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr const char kDayNames[] = "SunMonTueWedThuFriSat";

enum MethodId {
    kGetFullYear = 0,
    kGetYear = 1,
    kGetMonth = 2,
    kGetDate = 3,
    kGetDay = 4,
    kGetHours = 5,
    kGetMinutes = 6,
    kGetSeconds = 7,
    kGetMilliseconds = 8,
    kSetFullYear = 9,
    kSetMonth = 10,
    kSetDate = 11,
    kSetHours = 12,
    kSetMinutes = 13,
    kSetSeconds = 14,
    kSetMilliseconds = 15,
    kGetTime = 16,
    kSetTime = 17,
    kGetTimezoneOffset = 18,
    kToString = 19,
    kSetYear = 20,
    kUtcVariant = 128,
    kDateFunction = 256,
    kUtcFunction = 257,
};

double dayFromYear(double year)
{
    return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
           std::floor((year - 1601) / 400);
}

bool isLeapYear(double year)
{
    return std::fmod(year, 4) == 0 && (std::fmod(year, 100) != 0 || std::fmod(year, 400) == 0);
}

const std::uint16_t* monthStarts(double year)
{
    return isLeapYear(year) ? kLeapMonthStarts : kCommonMonthStarts;
}

double day(double t)
{
    return std::floor(t / kMsPerDay);
}

double nonNegativeModulo(double value, double divisor)
{
    double result = std::fmod(value, divisor);
    return result < 0 ? result + divisor : result;
}

double weekDay(double t)
{
    return nonNegativeModulo(day(t) + 4, 7);
}

double hourFromTime(double t)
{
    return nonNegativeModulo(std::floor((t + 0.5) / kMsPerHour), 24);
}

double minFromTime(double t)
{
    return nonNegativeModulo(std::floor(t / kMsPerMinute), 60);
}

double secFromTime(double t)
{
    return nonNegativeModulo(std::floor(t / kMsPerSecond), 60);
}

double msFromTime(double t)
{
    double ms = std::fmod(t, kMsPerSecond);
    return ms < 0 ? ms + kMsPerSecond : ms;
}

double timeWithinDay(double t, int contentVersion)
{
    double within = std::fmod(t, kMsPerDay);
    if (within < 0 && contentVersion >= 8)
        within += kMsPerDay;
    return within;
}

// Truncation to a 32-bit integer that saturates instead of wrapping; NaN gives 0.
double saturateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(truncateToInteger(value), -2147483648.0, 2147483647.0);
}

double monthLength(double year, int month)
{
    const std::uint16_t* starts = monthStarts(year);
    return starts[month + 1] - starts[month];
}

void appendNumberResult(DateResult& result, double value)
{
    result.kind = DateResult::kNumber;
    result.number = value;
}

}  // namespace

double yearFromTime(double t)
{
    if (!std::isfinite(t))
        return quietNaN();
    double year = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (dayFromYear(year) * kMsPerDay > t)
        --year;
    while (dayFromYear(year + 1) * kMsPerDay <= t)
        ++year;
    return year;
}

int monthFromTime(double t)
{
    double year = yearFromTime(t);
    if (std::isnan(year))
        return -1;
    double dayInYear = day(t) - dayFromYear(year);
    const std::uint16_t* starts = monthStarts(year);
    int month = 0;
    while (month < 11 && dayInYear >= starts[month + 1])
        ++month;
    return month;
}

int dateFromTime(double t)
{
    double year = yearFromTime(t);
    if (std::isnan(year))
        return -1;
    int month = monthFromTime(t);
    return static_cast<int>(day(t) - dayFromYear(year) - monthStarts(year)[month] + 1);
}

double makeTime(double hours, double minutes, double seconds, double milliseconds)
{
    return truncateToInteger(hours) * kMsPerHour + truncateToInteger(minutes) * kMsPerMinute +
           truncateToInteger(seconds) * kMsPerSecond + truncateToInteger(milliseconds);
}

double makeDay(double year, double month, double date)
{
    year = truncateToInteger(year);
    month = truncateToInteger(month);
    date = truncateToInteger(date);
    double fullYear = year + std::floor(month / 12);
    double monthInYear = nonNegativeModulo(month, 12);
    if (std::isnan(monthInYear) || !std::isfinite(fullYear))
        return quietNaN();
    return dayFromYear(fullYear) + monthStarts(fullYear)[static_cast<int>(monthInYear)] + date - 1;
}

double makeDateFromArgs(const double* values, int count)
{
    double parts[kMaxArguments] = {quietNaN(), 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < std::min(count, kMaxArguments); ++i)
        parts[i] = values[i];
    double year = truncateToInteger(parts[0]);
    if (year >= 0 && year <= 99)
        parts[0] = 1900 + year;
    return makeDay(parts[0], parts[1], parts[2]) * kMsPerDay + makeTime(parts[3], parts[4], parts[5], parts[6]);
}

double timeClip(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime)
        return quietNaN();
    return truncateToInteger(t) + 0.0;
}

double localTime(double t, const DateTimeSource& zone)
{
    return t + zone.localTimeZoneAdjustment(t) + zone.daylightSavingAdjustment(t);
}

double utcFromLocal(double local, const DateTimeSource& zone)
{
    double utc = local - zone.localTimeZoneAdjustment(local);
    return utc - zone.daylightSavingAdjustment(utc);
}

double timezoneOffsetMinutes(double t, const DateTimeSource& zone)
{
    return (t - localTime(t, zone)) / kMsPerMinute;
}

void formatDate(SkellanString& out, int kind, double t, const DateTimeSource& zone)
{
    out.assign(nullptr, 0);
    if (std::isnan(t)) {
        out.assignCString("Invalid Date");
        return;
    }
    auto asInt = [](double value) { return static_cast<int>(value); };
    switch (kind) {
    case 0:
        out.format("%d-%2-%2-%2-%2-%2", asInt(yearFromTime(t)), monthFromTime(t) + 1, dateFromTime(t),
                   asInt(hourFromTime(t)), asInt(minFromTime(t)), asInt(secFromTime(t)));
        return;
    case 1:
        out.format("%d-%2-%2", asInt(yearFromTime(t)), monthFromTime(t) + 1, dateFromTime(t));
        return;
    case 2:
        out.format("%2:%2:%2", asInt(hourFromTime(t)), asInt(minFromTime(t)), asInt(secFromTime(t)));
        return;
    case 3:
        break;
    default:
        return;
    }
    double local = localTime(t, zone);
    int month = monthFromTime(local);
    double weekday = weekDay(local);
    if (month < 0 || month > 11 || !(weekday >= 0 && weekday <= 6)) {
        out.assignCString("Invalid Date");
        return;
    }
    double offset = local - t;
    double magnitude = std::fabs(offset);
    out.format("%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", kDayNames + 3 * asInt(weekday), kMonthNames + 3 * month,
               dateFromTime(local), asInt(hourFromTime(local)), asInt(minFromTime(local)), asInt(secFromTime(local)),
               offset >= 0 ? '+' : '-', asInt(std::floor(magnitude / kMsPerHour)),
               asInt(std::fmod(std::floor(magnitude / kMsPerMinute), 60)), asInt(yearFromTime(local)));
}

double constructDateTime(const double* arguments, int argumentCount, int contentVersion, const DateTimeSource& zone)
{
    if (argumentCount <= 0) {
        double now = zone.currentTimeMs();
        return contentVersion >= 8 ? std::floor(now + 0.5) : now;
    }
    if (argumentCount == 1)
        return arguments[0];
    return utcFromLocal(makeDateFromArgs(arguments, argumentCount), zone);
}

DateResult callDateMethod(int methodId, double& storedTime, const double* arguments, int argumentCount,
                          int contentVersion, const DateTimeSource& zone)
{
    DateResult result;
    int count = std::clamp(argumentCount, 0, kMaxArguments);
    if (methodId == kDateFunction) {
        result.kind = DateResult::kText;
        formatDate(result.text, 3, zone.currentTimeMs(), zone);
        return result;
    }
    if (methodId == kUtcFunction) {
        if (count >= 2)
            appendNumberResult(result, makeDateFromArgs(arguments, count));
        return result;
    }
    bool utc = methodId >= kUtcVariant && methodId < kDateFunction;
    int id = utc ? methodId - kUtcVariant : methodId;
    auto argument = [&](int index, double fallback) { return index < count ? arguments[index] : fallback; };

    if (!utc) {
        switch (id) {
        case kGetTime:
            appendNumberResult(result, storedTime);
            return result;
        case kSetTime:
            storedTime = timeClip(argument(0, quietNaN()));
            appendNumberResult(result, storedTime);
            return result;
        case kGetTimezoneOffset:
            appendNumberResult(result, timezoneOffsetMinutes(storedTime, zone));
            return result;
        default:
            break;
        }
    }
    if (id == kToString && methodId < kDateFunction) {
        result.kind = DateResult::kText;
        formatDate(result.text, 3, storedTime, zone);
        return result;
    }

    double b = utc ? storedTime : localTime(storedTime, zone);
    if (id >= kGetFullYear && id <= kGetMilliseconds && methodId < kDateFunction) {
        if (std::isnan(storedTime)) {
            appendNumberResult(result, quietNaN());
            return result;
        }
        double values[] = {yearFromTime(b), yearFromTime(b) - 1900, static_cast<double>(monthFromTime(b)),
                           static_cast<double>(dateFromTime(b)), weekDay(b), hourFromTime(b), minFromTime(b),
                           secFromTime(b), msFromTime(b)};
        appendNumberResult(result, values[id]);
        return result;
    }

    double updated;
    bool isSetter = methodId < kDateFunction && ((id >= kSetFullYear && id <= kSetMilliseconds) || id == kSetYear);
    if (!isSetter) {
        updated = b;
    } else if (id == kSetFullYear || id == kSetYear || id == kSetMonth || id == kSetDate) {
        double year = yearFromTime(b);
        double month = monthFromTime(b);
        double date = dateFromTime(b);
        if (id == kSetFullYear || id == kSetYear) {
            year = argument(0, year);
            month = argument(1, month);
            date = argument(2, date);
            double whole = truncateToInteger(year);
            if (id == kSetYear && whole >= 0 && whole <= 99)
                year = 1900 + whole;
        } else if (id == kSetMonth) {
            month = argument(0, month);
            if (count >= 2) {
                date = argument(1, date);
            } else if (contentVersion >= 7) {
                double newMonth = truncateToInteger(month);
                double newYear = year + std::floor(newMonth / 12);
                double monthIndex = nonNegativeModulo(newMonth, 12);
                if (std::isfinite(newYear) && !std::isnan(monthIndex))
                    date = std::min(date, monthLength(newYear, static_cast<int>(monthIndex)));
            }
        } else {
            date = argument(0, date);
        }
        updated = makeDay(year, month, date) * kMsPerDay + timeWithinDay(b, contentVersion);
    } else {
        double hours = hourFromTime(b);
        double minutes = minFromTime(b);
        double seconds = secFromTime(b);
        double ms = msFromTime(b);
        switch (id) {
        case kSetHours:
            hours = argument(0, hours);
            minutes = argument(1, minutes);
            seconds = argument(2, seconds);
            ms = argument(3, ms);
            break;
        case kSetMinutes:
            minutes = saturateToInt32(argument(0, minutes));
            seconds = saturateToInt32(argument(1, seconds));
            ms = saturateToInt32(argument(2, ms));
            break;
        case kSetSeconds:
            seconds = argument(0, seconds);
            ms = argument(1, ms);
            break;
        default:
            ms = argument(0, ms);
            break;
        }
        updated = day(b) * kMsPerDay + makeTime(hours, minutes, seconds, ms);
    }
    if (!utc)
        updated = utcFromLocal(updated, zone);
    storedTime = timeClip(updated);
    appendNumberResult(result, storedTime);
    return result;
}

}  // namespace player
