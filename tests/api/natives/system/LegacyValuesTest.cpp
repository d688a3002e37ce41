#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/system/PlayOptions.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/LegacyCycleTable.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SymbolClassTable.h"

#include "display/SCharacter.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class LegacyValuesTest : public SystemNativesTest {
protected:
    std::string legacyText(legacy::ScriptAtom value) { return legacy::StringRep16::toUtf8(context.toText(value)); }
    legacy::ScriptAtom member(legacy::ScriptAtom object, const char* name)
    {
        return legacy::LegacyContext::asObject(object)->getMember(context.internUtf8Name(name));
    }

    legacy::LegacyContext context {10};
};

TEST_F(LegacyValuesTest, PlayOptionsCopyPublicVariablesAndKeepCycles)
{
    EXPECT_EQ(PlayOptions::toLegacyObject(toplevel, vm::kNullObjectAtom, context), legacy::ScriptAtom::null());
    EXPECT_EQ(PlayOptions::toLegacyObject(toplevel, core->intToAtom(5), context), legacy::ScriptAtom::undefined());

    const vm::Atom options = construct(Block::ClassId::NetStreamPlayOptions, {});
    toplevel->setPublicProperty(options, text("streamName"), text("clip.flv")->toAtom());
    toplevel->setPublicProperty(options, text("start"), core->doubleToAtom(30.5));
    const legacy::ScriptAtom copied = PlayOptions::toLegacyObject(toplevel, options, context);
    EXPECT_EQ(legacyText(member(copied, "streamName")), "clip.flv");
    EXPECT_EQ(legacyText(member(copied, "start")), "30.5");
    EXPECT_EQ(member(copied, "oldStreamName"), legacy::ScriptAtom::null());

    vm::VMObject* plain = newObject("plain");
    toplevel->setPublicProperty(plain->toAtom(), text("self"), plain->toAtom());
    toplevel->setPublicProperty(plain->toAtom(), text("count"), core->intToAtom(3));
    const legacy::ScriptAtom selfish = PlayOptions::toLegacyObject(toplevel, plain->toAtom(), context);
    EXPECT_EQ(member(selfish, "self"), selfish);
    EXPECT_EQ(legacyText(member(selfish, "count")), "3");
}

TEST_F(LegacyValuesTest, ValuesCrossBothWays)
{
    player::LegacyCycleTable cycles;
    EXPECT_EQ(toplevel->scriptToLegacyValue(vm::kUndefinedAtom, &cycles, context), legacy::ScriptAtom::undefined());
    EXPECT_EQ(toplevel->scriptToLegacyValue(vm::kTrueAtom, &cycles, context), legacy::ScriptAtom::makeBool(true));
    EXPECT_EQ(legacyText(toplevel->scriptToLegacyValue(text("abc")->toAtom(), nullptr, context)), "abc");
    // Without a table objects do not travel by value.
    EXPECT_EQ(toplevel->scriptToLegacyValue(newObject("o")->toAtom(), nullptr, context), legacy::ScriptAtom::undefined());

    legacy::ScriptObject* list = context.newArray();
    list->push(context.makeNumber(1.5));
    list->push(context.makeString(u"two"));
    legacy::ScriptObject* record = context.newObject();
    record->setMember(context.internUtf8Name("list"), legacy::LegacyContext::objectAtom(list));
    record->setMember(context.internUtf8Name("flag"), legacy::ScriptAtom::makeBool(false));
    const vm::Atom back = toplevel->legacyToScriptValue(legacy::LegacyContext::objectAtom(record));
    const vm::Atom listBack = toplevel->getPublicProperty(back, text("list"));
    EXPECT_TRUE(toplevel->atomIsType(listBack, toplevel->getClass(vm::kClassArray)->instanceTraits()));
    EXPECT_EQ(textOf(listBack), "1.5,two");
    EXPECT_EQ(toplevel->getPublicProperty(back, text("flag")), vm::kFalseAtom);
}

TEST_F(LegacyValuesTest, DatesKeepTheirClippedTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double legacyTime;
        double scriptTime;
    } cases[] = {{std::numeric_limits<double>::infinity(), nan}, {9e15, nan}, {1500.7, 1500}, {-0.5, 0}};
    vm::ClassClosure* dateClass = toplevel->getClass(vm::kClassDate);
    for (const auto& c : cases) {
        legacy::ScriptObject* date = context.newObject(legacy::ScriptObject::kDate);
        date->makeAuxiliaryPrivate().nativeData = context.newDouble(c.legacyTime);
        const vm::Atom back = toplevel->legacyToScriptValue(legacy::LegacyContext::objectAtom(date));
        ASSERT_TRUE(toplevel->atomIsType(back, dateClass->instanceTraits())) << c.legacyTime;
        const double time = core->atomToNumber(back);
        if (std::isnan(c.scriptTime))
            EXPECT_TRUE(std::isnan(time)) << c.legacyTime;
        else
            EXPECT_EQ(time, c.scriptTime) << c.legacyTime;
        EXPECT_FALSE(std::signbit(time)) << c.legacyTime;
    }
}

TEST_F(LegacyValuesTest, ClassesFindTheirSymbolsThroughTheirBases)
{
    display::SCharacter font {&movie, 7, display::SCharacter::Font};
    vm::ClassClosure* displayObject = toplevel->playerClass(Block::ClassId::DisplayObject);
    toplevel->linkSymbolClass(&movie, &font, displayObject);
    EXPECT_TRUE(font.flags & display::SCharacter::hasLinkedClass);
    vm::Traits* stage = toplevel->playerClassTraits(Block::ClassId::Stage);

    EXPECT_EQ(toplevel->findSymbolForClass(stage, -1), &font);
    EXPECT_EQ(toplevel->findClassForSymbol(&font), displayObject);
    EXPECT_FALSE(player->fatalError);
    EXPECT_NE(errorOf([&] { toplevel->findSymbolForClass(stage, display::SCharacter::Sprite); }).find("2136"),
              std::string::npos);
    EXPECT_TRUE(toplevel->atomIsType(lastThrown, toplevel->playerClassTraits(Block::ClassId::InvalidSWFError)));
    EXPECT_TRUE(player->fatalError);

    toplevel->symbolClassTable(&movie, false)->unlinkSymbol(&font);
    EXPECT_FALSE(font.flags & display::SCharacter::hasLinkedClass);
    EXPECT_EQ(toplevel->findSymbolForClass(stage, -1), nullptr);
    toplevel->removeMovie(&movie);
    EXPECT_EQ(toplevel->symbolClassTable(&movie, false), nullptr);
}

} // namespace
} // namespace api::testing
