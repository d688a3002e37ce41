#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/accessibility/AccessibilityClass.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class AccessibilityTest : public SystemNativesTest {
protected:
    // The newest API, whose selection getters code outside every movie sees.
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }

    vm::Atom read(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom callMember(vm::Atom receiver, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {receiver};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(read(receiver, name), int32_t(arguments.size()), argv.data());
    }
};

TEST_F(AccessibilityTest, DescriptionsStartEmptyAndAProviderMustAnswerRoleAndState)
{
    const vm::Atom properties = construct(Block::ClassId::AccessibilityProperties, {});
    for (const char* name : {"name", "description", "shortcut"})
        EXPECT_EQ(textOf(read(properties, name)), "") << name;
    for (const char* name : {"silent", "forceSimple", "noAutoLabeling"})
        EXPECT_EQ(read(properties, name), vm::kFalseAtom) << name;

    const vm::Atom provider = construct(Block::ClassId::AccessibilityImplementation, {});
    EXPECT_EQ(read(provider, "stub"), vm::kFalseAtom);
    const vm::Atom child = vm::integerAtom(0);
    EXPECT_NE(errorOf([&] { callMember(provider, "get_accState", {child}); }).find("Error #2144"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassError));
    EXPECT_NE(errorOf([&] { callMember(provider, "get_accRole", {child}); }).find("Error #2143"), std::string::npos);
    EXPECT_TRUE(vm::atomIsNull(callMember(provider, "get_accName", {child})));
    EXPECT_EQ(core->atomToNumber(callMember(provider, "get_accFocus", {})), 0);
    for (const char* name : {"get_selectionAnchorIndex", "get_selectionActiveIndex"}) {
        vm::Atom answer = 0;
        outsideMovieCode([&] { answer = callMember(provider, name, {}); });
        EXPECT_EQ(answer, vm::kUndefinedAtom) << name;
        // Movie code reaches level 49 at most, below the getters' API number.
        EXPECT_NE(errorOf([&] { read(provider, name); }).find("Error #1069"), std::string::npos) << name;
    }
}

TEST_F(AccessibilityTest, NothingListensOnThisPlatform)
{
    auto* accessibility = static_cast<AccessibilityClass*>(toplevel->playerClass(Block::ClassId::Accessibility));
    EXPECT_EQ(read(accessibility->toAtom(), "active"), vm::kFalseAtom);
    EXPECT_NE(errorOf([&] { accessibility->sendEvent(nullptr, 0, 0, false); }).find("Error #2014"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
}

} // namespace
} // namespace api::testing
