#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/external/ExternalInterfaceClass.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace api::testing
