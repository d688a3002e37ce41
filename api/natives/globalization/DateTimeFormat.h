#pragma once

#include "api/natives/globalization/ServiceLocale.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace api::locale {

// Date and time formatting for a locale, by a date and a time style or by a custom pattern.
class DateTimeFormat {
public:
    // Style codes; 0 (custom) arises only from a pattern.
    enum Style : int32_t { kCustom = 0, kLong = 1, kShort = 2, kNone = 3, kMedium = 4 };
    // Name lists: 1 months, 2 stand-alone months, 3 short months, 4 weekdays, 5 short weekdays,
    // 6 shortest stand-alone weekdays.
    enum NameKind : int32_t { kMonths = 1, kStandaloneMonths, kShortMonths, kWeekdays, kShortWeekdays, kShortestWeekdays };

    struct DateRecord {
        int32_t year = 0;
        int32_t month = 1; // 1-12
        int32_t day = 1;
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
        bool universal = false;
    };

    static constexpr size_t kPatternCapacity = 256;

    // Null with status 6 for a style outside 1-4.
    static std::unique_ptr<DateTimeFormat> open(int32_t dateStyle, int32_t timeStyle, const LocaleRecord* requested, int32_t& status);

    void setStyles(int32_t dateStyle, int32_t timeStyle, int32_t& status);
    // 1 the date style, 2 the time style, 0 the first weekday (0 Sunday).
    int32_t getStyle(int32_t which, int32_t& status) const;
    void setPattern(std::u16string_view pattern, int32_t& status);
    std::u16string getPattern(int32_t& status) const;
    std::u16string format(const DateRecord& date, int32_t& status) const;
    int32_t getNameCount(int32_t kind, int32_t& status) const;
    std::u16string getName(int32_t kind, int32_t index, int32_t& status) const;
    const ServiceLocale& locale() const { return *locale_; }

private:
    std::vector<std::u16string> names(int32_t kind, int32_t& status) const;

    std::unique_ptr<ServiceLocale> locale_;
    int32_t dateStyle_ = kLong;
    int32_t timeStyle_ = kLong;
    std::u16string pattern_;
};

} // namespace api::locale
