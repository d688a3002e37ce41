#pragma once

#include "api/natives/globalization/ServiceLocale.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace api::locale {

// Number and currency formatting for a locale. Attributes and symbols that script code sets are
// kept here and override the platform's; the rest are the platform's values for the actual
// locale. Parsing is our own, so that locale digits, separators and sign forms all read back.
class NumberFormat {
public:
    enum Kind : int32_t { kNumber = 1, kCurrency = 2 };
    enum Attribute : int32_t {
        kFractionalDigits,
        kUseGrouping,
        kDigitsType,
        kLeadingZero,
        kTrailingZeros,
        kNegativeNumberFormat,
        kNegativeCurrencyFormat,
        kPositiveCurrencyFormat,
    };
    enum Symbol : int32_t {
        kDecimalSeparator,
        kGroupingSeparator,
        kNegativeSymbol,
        kCurrencyIsoCode,
        kCurrencySymbol,
        kCurrencyDecimalSeparator,
        kCurrencyGroupingSeparator,
    };

    static std::unique_ptr<NumberFormat> open(int32_t kind, const LocaleRecord* requested, int32_t& status);
    ~NumberFormat();

    void setAttribute(int32_t attribute, int32_t value, int32_t& status);
    int32_t getAttribute(int32_t attribute, int32_t& status) const;
    void setSymbol(int32_t symbol, std::u16string_view text, int32_t& status);
    std::u16string getSymbol(int32_t symbol, int32_t& status) const;
    void setGroupingPattern(std::u16string_view pattern, int32_t& status);
    std::u16string getGroupingPattern(int32_t& status) const;

    std::u16string formatInt(int64_t value, int32_t& status);
    // A currency formatter shows its symbol here and its ISO code in formatCurrency.
    std::u16string formatNumber(double value, int32_t& status);
    std::u16string formatCurrency(double value, int32_t& status);

    // Finds a number in text[start, end) (end -1: the whole text) and narrows start and end to
    // its characters; strict parsing takes whitespace around the number as part of it.
    double parse(std::u16string_view text, int32_t& start, int32_t& end, bool strict, int32_t& status) const;
    // An amount with a currency sign in one of the table's forms; `currency` gets the sign.
    double parseCurrency(std::u16string_view text, std::u16string& currency, int32_t& status) const;

    const ServiceLocale& locale() const { return *locale_; }

private:
    struct Platform;
    struct Attempt;

    NumberFormat() = default;
    void applySettings(int32_t mode);
    bool isSet(int32_t bit) const { return (setMask_ & bit) != 0; }
    std::u16string affixText(std::u16string_view pattern, int32_t mode) const;
    int32_t readFormatBack(int32_t kind, bool positive, int32_t& status) const;
    enum AttemptResult { kFound, kNoNumber, kUnclosedParenthesis };
    AttemptResult parseAttempt(const std::u32string& text, size_t position, size_t end, bool strict, bool signs, Attempt& attempt) const;
    double parseRange(std::u16string_view text, int32_t& start, int32_t& end, bool strict, bool signs, int32_t& status) const;

    int32_t kind_ = kNumber;
    int32_t flags_ = 0;
    int32_t setMask_ = 0;
    int32_t fractionalDigits_ = -1;
    int32_t zeroDigit_ = 0;
    int32_t negativeNumberFormat_ = -1;
    int32_t negativeCurrencyFormat_ = -1;
    int32_t positiveCurrencyFormat_ = -1;
    std::u16string symbols_[7];
    std::u16string groupingPattern_;
    std::unique_ptr<ServiceLocale> locale_;
    std::unique_ptr<Platform> platform_;
};

} // namespace api::locale
