#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Member = player::CapabilityMember;

Member boolean(bool value)
{
    Member member;
    member.kind = Member::kBoolean;
    member.boolean = value;
    return member;
}

Member string(const char* value)
{
    Member member;
    member.kind = Member::kString;
    member.text = value;
    return member;
}

Member number(double value)
{
    Member member;
    member.kind = Member::kNumber;
    member.number = value;
    return member;
}

class CapabilitiesTest : public SystemNativesTest {
protected:
    vm::Atom read(const char* name)
    {
        vm::ClassClosure* capabilities = toplevel->playerClass(Block::ClassId::Capabilities);
        return toplevel->getPublicProperty(capabilities->toAtom(), text(name));
    }
};

TEST_F(CapabilitiesTest, GettersConvertOnlyValuesOfTheirKind)
{
    services.capabilities = {{"hasAudio", boolean(true)},        {"hasMP3", string("true")},
                             {"hasTLS", number(1)},              {"os", string("iPhone OS 8.1 iPhone7,2")},
                             {"version", boolean(true)},         {"screenDPI", number(326)},
                             {"pixelAspectRatio", string("1")},  {"hasPrinting", boolean(true)}};
    EXPECT_NE(errorOf([&] { read("hasAudio"); }).find("2000"), std::string::npos);
    enterMovieCode();
    EXPECT_EQ(read("hasAudio"), vm::kTrueAtom);
    EXPECT_EQ(read("hasMP3"), vm::kFalseAtom);
    EXPECT_EQ(read("hasTLS"), vm::kFalseAtom);
    EXPECT_EQ(read("hasIME"), vm::kFalseAtom);
    EXPECT_EQ(read("hasPrinting"), vm::kTrueAtom);
    EXPECT_EQ(textOf(read("os")), "iPhone OS 8.1 iPhone7,2");
    EXPECT_TRUE(vm::atomIsNull(read("version")));
    EXPECT_TRUE(vm::atomIsNull(read("language")));
    EXPECT_EQ(core->atomToNumber(read("screenDPI")), 326);
    EXPECT_EQ(core->atomToNumber(read("pixelAspectRatio")), 0);
    EXPECT_EQ(core->atomToNumber(read("_internal")), 0);
    // The test player has no touch screen of its own.
    EXPECT_EQ(textOf(read("touchscreenType")), "none");
    vm::ClassClosure* capabilities = toplevel->playerClass(Block::ClassId::Capabilities);
    vm::Atom argv[2] = {capabilities->toAtom(), text("AC3")->toAtom()};
    EXPECT_EQ(toplevel->callValue(read("hasMultiChannelAudio"), 1, argv), vm::kFalseAtom);
}

TEST_F(CapabilitiesTest, LanguagesSkipWhatIsNoStringWithoutLeavingHoles)
{
    enterMovieCode();
    EXPECT_TRUE(vm::atomIsNull(read("languages")));
    Member languages;
    languages.kind = Member::kArray;
    languages.elements = {string("zh-Hant-HK"), number(3), string("en")};
    services.capabilities["languages"] = languages;
    const vm::Atom array = read("languages");
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(array, text("length"))), 2);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(array, text("1"))), "en");
}

TEST_F(CapabilitiesTest, TheClassCannotBeInstantiated)
{
    enterMovieCode();
    const std::string refused = errorOf([&] { construct(Block::ClassId::Capabilities, {}); });
    EXPECT_NE(refused.find("2012"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
}

} // namespace
} // namespace api::testing
