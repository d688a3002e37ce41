#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/external/ExternalInterfaceClass.h"

#include "PlayerApiFixtureBlock.h"

#include "legacy/ExternalInterfaceRegistry.h"
#include "legacy/LegacyContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/PlayerQvmCore.h"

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

    ExternalInterfaceClass* external()
    {
        return static_cast<ExternalInterfaceClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ExternalInterface));
    }
    player::LegacyRuntime& legacyRuntime() { return core->player().movieContent().legacyRuntime(); }
    legacy::ExternalInterfaceRegistry& registry() { return legacyRuntime().externalInterface(); }
    // Registers a first-generation callback of the name, as content of the context would.
    bool addLegacy(const char* name, player::LegacySecurityContext& context)
    {
        player::LegacyRuntime& runtime = legacyRuntime();
        return registry().add(std::make_unique<legacy::LegacyExternalCallback>(runtime.context(), name, &context,
                                                                               runtime.context().newObject(), nullptr),
                              nullptr);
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
    ASSERT_NE(registry().find("ping"), nullptr);
    EXPECT_EQ(registry().retiredCount(), 1u);
    legacyRuntime().endFrame();
    EXPECT_EQ(registry().retiredCount(), 0u) << "a replaced callback is freed at the end of the frame";
}

TEST_F(ExternalTest, BothGenerationsShareOnePlayersCallbacksAndTheirReplacementRule)
{
    // A container's call reaches the script function with the request and no script arguments.
    std::vector<std::string> calls;
    vm::VMObject* function = answeringFunction([&](int32_t argc, vm::Atom* argv) {
        calls.push_back(textOf(argv[1]) + " " + (argc > 1 ? textOf(argv[2]) : std::string()));
        return core->intToAtom(42);
    });
    external()->_addCallback(text("score"), function, false);
    ASSERT_NE(registry().find("score"), nullptr);
    EXPECT_TRUE(registry().find("score")->isScriptVmCallback());
    EXPECT_EQ(registry().find("score")->invoke("<request/>"), "42");
    EXPECT_EQ(calls, std::vector<std::string>{"<request/> null"});

    player::LegacySecurityContext domain1;
    domain1.domain = 1;
    player::LegacySecurityContext domain1Again = domain1;
    player::LegacySecurityContext trusted;
    trusted.domain = 2;
    trusted.trusted = true;
    EXPECT_TRUE(addLegacy("level", domain1));
    EXPECT_TRUE(addLegacy("level", domain1Again)) << "first-generation content of one domain";
    EXPECT_FALSE(addLegacy("score", domain1)) << "no domain spans the generations";
    EXPECT_EQ(registry().find("score")->url(), services.contentUrl);

    services.privileged = false;
    services.contentUrl = "app:/other.swf";
    EXPECT_NE(errorOf([&] { external()->_addCallback(text("level"), function, false); }).find("Error #2059"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_FALSE(registry().find("level")->isScriptVmCallback()) << "the refused record left nothing behind";

    services.privileged = true;
    external()->_addCallback(text("level"), function, false);
    EXPECT_TRUE(registry().find("level")->isScriptVmCallback());
    EXPECT_TRUE(addLegacy("level", trusted)) << "trusted content reaches everything";
    EXPECT_EQ(registry().retiredCount(), 3u);

    // The script core going takes its callbacks along; the first generation's stay.
    legacyRuntime().forgetScriptVmCallbacks();
    EXPECT_EQ(registry().find("score"), nullptr);
    EXPECT_FALSE(registry().find("level")->isScriptVmCallback());
    EXPECT_EQ(registry().retiredCount(), 2u);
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
