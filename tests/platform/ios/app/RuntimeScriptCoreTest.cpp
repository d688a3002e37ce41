// The application runtime's player runs scripts as the runner's does: it gets a collector and the
// script core factory the application installs, and makes its script core on first need.

#include "platform/ios/app/PlayerScriptCore.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

class RuntimeScriptCoreTest : public testing::ShellTest
{
protected:
    void TearDown() override
    {
        TarnyxRuntime::destroyInstance();
        TarnyxRuntime::setScriptCoreMaker(nullptr);
        ShellTest::TearDown();
    }

    TarnyxRuntime& start()
    {
        TarnyxRuntime& runtime = TarnyxRuntime::instance();
        EXPECT_TRUE(runtime.start(bundlePath, bundlePath, false, "", services));
        return runtime;
    }

    // The player's script core, made on first need inside the player's entry.
    player::PlayerQvmCore* scriptCoreOf(CTPlayer& player)
    {
        CTPlayer::runEntry(&player, [&] { player.movieContent().ensureVmCore(); });
        return player.qvmCore();
    }

    RecordingRuntimeServices services;
};

TEST_F(RuntimeScriptCoreTest, ThePlayerGetsACollectorAndTheInstalledScriptCoreFactory)
{
    std::vector<std::string> traces;
    TarnyxRuntime::setScriptCoreMaker([&traces](player::CorePlayer& player) {
        auto scripts = std::make_unique<PlayerScriptCore>(player);
        scripts->setTraceSink([&traces](const std::string& line) { traces.push_back(line); });
        return scripts;
    });
    TarnyxRuntime& runtime = start();
    CTPlayer* player = runtime.player();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(runtime.collector(), nullptr);
    EXPECT_EQ(player->collector(), runtime.collector());
    ASSERT_NE(runtime.scriptCores(), nullptr);
    EXPECT_EQ(player->scriptCoreFactory, runtime.scriptCores());

    player::PlayerQvmCore* core = scriptCoreOf(*player);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(scriptCoreOf(*player), core) << "one core per player";
    // The core's console reaches the application's trace sink.
    CTPlayer::runEntry(player, [&] { core->console.writeCString("hello\n"); });
    EXPECT_EQ(traces, std::vector<std::string> {"hello"});
}

TEST_F(RuntimeScriptCoreTest, WithoutAnInstalledFactoryThePlayerRunsNoScript)
{
    TarnyxRuntime& runtime = start();
    ASSERT_NE(runtime.player(), nullptr);
    EXPECT_NE(runtime.player()->collector(), nullptr);
    EXPECT_EQ(runtime.player()->scriptCoreFactory, nullptr);
    EXPECT_EQ(scriptCoreOf(*runtime.player()), nullptr);
}

} // namespace
} // namespace platform
