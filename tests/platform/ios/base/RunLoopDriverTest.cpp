#include "platform/host/foundation/Thread.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/Recorder.h"
#include "platform/ios/base/PlayerTimerTarget.h"
#include "platform/ios/base/RunLoopDriver.h"

#include <atomic>
#include <memory>
#include <unistd.h>

namespace platform {
namespace {

using RunLoopDriverTest = host::testing::HostTest;

// The player's timer glue as the driver sees it: records each play step.
class RecordingPlayer final : public PlayerTimerTarget
{
public:
    bool timerDrivenPlayEnabled() const override { return enabled; }
    void doPlay() override { calls.record("doPlay", {std::to_string(host::Clock::current().monotonicNanoseconds() / 1000000)}); }

    std::atomic<bool> enabled{true};
    host::testing::Recorder calls;
};

TEST_F(RunLoopDriverTest, StopBeforeRunReturnsPromptly)
{
    RunLoopDriver driver;
    RecordingPlayer player;
    driver.setTarget(&player);
    driver.stop();
    EXPECT_TRUE(driver.run());
    EXPECT_EQ(nowMs(), 0u);
    EXPECT_TRUE(player.calls.calls().empty());
}

TEST_F(RunLoopDriverTest, PlaysEveryQuarterSecondOnlyWithATargetThatEnablesIt)
{
    RecordingPlayer player;
    auto driver = std::make_unique<RunLoopDriver>();
    std::atomic<bool> returned{false};
    ASSERT_TRUE(ns::Thread::detach([&] {
        driver->run();
        returned = true;
    }));
    // Without a target the timer fires without effect.
    advanceMs(300);
    usleep(20000);
    driver->setTarget(&player);
    player.enabled = false;
    advanceMs(250);
    usleep(20000);
    EXPECT_TRUE(player.calls.calls().empty());
    player.enabled = true;
    while (player.calls.calls().empty()) {
        advanceMs(250);
        usleep(5000);
    }
    // Destroying the running driver stops its loop and waits until its run has left.
    driver.reset();
    while (!returned)
        usleep(100);
}

} // namespace
} // namespace platform
