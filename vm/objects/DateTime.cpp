#include "vm/objects/DateTime.h"

#include "vm/core/VMPlatform.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/NumberFormatter.h"
#include "vm/objects/NumberParser.h"

#include <cmath>

namespace vm {

namespace {

const int32_t kFirstDayOfMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
const char kDayNames[] = "SunMonTueWedThuFriSat";

// The platform converts only times that fit its own time type.
constexpr double kPlatformTimeLimit = 1e18;

bool isFiniteValue(double x)
{
    return std::isfinite(x);
}

// x modulo m, made non-negative.
double positiveModulo(double x, double m)
{
    double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

class TextOut {
public:
    explicit TextOut(char16_t* out) : out(out) {}

    void character(char c) { out[length++] = char16_t(uint8_t(c)); }
    void twoDigits(double value)
    {
        int32_t v = int32_t(value);
        character(char('0' + (v / 10) % 10));
        character(char('0' + v % 10));
    }
    void name(const char* names, double index)
    {
        const char* text = names + 3 * int32_t(index);
        for (int i = 0; i < 3; ++i)
            character(text[i]);
    }
    void integer(double value)
    {
        // Component dates are not clipped, so a year may exceed any integer type.
        if (!(std::fabs(value) < 9e18)) {
            char text[kFormatDoubleBufferSize];
            int32_t count = formatDouble(text, DoubleFormat::ToString, 15, value, false);
            for (int32_t i = 0; i < count; ++i)
                character(text[i]);
            return;
        }
        char digits[kIntegerTextBufferSize];
        int32_t count = kIntegerTextBufferSize;
        const char* text = integerToText(int64_t(value), digits, count, 10, false);
        for (int32_t i = 0; i < count; ++i)
            character(text[i]);
    }
    void text(const char* s)
    {
        while (*s)
            character(*s++);
    }

    int32_t length = 0;

private:
    char16_t* out;
};

bool isDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters that end a date or time number.
bool isFieldEnd(uint32_t c)
{
    return c <= ' ' || c == ',' || c == '-';
}

int32_t findName(const char* names, int32_t count, const uint32_t* word)
{
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names + 3 * i;
        if (word[0] == uint32_t(name[0]) && word[1] == uint32_t(name[1]) && word[2] == uint32_t(name[2]))
            return i;
    }
    return -1;
}

} // namespace

double DateTime::now()
{
    return platformDateMillis();
}

double DateTime::fromComponents(bool local, double year, double month, double date, double hours, double minutes,
                                double seconds, double milliseconds)
{
    if (year < 100)
        year += 1900;
    double value = makeDate(makeDay(year, month, date), makeTime(hours, minutes, seconds, milliseconds));
    return local ? utc(value) : value;
}

double DateTime::localOffsetMinutes(double t)
{
    return -(localTZA() + daylightSavingTA(t)) / kMsPerMinute;
}

double DateTime::day(double t)
{
    return std::floor(t / kMsPerDay);
}

double DateTime::weekDay(double t)
{
    return positiveModulo(day(t) + 4, 7);
}

double DateTime::dayFromYear(double year)
{
    return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
           std::floor((year - 1601) / 400);
}

double DateTime::timeFromYear(double year)
{
    return kMsPerDay * dayFromYear(year);
}

bool DateTime::isLeapYear(double year)
{
    return std::fmod(year, 4) == 0 && (std::fmod(year, 100) != 0 || std::fmod(year, 400) == 0);
}

double DateTime::yearFromTime(double t)
{
    double d = std::floor(t / kMsPerDay);
    // Component dates are not clipped; far beyond any real calendar the search could no longer step
    // by one year, so such years are only estimated.
    if (std::fabs(d) > 1e15)
        return std::floor(d / 365.2425) + 1970;
    double lower;
    double upper;
    if (t < 0) {
        lower = std::floor(d / 365) + 1970;
        upper = std::ceil(d / 366) + 1970;
    } else {
        lower = std::floor(d / 366) + 1970;
        upper = std::ceil(d / 365) + 1970;
    }
    while (lower < upper) {
        double middle = std::floor((lower + upper) / 2);
        if (t < timeFromYear(middle)) {
            upper = middle - 1;
            continue;
        }
        lower = middle + 1;
        if (t < timeFromYear(middle + 1))
            return middle;
    }
    return lower;
}

double DateTime::monthFromTime(double t)
{
    double year = yearFromTime(t);
    double dayInYear = day(t) - dayFromYear(year);
    const int32_t* table = kFirstDayOfMonth[isLeapYear(year)];
    int32_t month = 0;
    while (month < 11 && dayInYear >= table[month + 1])
        ++month;
    return month;
}

double DateTime::dateFromTime(double t)
{
    double year = yearFromTime(t);
    double dayInYear = day(t) - dayFromYear(year);
    return dayInYear - kFirstDayOfMonth[isLeapYear(year)][int32_t(monthFromTime(t))] + 1;
}

double DateTime::hourFromTime(double t)
{
    return positiveModulo(std::floor((t + 0.5) / kMsPerHour), 24);
}

double DateTime::minFromTime(double t)
{
    return positiveModulo(std::floor(t / kMsPerMinute), 60);
}

double DateTime::secFromTime(double t)
{
    return positiveModulo(std::floor(t / kMsPerSecond), 60);
}

double DateTime::msFromTime(double t)
{
    return positiveModulo(t, 1000);
}

double DateTime::makeTime(double hours, double minutes, double seconds, double milliseconds)
{
    if (!isFiniteValue(hours) || !isFiniteValue(minutes) || !isFiniteValue(seconds) || !isFiniteValue(milliseconds))
        return vmNaN();
    return ecmaToInteger(hours) * kMsPerHour + ecmaToInteger(minutes) * kMsPerMinute +
           ecmaToInteger(seconds) * kMsPerSecond + ecmaToInteger(milliseconds);
}

double DateTime::makeDay(double year, double month, double date)
{
    if (!isFiniteValue(year) || !isFiniteValue(month) || !isFiniteValue(date))
        return vmNaN();
    double m = ecmaToInteger(month);
    double y = ecmaToInteger(year) + std::floor(m / 12);
    int32_t mn = int32_t(positiveModulo(m, 12));
    return dayFromYear(y) + kFirstDayOfMonth[isLeapYear(y)][mn] + ecmaToInteger(date) - 1;
}

double DateTime::makeDate(double day, double time)
{
    if (!isFiniteValue(day) || !isFiniteValue(time))
        return vmNaN();
    return ecmaToInteger(day) * kMsPerDay + ecmaToInteger(time);
}

double DateTime::localTZA()
{
    return platformLocalTimeOffset();
}

double DateTime::daylightSavingTA(double t)
{
    if (!isFiniteValue(t) || std::fabs(t) > kPlatformTimeLimit)
        return 0;
    return platformDaylightSavingOffset(t);
}

double DateTime::localTime(double t)
{
    return t + localTZA() + daylightSavingTA(t);
}

double DateTime::utc(double t)
{
    double a = localTZA();
    double b = daylightSavingTA(t - a);
    // A local time inside the hour skipped when daylight saving starts.
    if (b != 0 && daylightSavingTA(t - a - kMsPerHour) == 0)
        t += kMsPerHour;
    return t - a - b;
}

double DateTime::timeClip(double t)
{
    if (!isFiniteValue(t) || std::fabs(t) > kMaxTime)
        return vmNaN();
    return ecmaToInteger(t) + 0.0;
}

double DateTime::getField(double t, int32_t field)
{
    if (std::isnan(t))
        return t;
    if (field < 0 || field >= kFieldCount)
        return 0;
    if (field == 16)
        return (t - localTime(t)) / kMsPerMinute;
    if (field == 17)
        return t;
    if (field >= 8)
        t = localTime(t);
    switch (field % 8) {
    case 0:
        return yearFromTime(t);
    case 1:
        return monthFromTime(t);
    case 2:
        return dateFromTime(t);
    case 3:
        return weekDay(t);
    case 4:
        return hourFromTime(t);
    case 5:
        return minFromTime(t);
    case 6:
        return secFromTime(t);
    default:
        return msFromTime(t);
    }
}

double DateTime::setFields(double value, int32_t index, const double* args, int32_t argc)
{
    int32_t magnitude = index < 0 ? -index : index;
    if (magnitude < 1 || magnitude > 7)
        return value;
    bool isUtc = index < 0;
    double slots[7];
    for (double& slot : slots)
        slot = vmNaN();
    for (int32_t i = 0; i < argc && magnitude - 1 + i < 7; ++i) {
        if (std::isnan(args[i]))
            return vmNaN();
        slots[magnitude - 1 + i] = args[i];
    }

    double result;
    if (magnitude >= 4) {
        double t = isUtc ? value : localTime(value);
        double hours = std::isnan(slots[3]) ? hourFromTime(t) : slots[3];
        double minutes = std::isnan(slots[4]) ? minFromTime(t) : slots[4];
        double seconds = std::isnan(slots[5]) ? secFromTime(t) : slots[5];
        double milliseconds = std::isnan(slots[6]) ? msFromTime(t) : slots[6];
        result = makeDate(day(t), makeTime(hours, minutes, seconds, milliseconds));
    } else {
        double t;
        if (std::isnan(value)) {
            if (std::isnan(slots[0]))
                return value;
            t = 0;
        } else {
            t = isUtc ? value : localTime(value);
        }
        double year = std::isnan(slots[0]) ? yearFromTime(t) : slots[0];
        double month = std::isnan(slots[1]) ? monthFromTime(t) : slots[1];
        double date = std::isnan(slots[2]) ? dateFromTime(t) : slots[2];
        result = makeDate(makeDay(year, month, date), positiveModulo(t, kMsPerDay));
    }
    if (!isUtc)
        result = utc(result);
    return timeClip(result);
}

int32_t DateTime::format(double t, int32_t type, char16_t* out)
{
    TextOut text(out);
    if (std::isnan(t)) {
        text.text("Invalid Date");
        return text.length;
    }
    if (type >= 7)
        return 0;
    double local = t;
    if (type != kUtcString)
        local = localTime(t);
    double offsetMinutes = std::trunc((local - t) / kMsPerMinute);
    double offsetMagnitude = std::fabs(offsetMinutes);
    char offsetSign = offsetMinutes < 0 ? '-' : '+';
    double hours = hourFromTime(local);
    double hours12 = std::fmod(hours, 12) == 0 ? 12 : std::fmod(hours, 12);
    char meridiem = hours < 12 ? 'A' : 'P';

    auto dayAndMonth = [&] {
        text.name(kDayNames, weekDay(local));
        text.character(' ');
        text.name(kMonthNames, monthFromTime(local));
        text.character(' ');
        text.integer(dateFromTime(local));
        text.character(' ');
    };
    auto clock = [&](double hour) {
        text.twoDigits(hour);
        text.character(':');
        text.twoDigits(minFromTime(local));
        text.character(':');
        text.twoDigits(secFromTime(local));
    };
    auto zone = [&] {
        text.text(" GMT");
        text.character(offsetSign);
        text.twoDigits(std::floor(offsetMagnitude / 60));
        text.twoDigits(std::fmod(offsetMagnitude, 60));
    };

    switch (type) {
    case kToString:
        dayAndMonth();
        clock(hours);
        zone();
        text.character(' ');
        text.integer(yearFromTime(local));
        break;
    case kTimeString:
        clock(hours);
        zone();
        break;
    case kLocaleString:
        dayAndMonth();
        text.integer(yearFromTime(local));
        text.character(' ');
        clock(hours12);
        text.character(' ');
        text.character(meridiem);
        text.character('M');
        break;
    case kLocaleTimeString:
        clock(hours12);
        text.character(' ');
        text.character(meridiem);
        text.character('M');
        break;
    case kUtcString:
        dayAndMonth();
        clock(hours);
        text.character(' ');
        text.integer(yearFromTime(local));
        text.text(" UTC");
        break;
    default:
        dayAndMonth();
        text.integer(yearFromTime(local));
        break;
    }
    return text.length;
}

double DateTime::parse(const NumberText& text)
{
    constexpr double kUnset = -1;
    double year = kUnset;
    double month = kUnset;
    double date = kUnset;
    double hour = kUnset;
    double minute = kUnset;
    double second = kUnset;
    double offset = 0;
    bool hasOffset = false;
    bool offsetFromUtcWord = false;
    uint32_t separator = 0;
    const double nan = vmNaN();

    int32_t i = 0;
    const int32_t length = text.length;
    while (i < length) {
        uint32_t c = text.at(i);
        if (c == '+' || c == '/' || c == ':') {
            separator = c;
            ++i;
            continue;
        }
        if (isFieldEnd(c)) {
            if (c == '-' && i + 1 < length && isDigit(text.at(i + 1)))
                separator = c;
            ++i;
            continue;
        }
        if (isDigit(c)) {
            double v = 0;
            while (i < length && isDigit(text.at(i))) {
                if (v < 1e15)
                    v = v * 10 + (text.at(i) - '0');
                ++i;
            }
            uint32_t next = i < length ? text.at(i) : 0;
            bool atEnd = i >= length;
            if (separator == '+' || separator == '-') {
                if (hasOffset && !offsetFromUtcWord)
                    return nan;
                double minutes = v < 24 ? v * 60 : std::floor(v / 100) * 60 + std::fmod(v, 100);
                offset = separator == '+' ? -minutes : minutes;
                hasOffset = true;
                offsetFromUtcWord = false;
            } else if (v >= 70 || (separator == '/' && month >= 0 && date >= 0 && year < 0)) {
                if (!atEnd && !(next <= ' ' || next == ',' || next == '/'))
                    return nan;
                if (year >= 0)
                    return nan;
                year = v < 100 ? v + 1900 : v;
            } else if (next == ':') {
                if (hour < 0)
                    hour = v;
                else if (minute < 0)
                    minute = v;
                else
                    return nan;
            } else if (next == '/') {
                if (month < 0) {
                    month = v - 1;
                } else {
                    if (date >= 0)
                        return nan;
                    date = v;
                }
            } else if (atEnd || isFieldEnd(next)) {
                double* field = &date;
                if (hour >= 0) {
                    if (minute < 0)
                        field = &minute;
                    else if (second < 0)
                        field = &second;
                }
                if (field == &date && date >= 0)
                    return nan;
                *field = v;
            } else {
                return nan;
            }
            separator = 0;
            continue;
        }
        if (isLetter(c)) {
            uint32_t word[3] = {};
            int32_t count = 0;
            while (i < length && isLetter(text.at(i))) {
                if (count < 3)
                    word[count] = text.at(i);
                ++count;
                ++i;
            }
            if (count == 2) {
                bool am = word[0] == 'A' && word[1] == 'M';
                bool pm = word[0] == 'P' && word[1] == 'M';
                if ((!am && !pm) || hour < 0 || hour > 12)
                    return nan;
                if (am && hour == 12)
                    hour = 0;
                else if (pm && hour < 12)
                    hour += 12;
                continue;
            }
            if (count != 3)
                return nan;
            int32_t found = findName(kMonthNames, 12, word);
            if (found >= 0) {
                month = found;
                continue;
            }
            if (findName(kDayNames, 7, word) >= 0 || findName("GMT", 1, word) >= 0)
                continue;
            if (findName("UTC", 1, word) >= 0) {
                offset = 0;
                hasOffset = true;
                offsetFromUtcWord = true;
                continue;
            }
            return nan;
        }
        return nan;
    }

    if (year < 0 || month < 0 || date < 0)
        return nan;
    double h = hour < 0 ? 0 : hour;
    double m = minute < 0 ? 0 : minute;
    double s = second < 0 ? 0 : second;
    if (hasOffset)
        return fromComponents(false, year, month, date, h, m, s, 0) + offset * kMsPerMinute;
    return fromComponents(true, year, month, date, h, m, s, 0);
}

} // namespace vm
