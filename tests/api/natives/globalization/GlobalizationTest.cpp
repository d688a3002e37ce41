#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/globalization/CollatorClass.h"
#include "api/natives/globalization/CollatorObject.h"
#include "api/natives/globalization/CurrencyFormatterObject.h"
#include "api/natives/globalization/CurrencyParseResultObject.h"
#include "api/natives/globalization/DateTimeFormatterObject.h"
#include "api/natives/globalization/LocaleIDClass.h"
#include "api/natives/globalization/LocaleIDObject.h"
#include "api/natives/globalization/NumberFormatterObject.h"
#include "api/natives/globalization/NumberParseResultObject.h"
#include "api/natives/globalization/ServiceLocale.h"
#include "api/natives/globalization/StringToolsObject.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class GlobalizationTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    template <typename Object>
    Object* make(uint32_t classId, std::initializer_list<vm::Atom> arguments)
    {
        return static_cast<Object*>(vm::atomPointer(construct(classId, arguments)));
    }

    vm::Atom atom(const char* value) { return text(value)->toAtom(); }
    using SystemNativesTest::textOf;
    std::string textOf(vm::String* value) { return value ? SystemNativesTest::textOf(value->toAtom()) : "(null)"; }

    std::vector<std::string> textsOf(vm::VMObject* vector)
    {
        std::vector<std::string> texts;
        auto* typed = static_cast<vm::TypedVectorObject*>(vector);
        for (uint32_t i = 0; i < typed->getLength(); ++i)
            texts.push_back(SystemNativesTest::textOf(typed->getUintProperty(i)));
        return texts;
    }

    vm::VMObject* stringVector(const std::vector<std::string>& texts)
    {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* vector = vectors->newVectorOf(toplevel->getClass(vm::kClassString), uint32_t(texts.size()));
        for (uint32_t i = 0; i < texts.size(); ++i)
            vector->setUintProperty(i, atom(texts[i].c_str()));
        return vector;
    }
};

TEST_F(GlobalizationTest, ParseResultsStartUnsetAndCollatorModesAreExact)
{
    auto* number = static_cast<NumberParseResultObject*>(vm::atomPointer(construct(Block::ClassId::NumberParseResult, {})));
    EXPECT_TRUE(std::isnan(number->get_value()));
    EXPECT_EQ(number->get_startIndex(), 2147483647);
    EXPECT_EQ(number->get_endIndex(), 2147483647);
    auto* currency = static_cast<CurrencyParseResultObject*>(vm::atomPointer(construct(Block::ClassId::CurrencyParseResult, {})));
    EXPECT_TRUE(std::isnan(currency->get_value()));
    EXPECT_EQ(textOf(currency->get_currencyString()->toAtom()), "");

    const vm::Atom english = text("en")->toAtom();
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::Collator, {english}); }), "");
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::Collator, {english, text("matching")->toAtom()}); }), "");
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::Collator, {english, text("SORTING")->toAtom()}); }).find("1508"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::Collator, {vm::kNullStringAtom}); }).find("2007"), std::string::npos);

    const vm::Atom digits = toplevel->playerClass(Block::ClassId::NationalDigitsType)->toAtom();
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(digits, text("OSMANYA"))), 66720);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(digits, text("FULL_WIDTH"))), 65296);
}

TEST_F(GlobalizationTest, CollatorOptionsFollowTheModeAndReportWhatTheyCannotDo)
{
    auto* sorting = make<CollatorObject>(Block::ClassId::Collator, {atom("en-US")});
    auto* matching = make<CollatorObject>(Block::ClassId::Collator, {atom("en-US"), atom("matching")});
    EXPECT_FALSE(sorting->get_ignoreCase() || sorting->get_ignoreSymbols() || sorting->get_ignoreKanaType() ||
                 sorting->get_ignoreDiacritics() || sorting->get_ignoreCharacterWidth() || sorting->get_numericComparison());
    EXPECT_TRUE(matching->get_ignoreCase() && matching->get_ignoreSymbols() && matching->get_ignoreKanaType() &&
                matching->get_ignoreDiacritics() && matching->get_ignoreCharacterWidth());
    EXPECT_FALSE(matching->get_numericComparison());
    EXPECT_EQ(textOf(sorting->get_actualLocaleIDName()), "en-US");
    EXPECT_EQ(textOf(sorting->get_requestedLocaleIDName()), "en-US");

    EXPECT_EQ(sorting->compare(text(""), text("a")), -1);
    EXPECT_EQ(sorting->compare(text("a"), text("")), 1);
    EXPECT_TRUE(sorting->equals(text(""), text("")));
    EXPECT_FALSE(sorting->equals(text("a"), text("A")));
    EXPECT_TRUE(matching->equals(text("a"), text("A")));
    sorting->set_numericComparison(true);
    EXPECT_EQ(sorting->compare(text("item9"), text("item10")), -1);

    sorting->set_ignoreSymbols(true);
    EXPECT_EQ(textOf(sorting->get_lastOperationStatus()), "unsupportedError");
    sorting->set_ignoreCase(true);
    EXPECT_EQ(textOf(sorting->get_lastOperationStatus()), "noError");
    EXPECT_NE(messageOf([&] { sorting->compare(text("a"), nullptr); }).find("string2"), std::string::npos);
    EXPECT_NE(messageOf([&] { construct(Block::ClassId::Collator, {atom("en"), vm::kNullStringAtom}); }).find("initialMode"), std::string::npos);
}

TEST_F(GlobalizationTest, AnUnofferedLocaleStillMakesAUsableFormatterWithAWarning)
{
    locale::replaceAvailableLocales({"en_US", "fr_FR"});
    auto* fallback = make<StringToolsObject>(Block::ClassId::StringTools, {atom("fr-BE")});
    EXPECT_EQ(textOf(fallback->get_lastOperationStatus()), "usingFallbackWarning");
    EXPECT_EQ(textOf(fallback->get_actualLocaleIDName()), "fr-FR");
    EXPECT_EQ(textOf(fallback->toUpperCase(text(""))), "");
    EXPECT_EQ(textOf(fallback->get_lastOperationStatus()), "noError");
    auto* unknown = make<NumberFormatterObject>(Block::ClassId::NumberFormatter, {atom("ja-JP")});
    EXPECT_EQ(textOf(unknown->get_lastOperationStatus()), "usingDefaultWarning");
    EXPECT_EQ(textOf(unknown->get_requestedLocaleIDName()), "ja-JP");

    vm::VMObject* names = static_cast<vm::VMObject*>(toplevel->playerClass(Block::ClassId::Collator));
    EXPECT_EQ(textsOf(static_cast<CollatorClass*>(names)->getAvailableLocaleIDNames()), (std::vector<std::string>{"en-US", "fr-FR"}));
    locale::releaseAvailableLocales();

    auto* tools = make<StringToolsObject>(Block::ClassId::StringTools, {atom("tr-TR")});
    EXPECT_EQ(textOf(tools->toUpperCase(text("i"))), "\xc4\xb0");
    EXPECT_NE(messageOf([&] { tools->toLowerCase(nullptr); }).find("2007"), std::string::npos);
    EXPECT_NE(messageOf([&] { construct(Block::ClassId::StringTools, {vm::kNullStringAtom}); }).find("requestedLocaleIDName"), std::string::npos);
}

TEST_F(GlobalizationTest, LocaleIdsSplitTheirNameAndOrderPreferredLocales)
{
    auto* id = make<LocaleIDObject>(Block::ClassId::LocaleID, {atom("en_US")});
    EXPECT_EQ(textOf(id->get_name()), "en-US");
    EXPECT_EQ(textOf(id->getLanguage()), "en");
    EXPECT_EQ(textOf(id->getRegion()), "US");
    EXPECT_EQ(textOf(id->getScript()), "");
    EXPECT_EQ(textOf(id->getVariant()), "");
    EXPECT_EQ(textOf(id->get_lastOperationStatus()), "noError");
    EXPECT_FALSE(id->isRightToLeft());
    EXPECT_TRUE(make<LocaleIDObject>(Block::ClassId::LocaleID, {atom("ar-EG")})->isRightToLeft());

    auto* keyed = make<LocaleIDObject>(Block::ClassId::LocaleID, {atom("de-DE@collation=phonebook")});
    const vm::Atom keys = keyed->getKeysAndValues();
    EXPECT_EQ(SystemNativesTest::textOf(toplevel->getPublicProperty(keys, text("collation"))), "phonebook");
    EXPECT_EQ(SystemNativesTest::textOf(toplevel->getPublicProperty(toplevel->playerClass(Block::ClassId::LocaleID)->toAtom(), text("DEFAULT"))),
              "i-default");
    EXPECT_NE(messageOf([&] { construct(Block::ClassId::LocaleID, {vm::kNullStringAtom}); }).find("name"), std::string::npos);

    auto* ids = static_cast<LocaleIDClass*>(toplevel->playerClass(Block::ClassId::LocaleID));
    EXPECT_EQ(textsOf(ids->determinePreferredLocales(stringVector({"fr-CA", "de"}), stringVector({"en-US", "de-DE", "fr-FR", "fr-CA"}),
                                                     text("userinterface"))),
              (std::vector<std::string>{"fr-CA", "fr-FR", "de-DE"}));
    EXPECT_TRUE(textsOf(ids->determinePreferredLocales(stringVector({"fr"}), stringVector({}), text("userinterface"))).empty());
    EXPECT_NE(messageOf([&] { ids->determinePreferredLocales(stringVector({}), nullptr, text("x")); }).find("have"), std::string::npos);
}

TEST_F(GlobalizationTest, NumberFormattersFormatAndParseThroughTheirLocale)
{
    auto* numbers = make<NumberFormatterObject>(Block::ClassId::NumberFormatter, {atom("en-US")});
    numbers->set_negativeNumberFormat(7);
    EXPECT_EQ(textOf(numbers->get_lastOperationStatus()), "invalidAttrValue");
    EXPECT_EQ(textOf(numbers->formatNumber(NAN)), "NaN");
    EXPECT_EQ(textOf(numbers->get_lastOperationStatus()), "invalidAttrValue");
    EXPECT_EQ(textOf(numbers->formatInt(-1234)), "-1,234");
    EXPECT_EQ(textOf(numbers->formatUint(4000000000u)), "4,000,000,000");
    EXPECT_EQ(textOf(numbers->get_groupingPattern()), "3;*");

    EXPECT_TRUE(std::isnan(numbers->parseNumber(text("12a"))));
    EXPECT_EQ(textOf(numbers->get_lastOperationStatus()), "parseError");
    EXPECT_EQ(numbers->parseNumber(text("1,234.5")), 1234.5);
    auto* found = static_cast<NumberParseResultObject*>(numbers->parse(text("12a")));
    EXPECT_EQ(found->get_value(), 12);
    EXPECT_EQ(found->get_startIndex(), 0);
    EXPECT_EQ(found->get_endIndex(), 2);
    auto* none = static_cast<NumberParseResultObject*>(numbers->parse(text("abc")));
    EXPECT_TRUE(std::isnan(none->get_value()));
    EXPECT_EQ(none->get_startIndex(), 2147483647);
    EXPECT_EQ(none->get_endIndex(), 2147483647);
    EXPECT_EQ(textOf(numbers->get_lastOperationStatus()), "parseError");

    EXPECT_NE(messageOf([&] { numbers->set_decimalSeparator(nullptr); }).find("value"), std::string::npos);
    EXPECT_NE(messageOf([&] { numbers->parse(nullptr); }).find("parseString"), std::string::npos);
    numbers->set_decimalSeparator(text(""));
    EXPECT_EQ(textOf(numbers->get_lastOperationStatus()), "illegalArgumentError");
    EXPECT_EQ(textOf(numbers->get_decimalSeparator()), ".");
}

TEST_F(GlobalizationTest, CurrencyFormattersKeepTheirCurrencyUnlessTheCodeIsTaken)
{
    auto* money = make<CurrencyFormatterObject>(Block::ClassId::CurrencyFormatter, {atom("en-US")});
    EXPECT_EQ(textOf(money->formatImplementation(3, true)), "$3.00");
    EXPECT_NE(textOf(money->formatImplementation(3, false)).find("USD"), std::string::npos);
    EXPECT_TRUE(money->formattingWithCurrencySymbolIsSafe(text("USD")));
    EXPECT_FALSE(money->formattingWithCurrencySymbolIsSafe(text("EUR")));

    money->setCurrency(text("euro"), text("E"));
    EXPECT_EQ(textOf(money->get_lastOperationStatus()), "illegalArgumentError");
    EXPECT_EQ(textOf(money->get_currencySymbol()), "$");
    money->setCurrency(text("EUR"), text("\xe2\x82\xac"));
    EXPECT_EQ(textOf(money->get_currencyISOCode()), "EUR");
    EXPECT_EQ(textOf(money->formatImplementation(2.5, true)), "\xe2\x82\xac" "2.50");
    EXPECT_NE(messageOf([&] { money->setCurrency(text("EUR"), nullptr); }).find("currencySymbol"), std::string::npos);

    auto* parsed = static_cast<CurrencyParseResultObject*>(money->parse(text("-\xe2\x82\xac" "1,000.25")));
    EXPECT_EQ(parsed->get_value(), -1000.25);
    EXPECT_EQ(textOf(parsed->get_currencyString()), "\xe2\x82\xac");
    auto* refused = static_cast<CurrencyParseResultObject*>(money->parse(text("(12)")));
    EXPECT_TRUE(std::isnan(refused->get_value()));
    EXPECT_EQ(textOf(refused->get_currencyString()), "");
    EXPECT_EQ(textOf(money->get_lastOperationStatus()), "parseError");
    EXPECT_NE(messageOf([&] { construct(Block::ClassId::CurrencyParseResult, {core->doubleToAtom(1), vm::kNullStringAtom}); }).find("symbol"),
              std::string::npos);
}

TEST_F(GlobalizationTest, DateTimeFormattersCheckStylesAndFormatLocalOrUniversalTime)
{
    auto* dates = make<DateTimeFormatterObject>(Block::ClassId::DateTimeFormatter, {atom("en-US")});
    EXPECT_EQ(textOf(dates->getDateStyle()), "long");
    EXPECT_EQ(textOf(dates->getTimeStyle()), "long");
    EXPECT_EQ(dates->getFirstWeekday(), 0);
    dates->setDateTimePattern(text("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(textOf(dates->getDateStyle()), "custom");
    EXPECT_EQ(textOf(dates->getTimeStyle()), "long");
    EXPECT_EQ(textOf(dates->getDateTimePattern()), "yyyy-MM-dd HH:mm");

    // 2024-03-05 06:07:08 UTC
    vm::DateObject* date = static_cast<vm::DateClass*>(toplevel->getClass(vm::kClassDate))->newDate(1709618828000.0);
    EXPECT_EQ(textOf(dates->formatImplementation(date, true)), "2024-03-05 06:07");
    char local[32];
    std::snprintf(local, sizeof local, "%04d-%02d-%02d %02d:%02d", int(date->getFullYear()), int(date->getMonth()) + 1, int(date->getDate()),
                  int(date->getHours()), int(date->getMinutes()));
    EXPECT_EQ(textOf(dates->formatImplementation(date, false)), local);

    dates->setDateTimeStyles(text("custom"), text("short"));
    EXPECT_EQ(textOf(dates->get_lastOperationStatus()), "illegalArgumentError");
    EXPECT_EQ(textOf(dates->getDateStyle()), "custom");
    dates->setDateTimeStyles(text("none"), text("none"));
    EXPECT_EQ(textOf(dates->get_lastOperationStatus()), "noError");
    EXPECT_EQ(textOf(dates->formatImplementation(date, true)), "");

    EXPECT_EQ(textsOf(dates->getMonthNames(text("shortAbbreviation"), text("format"))),
              textsOf(dates->getMonthNames(text("longAbbreviation"), text("standalone"))));
    EXPECT_EQ(textsOf(dates->getWeekdayNames(text("full"), text("standalone")))[6], "Saturday");
    EXPECT_NE(messageOf([&] { dates->getWeekdayNames(text("full"), text("other")); }).find("invalid style or context"), std::string::npos);
    EXPECT_NE(messageOf([&] { dates->getMonthNames(nullptr, text("format")); }).find("nameStyle"), std::string::npos);

    EXPECT_NE(messageOf([&] { construct(Block::ClassId::DateTimeFormatter, {atom("en"), atom("full")}); }).find("DateTimeFormatterStyle"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_NE(messageOf([&] { construct(Block::ClassId::DateTimeFormatter, {atom("en"), atom("custom")}); }).find("Constructor Failed"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::DateTimeFormatter, {atom("en"), atom("none"), atom("none")}); }), "");
}

} // namespace
} // namespace api::testing
