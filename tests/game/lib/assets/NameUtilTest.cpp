// The asset framework's naming: unique names from class names and a shared counter, and class
// names without their package.
#include "tests/game/GameScriptFixture.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <string>

namespace game::testing {
namespace {

class NameUtilTest : public GameScriptTest {
protected:
    vm::Atom names() { return definition("kv.utils.NameUtil"); }
    vm::Atom instanceOf(const char* type)
    {
        vm::Atom made = vm::kUndefinedAtom;
        EXPECT_EQ(errorOf([&] { made = construct(definition(type)); }), "");
        return made;
    }
    vm::Atom construct(vm::Atom type)
    {
        vm::Atom argv[1] = {type};
        return static_cast<vm::ClassClosure*>(vm::atomPointer(type))->construct(0, argv);
    }
};

TEST_F(NameUtilTest, UniqueNamesCountAcrossClassesAndSetADigitApart)
{
    EXPECT_TRUE(vm::atomIsNull(callMember(names(), "createUniqueName", {vm::kNullObjectAtom})));
    EXPECT_TRUE(vm::atomIsNull(callMember(names(), "createUniqueName", {text("")->toAtom()})));
    EXPECT_EQ(textOf(callMember(names(), "createUniqueName", {instanceOf("com.hvx.manifest.ManifestUtil_IOS")})), "ManifestUtil_IOS0");
    EXPECT_EQ(textOf(callMember(names(), "createUniqueName", {instanceOf("b2")})), "b2_1");
    EXPECT_EQ(textOf(callMember(names(), "createUniqueName", {instanceOf("com.hvx.ads.AdIosUtil")})), "AdIosUtil2");
}

TEST_F(NameUtilTest, UnqualifiedClassNamesDropThePackage)
{
    const struct
    {
        const char* given;
        const char* expected;
    } cases[] = {{"a.b::C", "C"}, {"Plain", "Plain"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(textOf(callMember(names(), "getUnqualifiedClassName", {text(c.given)->toAtom()})), c.expected) << c.given;
    EXPECT_EQ(textOf(callMember(names(), "getUnqualifiedClassName", {instanceOf("com.hvx.ads.AdIosUtil")})), "AdIosUtil");
}

} // namespace
} // namespace game::testing
