#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/external/ExternalInterfaceClass.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace api::testing {
namespace {

class ExternalTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    std::string send(const char* command, const char* args)
    {
        return errorOf([&] {
            call("skellan.system.zqcommand", {command ? text(command)->toAtom() : vm::kNullStringAtom,
                                              args ? text(args)->toAtom() : vm::kNullStringAtom});
        });
    }
};

TEST_F(ExternalTest, FiveCommandsNeedNoHostAccessAndOthersDo)
{
    services.scriptAccess = false;
    EXPECT_EQ(send("quit", nullptr), "");
    ASSERT_EQ(services.queued.size(), 1u);
    EXPECT_EQ(services.queued[0].url, "ZQCommand:quit");
    EXPECT_EQ(services.queued[0].window, "");
    EXPECT_TRUE(services.queued[0].privileged);

    const std::string refused = send("Quit", nullptr);
    EXPECT_NE(refused.find("SecurityError: Error #2149"), std::string::npos) << refused;
    EXPECT_EQ(services.queued.size(), 1u);

    services.scriptAccess = true;
    EXPECT_EQ(send("Quit", "now"), "");
    ASSERT_EQ(services.queued.size(), 2u);
    EXPECT_EQ(services.queued[1].url, "ZQCommand:Quit");
    EXPECT_EQ(services.queued[1].window, "now");
    EXPECT_NE(send(nullptr, "x").find("2007"), std::string::npos);
}

TEST_F(ExternalTest, TheExternalInterfaceHasNoHostButKeepsItsChecks)
{
    auto* external = static_cast<ExternalInterfaceClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ExternalInterface));
    EXPECT_EQ(toplevel->getPublicProperty(external->toAtom(), text("available")), vm::kFalseAtom);
    EXPECT_TRUE(vm::atomIsNull(toplevel->getPublicProperty(external->toAtom(), text("objectID"))));
    EXPECT_EQ(external->_evalJS(text("alert(1)")), nullptr);
    EXPECT_NE(errorOf([&] { external->_evalJS(nullptr); }).find("2007"), std::string::npos);
    services.scriptAccess = false;
    EXPECT_NE(errorOf([&] { external->_evalJS(text("alert(1)")); }).find("SecurityError: Error #2060"), std::string::npos);
    EXPECT_NE(errorOf([&] { external->_initJS(); }).find("2060"), std::string::npos);

    EXPECT_EQ(textOf(external->_quotedStringFromString(text("a\"b"))->toAtom()), "\"a\\\"b\"");
    external->_addCallback(text("ping"), nullptr, true);
    external->_addCallback(text("ping"), nullptr, true);
    EXPECT_EQ(external->callbackCount(), 1u);
}

TEST_F(ExternalTest, PropertyNamesAreReadableTraitsThenDynamicValuesButNoFunctions)
{
    auto* external = static_cast<ExternalInterfaceClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ExternalInterface));
    auto namesOf = [&](vm::Atom object) {
        auto* array = static_cast<vm::ArrayObject*>(external->_getPropNames(object));
        std::vector<std::string> names;
        for (uint32_t i = 0; i < array->getLength(); ++i)
            names.push_back(textOf(array->getUintProperty(i)));
        return names;
    };
    // A sealed class: its variables and its getter, none of its methods.
    std::vector<std::string> point = namesOf(construct(PlayerApiFixtureBlock::ClassId::Point, {}));
    std::sort(point.begin(), point.end());
    EXPECT_EQ(point, std::vector<std::string>({"length", "x", "y"}));

    vm::ClassClosure* objectClass = toplevel->getClass(vm::kClassObject);
    vm::Atom receiver = objectClass->toAtom();
    const vm::Atom plain = objectClass->construct(0, &receiver);
    toplevel->setPublicProperty(plain, text("count"), core->intToAtom(3));
    toplevel->setPublicProperty(plain, text("run"), toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils.getTimer")));
    EXPECT_EQ(namesOf(plain), std::vector<std::string>({"count"}));
    EXPECT_TRUE(namesOf(vm::kNullObjectAtom).empty());
}

} // namespace
} // namespace api::testing
