#include "api/natives/globalization/DateTimeFormat.h"

#include "api/natives/globalization/GlobalizationStatus.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace api::locale {
namespace {

struct PatternLetter {
    char16_t letter;
    int32_t maximum;
    int32_t cut;
};

constexpr PatternLetter kPatternLetters[] = {
    {u'E', 5, 4}, {u'y', 5, 5}, {u'M', 5, 4}, {u'd', 2, 2}, {u'G', 1, 1}, {u'H', 2, 2}, {u'h', 2, 2},
    {u'm', 2, 2}, {u's', 2, 2}, {u'a', 1, 1}, {u'z', 4, 4}, {u'Z', 4, 4}, {u'v', 4, 4}, {u'K', 2, 2},
    {u'Q', 4, 4}, {u'D', 3, 3}, {u'F', 1, 1}, {u'w', 2, 2}, {u'W', 1, 1}, {u'S', 5, 5}, {u'k', 2, 2},
};

const PatternLetter* patternLetter(char16_t c)
{
    for (const PatternLetter& letter : kPatternLetters) {
        if (letter.letter == c)
            return &letter;
    }
    return nullptr;
}

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool validStyle(int32_t style) { return style >= DateTimeFormat::kLong && style <= DateTimeFormat::kMedium; }

icu::DateFormat::EStyle platformStyle(int32_t style)
{
    switch (style) {
    case DateTimeFormat::kLong: return icu::DateFormat::kLong;
    case DateTimeFormat::kShort: return icu::DateFormat::kShort;
    case DateTimeFormat::kMedium: return icu::DateFormat::kMedium;
    default: return icu::DateFormat::kNone;
    }
}

icu::Locale calendarLocaleOf(const ServiceLocale& locale)
{
    const std::string& id = locale.actual().platformLocale();
    return id.empty() ? icu::Locale::getDefault() : icu::Locale(id.c_str());
}

// The platform gives no formatter for two "none" styles; an empty pattern formats the same.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const ServiceLocale& locale, int32_t dateStyle, int32_t timeStyle,
                                                     const std::u16string& pattern)
{
    icu::Locale platform = calendarLocaleOf(locale);
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    if (dateStyle == DateTimeFormat::kCustom || (dateStyle == DateTimeFormat::kNone && timeStyle == DateTimeFormat::kNone)) {
        formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern.data(), int32_t(pattern.size())), platform, error);
    } else {
        // The platform makes simple date formats for every style.
        formatter.reset(static_cast<icu::SimpleDateFormat*>(
            icu::DateFormat::createDateTimeInstance(platformStyle(dateStyle), platformStyle(timeStyle), platform)));
    }
    if (U_FAILURE(error))
        formatter.reset();
    return formatter;
}

std::u16string dateText(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), size_t(text.length()));
}

} // namespace

std::unique_ptr<DateTimeFormat> DateTimeFormat::open(int32_t dateStyle, int32_t timeStyle, const LocaleRecord* requested, int32_t& status)
{
    if (!validStyle(dateStyle) || !validStyle(timeStyle)) {
        mergeStatus(status, kIllegalArgument);
        return nullptr;
    }
    std::unique_ptr<ServiceLocale> locale = ServiceLocale::open(requested, "calendar", status);
    if (!locale)
        return nullptr;
    auto formatter = std::make_unique<DateTimeFormat>();
    formatter->locale_ = std::move(locale);
    formatter->dateStyle_ = dateStyle;
    formatter->timeStyle_ = timeStyle;
    return formatter;
}

void DateTimeFormat::setStyles(int32_t dateStyle, int32_t timeStyle, int32_t& status)
{
    if (!validStyle(dateStyle) || !validStyle(timeStyle)) {
        mergeStatus(status, kIllegalArgument);
        return;
    }
    dateStyle_ = dateStyle;
    timeStyle_ = timeStyle;
    pattern_.clear();
}

int32_t DateTimeFormat::getStyle(int32_t which, int32_t& status) const
{
    if (which == 1)
        return dateStyle_;
    if (which == 2)
        return timeStyle_;
    if (which != 0) {
        mergeStatus(status, kIllegalArgument);
        return -1;
    }
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(calendarLocaleOf(*locale_), error));
    if (U_FAILURE(error) || !calendar) {
        mergeStatus(status, kPlatformApiFailed);
        return -1;
    }
    return int32_t(calendar->getFirstDayOfWeek(error)) - 1;
}

void DateTimeFormat::setPattern(std::u16string_view pattern, int32_t& status)
{
    if (pattern.size() >= kPatternCapacity) {
        mergeStatus(status, kPatternSyntaxError);
        return;
    }
    bool quoted = false;
    for (char16_t c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && isAsciiLetter(c) && !patternLetter(c)) {
            mergeStatus(status, kPatternSyntaxError);
            return;
        }
    }
    std::u16string kept;
    quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        char16_t c = pattern[i];
        if (c == u'\'')
            quoted = !quoted;
        const PatternLetter* letter = quoted ? nullptr : patternLetter(c);
        if (!letter) {
            kept += c;
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (run > size_t(letter->maximum)) {
            kept.append(size_t(letter->cut), c);
            mergeStatus(status, kUsingFallbackWarning);
        } else {
            kept.append(run, c);
        }
        i += run;
    }
    if (quoted) {
        if (kept.size() > kPatternCapacity - 2) {
            pattern_.clear();
            mergeStatus(status, kBufferOverflow);
            return;
        }
        kept += u'\'';
        mergeStatus(status, kUsingFallbackWarning);
    }
    pattern_ = kept;
    dateStyle_ = kCustom;
}

std::u16string DateTimeFormat::getPattern(int32_t& status) const
{
    if (dateStyle_ == kCustom)
        return pattern_;
    std::unique_ptr<icu::SimpleDateFormat> formatter = makeFormatter(*locale_, dateStyle_, timeStyle_, pattern_);
    if (!formatter) {
        mergeStatus(status, kPlatformApiFailed);
        return {};
    }
    icu::UnicodeString pattern;
    formatter->toPattern(pattern);
    return dateText(pattern);
}

std::u16string DateTimeFormat::format(const DateRecord& date, int32_t& status) const
{
    if (date.year < 1601 || date.year > 30827) {
        mergeStatus(status, kIllegalArgument);
        return {};
    }
    std::unique_ptr<icu::TimeZone> zone(date.universal ? icu::TimeZone::getGMT()->clone() : icu::TimeZone::createDefault());
    UErrorCode error = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone, error);
    calendar.clear();
    calendar.set(date.year, date.month - 1, date.day, date.hour, date.minute, date.second);
    UDate when = calendar.getTime(error);
    std::unique_ptr<icu::SimpleDateFormat> formatter = makeFormatter(*locale_, dateStyle_, timeStyle_, pattern_);
    if (U_FAILURE(error) || !formatter) {
        mergeStatus(status, kPlatformApiFailed);
        return {};
    }
    formatter->setTimeZone(*zone);
    icu::UnicodeString text;
    formatter->format(when, text);
    return dateText(text);
}

std::vector<std::u16string> DateTimeFormat::names(int32_t kind, int32_t& status) const
{
    if (kind < kMonths || kind > kShortestWeekdays) {
        mergeStatus(status, kIllegalArgument);
        return {};
    }
    UErrorCode error = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(calendarLocaleOf(*locale_), error);
    if (U_FAILURE(error)) {
        mergeStatus(status, kPlatformApiFailed);
        return {};
    }
    using Symbols = icu::DateFormatSymbols;
    int32_t count = 0;
    const icu::UnicodeString* list = nullptr;
    switch (kind) {
    case kMonths: list = symbols.getMonths(count, Symbols::FORMAT, Symbols::WIDE); break;
    case kStandaloneMonths: list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::WIDE); break;
    case kShortMonths: list = symbols.getMonths(count, Symbols::FORMAT, Symbols::ABBREVIATED); break;
    case kWeekdays: list = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::WIDE); break;
    case kShortWeekdays: list = symbols.getWeekdays(count, Symbols::FORMAT, Symbols::ABBREVIATED); break;
    default: list = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::NARROW); break;
    }
    if (!list || count == 0) {
        mergeStatus(status, kPlatformApiFailed);
        return {};
    }
    std::vector<std::u16string> out;
    // The platform's weekday lists keep an empty entry before Sunday.
    for (int32_t i = kind >= kWeekdays ? 1 : 0; i < count; ++i)
        out.push_back(dateText(list[i]));
    return out;
}

int32_t DateTimeFormat::getNameCount(int32_t kind, int32_t& status) const
{
    int32_t before = status;
    std::vector<std::u16string> list = names(kind, status);
    if (statusFailed(status) && !statusFailed(before))
        return -1;
    return int32_t(list.size());
}

std::u16string DateTimeFormat::getName(int32_t kind, int32_t index, int32_t& status) const
{
    std::vector<std::u16string> list = names(kind, status);
    if (index < 0 || size_t(index) >= list.size()) {
        mergeStatus(status, kIndexOutOfBounds);
        return {};
    }
    return list[size_t(index)];
}

} // namespace api::locale
