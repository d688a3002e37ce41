#include "api/natives/globalization/Collator.h"
#include "api/natives/globalization/DateTimeFormat.h"
#include "api/natives/globalization/GlobalizationStatus.h"
#include "api/natives/globalization/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace api::locale {
namespace {

std::unique_ptr<LocaleRecord> tag(const char* text)
{
    return LocaleRecord::create(text);
}

TEST(CollatorServiceTest, OptionsChangeWhatCountsAsEqual)
{
    int32_t status = 0;
    std::unique_ptr<Collator> collator = Collator::open(tag("en-US").get(), status);
    ASSERT_TRUE(collator);
    EXPECT_EQ(collator->compare(u"", u"a", status), -1);
    EXPECT_EQ(collator->compare(u"a", u"", status), 1);
    EXPECT_EQ(collator->compare(u"", u"", status), 0);
    EXPECT_EQ(collator->compare(u"a", u"A", status), -1);
    EXPECT_EQ(collator->compare(u"item9", u"item10", status), 1);
    // A composed and a decomposed e-acute are one text.
    EXPECT_EQ(collator->compare(u"\u00e9", u"e\u0301", status), 0);

    struct Case {
        int32_t option;
        const char16_t* first;
        const char16_t* second;
        int32_t expected;
    } const cases[] = {
        {Collator::kIgnoreCase, u"a", u"A", 0},
        {Collator::kNumericComparison, u"item9", u"item10", -1},
        {Collator::kIgnoreDiacritics, u"r\u00e9sum\u00e9", u"resume", 0},
        {Collator::kIgnoreDiacritics, u"a", u"A", -1},
        {Collator::kIgnoreCharacterWidth, u"\uff21\uff22", u"AB", 0},
    };
    for (const Case& c : cases) {
        status = 0;
        collator->setMode(0, status);
        collator->setOption(c.option, true, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(collator->compare(c.first, c.second, status), c.expected) << c.option;
    }

    collator->setMode(1, status);
    for (int32_t option : {1, 2, 4, 8, 16})
        EXPECT_TRUE(collator->getOption(option, status));
    EXPECT_FALSE(collator->getOption(Collator::kNumericComparison, status));
    EXPECT_TRUE(collator->equals(u"A", u"a", status));
    status = 0;
    collator->setOption(Collator::kIgnoreSymbols, false, status);
    EXPECT_EQ(status, kUnsupported);
    EXPECT_FALSE(collator->getOption(Collator::kIgnoreSymbols, status));
    status = 0;
    collator->setOption(3, true, status);
    EXPECT_EQ(status, kIllegalArgument);
    status = 0;
    collator->setMode(2, status);
    EXPECT_EQ(status, kIllegalArgument);
}

TEST(CaseConverterTest, CaseMappingFollowsTheLocale)
{
    int32_t status = 0;
    std::unique_ptr<CaseConverter> turkish = CaseConverter::open(tag("tr-TR").get(), status);
    std::unique_ptr<CaseConverter> german = CaseConverter::open(tag("de-DE").get(), status);
    EXPECT_EQ(turkish->toUpperCase(u"i", status), u"\u0130");
    EXPECT_EQ(german->toUpperCase(u"stra\u00dfe", status), u"STRASSE");
    EXPECT_EQ(german->toLowerCase(u"ABC", status), u"abc");
    EXPECT_EQ(german->toUpperCase(u"", status), u"");
    EXPECT_EQ(status, 0);
}

TEST(DateTimeFormatServiceTest, PatternsAreCheckedAndCutToWhatThePlatformTakes)
{
    int32_t status = 0;
    std::unique_ptr<DateTimeFormat> format = DateTimeFormat::open(DateTimeFormat::kLong, DateTimeFormat::kShort, tag("en-US").get(), status);
    ASSERT_TRUE(format);
    struct Case {
        const char16_t* pattern;
        const char16_t* kept;
        int32_t status;
    } const cases[] = {
        {u"EEEEEEd", u"EEEEd", kUsingFallbackWarning},
        {u"yyyy-MM-dd", u"yyyy-MM-dd", 0},
        {u"'at", u"'at'", kUsingFallbackWarning},
        {u"'Lunch' HH", u"'Lunch' HH", 0},
    };
    for (const Case& c : cases) {
        status = 0;
        format->setPattern(c.pattern, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(format->getPattern(status), c.kept);
        EXPECT_EQ(format->getStyle(1, status), DateTimeFormat::kCustom);
        EXPECT_EQ(format->getStyle(2, status), DateTimeFormat::kShort);
    }
    for (const char16_t* refused : {u"LLL", u"yyyy-MM-dd J"}) {
        status = 0;
        format->setPattern(refused, status);
        EXPECT_EQ(status, kPatternSyntaxError);
        EXPECT_EQ(format->getPattern(status), u"'Lunch' HH");
    }
    status = 0;
    format->setPattern(std::u16string(256, u'y'), status);
    EXPECT_EQ(status, kPatternSyntaxError);

    status = 0;
    format->setPattern(u"yyyy-MM-dd HH:mm:ss", status);
    DateTimeFormat::DateRecord date{2024, 3, 5, 6, 7, 8, true};
    EXPECT_EQ(format->format(date, status), u"2024-03-05 06:07:08");
    date.year = 1600;
    EXPECT_EQ(format->format(date, status), u"");
    EXPECT_EQ(status, kIllegalArgument);

    status = 0;
    format->setStyles(DateTimeFormat::kShort, DateTimeFormat::kNone, status);
    EXPECT_EQ(format->getStyle(1, status), DateTimeFormat::kShort);
    EXPECT_FALSE(format->getPattern(status).empty());
    format->setStyles(0, DateTimeFormat::kNone, status);
    EXPECT_EQ(status, kIllegalArgument);
    EXPECT_EQ(DateTimeFormat::open(0, 1, tag("en-US").get(), status), nullptr);
}

TEST(DateTimeFormatServiceTest, NamesAndTheFirstWeekdayComeFromTheLocale)
{
    int32_t status = 0;
    std::unique_ptr<DateTimeFormat> english = DateTimeFormat::open(1, 1, tag("en-US").get(), status);
    std::unique_ptr<DateTimeFormat> french = DateTimeFormat::open(1, 1, tag("fr-FR").get(), status);
    EXPECT_EQ(english->getNameCount(DateTimeFormat::kStandaloneMonths, status), 12);
    EXPECT_EQ(english->getName(DateTimeFormat::kMonths, 0, status), u"January");
    EXPECT_EQ(english->getName(DateTimeFormat::kShortMonths, 11, status), u"Dec");
    EXPECT_EQ(english->getNameCount(DateTimeFormat::kWeekdays, status), 7);
    EXPECT_EQ(english->getName(DateTimeFormat::kWeekdays, 0, status), u"Sunday");
    EXPECT_EQ(english->getName(DateTimeFormat::kShortestWeekdays, 1, status), u"M");
    EXPECT_EQ(english->getStyle(0, status), 0);
    EXPECT_EQ(french->getStyle(0, status), 1);
    EXPECT_EQ(status, 0);
    english->getName(DateTimeFormat::kMonths, 12, status);
    EXPECT_EQ(status, kIndexOutOfBounds);
    status = 0;
    EXPECT_EQ(english->getNameCount(7, status), -1);
    EXPECT_EQ(status, kIllegalArgument);
}

class NumberFormatServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<NumberFormat> open(int32_t kind, const char* locale)
    {
        int32_t status = 0;
        std::unique_ptr<NumberFormat> format = NumberFormat::open(kind, tag(locale).get(), status);
        EXPECT_TRUE(format);
        return format;
    }
};

TEST_F(NumberFormatServiceTest, FormattingUsesTheLocaleUnlessScriptSetsOtherwise)
{
    std::unique_ptr<NumberFormat> english = open(NumberFormat::kNumber, "en-US");
    std::unique_ptr<NumberFormat> german = open(NumberFormat::kNumber, "de-DE");
    int32_t status = 0;
    EXPECT_EQ(english->formatNumber(1234.5, status), u"1,234.5");
    EXPECT_EQ(english->formatInt(-1234567, status), u"-1,234,567");
    EXPECT_EQ(german->formatNumber(1234.5, status), u"1.234,5");
    EXPECT_EQ(english->getAttribute(NumberFormat::kNegativeNumberFormat, status), 1);
    EXPECT_EQ(english->getSymbol(NumberFormat::kDecimalSeparator, status), u".");
    EXPECT_EQ(english->getGroupingPattern(status), u"3;*");
    EXPECT_EQ(status, 0);

    english->setAttribute(NumberFormat::kNegativeNumberFormat, 0, status);
    english->setAttribute(NumberFormat::kFractionalDigits, 2, status);
    english->setAttribute(NumberFormat::kTrailingZeros, 1, status);
    english->setSymbol(NumberFormat::kGroupingSeparator, u" ", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(english->formatNumber(-1234.5, status), u"(1 234.50)");
    english->setAttribute(NumberFormat::kDigitsType, 2406, status);
    EXPECT_EQ(english->formatInt(12, status), u"\u0967\u0968.\u0966\u0966");
    english->setGroupingPattern(u"3;2;*", status);
    english->setAttribute(NumberFormat::kDigitsType, 48, status);
    english->setAttribute(NumberFormat::kTrailingZeros, 0, status);
    EXPECT_EQ(english->formatInt(12345678, status), u"1 23 45 678");
    EXPECT_EQ(status, 0);
}

TEST_F(NumberFormatServiceTest, SettingsOutsideTheirRulesAreRefused)
{
    std::unique_ptr<NumberFormat> format = open(NumberFormat::kCurrency, "en-US");
    struct AttributeCase {
        int32_t attribute;
        int32_t value;
        int32_t status;
    } const attributes[] = {
        {NumberFormat::kNegativeCurrencyFormat, 16, kInvalidAttrValue},
        {NumberFormat::kPositiveCurrencyFormat, 4, kInvalidAttrValue},
        {NumberFormat::kNegativeNumberFormat, 5, kInvalidAttrValue},
        {NumberFormat::kDigitsType, 0xd800, kInvalidAttrValue},
        {NumberFormat::kDigitsType, 0x10fff7, kInvalidAttrValue},
        {NumberFormat::kFractionalDigits, -1, kIllegalArgument},
        {8, 0, kIllegalArgument},
        {NumberFormat::kNegativeCurrencyFormat, 15, 0},
    };
    for (const AttributeCase& c : attributes) {
        int32_t status = 0;
        format->setAttribute(c.attribute, c.value, status);
        EXPECT_EQ(status, c.status) << c.attribute << " " << c.value;
    }
    struct SymbolCase {
        int32_t symbol;
        const char16_t* text;
        int32_t status;
    } const symbols[] = {
        {NumberFormat::kDecimalSeparator, u"", kIllegalArgument},
        {NumberFormat::kDecimalSeparator, u"....", kIllegalArgument},
        {NumberFormat::kGroupingSeparator, u"", 0},
        {NumberFormat::kCurrencyIsoCode, u"eur", kIllegalArgument},
        {NumberFormat::kCurrencyIsoCode, u"EURO", kIllegalArgument},
        {NumberFormat::kCurrencyIsoCode, u"EUR", 0},
    };
    for (const SymbolCase& c : symbols) {
        int32_t status = 0;
        format->setSymbol(c.symbol, c.text, status);
        EXPECT_EQ(status, c.status) << c.symbol;
    }
    for (const char16_t* pattern : {u"3;2;*", u"3", u"*"}) {
        int32_t status = 0;
        format->setGroupingPattern(pattern, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(format->getGroupingPattern(status), pattern);
    }
    for (const char16_t* pattern : {u"0;*", u"33;*", u"3;", u"*;3", u"3;2;1;4;5*"}) {
        int32_t status = 0;
        format->setGroupingPattern(pattern, status);
        EXPECT_EQ(status, kIllegalArgument);
    }

    int32_t status = 0;
    std::unique_ptr<NumberFormat> indian = open(NumberFormat::kNumber, "en-IN");
    indian->setAttribute(NumberFormat::kNegativeNumberFormat, 0, status);
    EXPECT_EQ(status, kUnsupported);
    EXPECT_EQ(indian->getAttribute(NumberFormat::kNegativeNumberFormat, status), 1);
}

TEST_F(NumberFormatServiceTest, ACurrencyFormatterShowsItsSymbolOrItsCodeAsAsked)
{
    std::unique_ptr<NumberFormat> format = open(NumberFormat::kCurrency, "en-US");
    int32_t status = 0;
    EXPECT_EQ(format->getSymbol(NumberFormat::kCurrencyIsoCode, status), u"USD");
    EXPECT_EQ(format->getSymbol(NumberFormat::kCurrencySymbol, status), u"$");
    EXPECT_EQ(format->getAttribute(NumberFormat::kNegativeCurrencyFormat, status), 1);
    EXPECT_EQ(format->getAttribute(NumberFormat::kPositiveCurrencyFormat, status), 0);
    const std::u16string withSymbol = format->formatNumber(1234.5, status);
    EXPECT_EQ(withSymbol, u"$1,234.50");
    const std::u16string withCode = format->formatCurrency(1234.5, status);
    EXPECT_NE(withCode.find(u"USD"), std::u16string::npos);
    EXPECT_EQ(format->formatNumber(1234.5, status), withSymbol);
    EXPECT_EQ(format->formatCurrency(1234.5, status), withCode);

    format->setAttribute(NumberFormat::kNegativeCurrencyFormat, 8, status);
    EXPECT_EQ(format->formatNumber(-5, status), u"-5.00 $");
    EXPECT_EQ(status, 0);
}

TEST_F(NumberFormatServiceTest, ParsingFindsLocaleDigitsSeparatorsAndSigns)
{
    std::unique_ptr<NumberFormat> format = open(NumberFormat::kNumber, "en-US");
    struct Case {
        const char16_t* text;
        bool strict;
        double value; // NaN: the parse fails
        int32_t start;
        int32_t end;
    } const cases[] = {
        {u"abc 12 def", false, 12, 4, 6},
        {u"1,234.5", true, 1234.5, 0, 7},
        {u" -3.25 ", true, -3.25, 0, 7},
        {u"12,", false, 12, 0, 2},
        {u".5", false, 0.5, 0, 2},
        {u"\uff11\uff12\uff13", true, 123, 0, 3},
        {u"\u0661\u0662\u0663", true, 123, 0, 3},
        {u"\U000104a1\U000104a2", true, 12, 0, 4},
        {u"abc", false, NAN, 0, 0},
        {u"", false, NAN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        int32_t status = 0;
        int32_t start = 0;
        int32_t end = -1;
        const double value = format->parse(c.text, start, end, c.strict, status);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(statusFailed(status));
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }

    int32_t status = 0;
    format->setAttribute(NumberFormat::kNegativeNumberFormat, 0, status);
    int32_t start = 0;
    int32_t end = -1;
    EXPECT_EQ(format->parse(u"(1,234.5)", start, end, true, status), -1234.5);
    EXPECT_EQ(end, 9);
    start = 0;
    end = -1;
    format->parse(u"(12", start, end, false, status);
    EXPECT_EQ(status, kParseError);

    status = 0;
    format->setAttribute(NumberFormat::kNegativeNumberFormat, 4, status);
    start = 0;
    end = -1;
    EXPECT_EQ(format->parse(u"7 -", start, end, true, status), -7);
}

TEST_F(NumberFormatServiceTest, CurrencyAmountsParseInTheFormsTheFormatterAccepts)
{
    std::unique_ptr<NumberFormat> format = open(NumberFormat::kCurrency, "en-US");
    struct Case {
        const char16_t* text;
        double value; // NaN: refused
        const char16_t* currency;
    } const cases[] = {
        {u"$1,234.50", 1234.5, u"$"},
        {u"  -$5 ", -5, u"$"},
        {u"USD 7", 7, u"USD"},
        {u"12", 12, u""},
        {u"5 $", NAN, u""},
        {u"($5)", NAN, u""},
        {u"$", NAN, u""},
    };
    for (const Case& c : cases) {
        int32_t status = 0;
        std::u16string currency;
        const double value = format->parseCurrency(c.text, currency, status);
        if (std::isnan(c.value)) {
            EXPECT_EQ(status, kParseError);
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(currency, c.currency);
    }
}

} // namespace
} // namespace api::locale
