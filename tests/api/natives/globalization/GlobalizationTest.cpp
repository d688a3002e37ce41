#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/globalization/CurrencyParseResultObject.h"
#include "api/natives/globalization/NumberParseResultObject.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

} // namespace
} // namespace api::testing
