#include "gc/GCHeap.h"
#include "player/core/PlayerHostContext.h"
#include "player/core/ProcessPlayerList.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>

namespace player {
namespace {

CorePlayer* makeDeletablePlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* parent)
{
    auto* player = new testing::TestPlayer(globals, collector, parent);
    player->deleteOnDestroy = true;
    return player;
}

class PlayerHostContextTest : public platform::host::testing::HeapHostTest
{
protected:
    void TearDown() override
    {
        PlayerHostContext::destroyInstance();
        HeapHostTest::TearDown();
    }

    PlayerHostContext::Setup setup()
    {
        PlayerHostContext::Setup setup;
        setup.playerFactory = &makeDeletablePlayer;
        setup.configFiles = &files;
        return setup;
    }

    TestFileManager files;
};

TEST_F(PlayerHostContextTest, MadeOnceWithItsPlayerAndEndedWithTheHeap)
{
    PlayerHostContext* context = PlayerHostContext::instance(setup());
    ASSERT_NE(context->player(), nullptr);
    EXPECT_TRUE(context->player()->constructed());
    EXPECT_EQ(context->player()->rootPlayer, context->player());
    EXPECT_EQ(PlayerHostContext::instance(PlayerHostContext::Setup()), context);
    EXPECT_EQ(context->globals()->startCount(), 1);

    context->stopPlayer();
    EXPECT_EQ(context->globals()->playerList->count(), 0);
    PlayerHostContext::destroyInstance();
    EXPECT_EQ(PlayerHostContext::existingInstance(), nullptr);
    EXPECT_EQ(gc::GCHeap::instance(), nullptr) << "the process owned the heap";
    EXPECT_FALSE(files.logFileExists("leaks.txt")) << "EnableLeakFile is off";
}

TEST_F(PlayerHostContextTest, LeakFileIsWrittenWhenTheConfigurationAsks)
{
    files.writeAppFile("ov.cfg", "EnableLeakFile=1\n");
    PlayerHostContext::Setup debugging = setup();
    debugging.debuggerMode = true;
    PlayerHostContext::instance(debugging);
    PlayerHostContext::destroyInstance();
    EXPECT_TRUE(files.logFileExists("leaks.txt"));
}

} // namespace
} // namespace player
