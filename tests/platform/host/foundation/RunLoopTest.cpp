#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/Pipe.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Thread.h"
#include "platform/host/foundation/Timer.h"
#include "platform/host/quartz/DisplayLink.h"
#include "platform/host/testing/HostTest.h"

#include <atomic>
#include <unistd.h>

namespace platform::ns {
namespace {

using host::testing::HostTest;
using RunLoopTest = HostTest;

constexpr uint64_t kMs = 1000000;

TEST_F(RunLoopTest, EqualDeadlinesFireInCreationOrderEachAtItsDeadline)
{
    std::vector<std::pair<int, uint64_t>> fired;
    auto timer = [&](double seconds, int name) {
        return Timer::scheduled(seconds, false, [&, name](Timer&) { fired.emplace_back(name, clock().monotonicNanoseconds()); });
    };
    auto late = timer(0.2, 3);
    auto first = timer(0.1, 1);
    auto second = timer(0.1, 2);
    advanceMs(250);
    std::vector<std::pair<int, uint64_t>> expected{{1, 100 * kMs}, {2, 100 * kMs}, {3, 200 * kMs}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(RunLoop::current().timerCount(), 0u);
}

TEST_F(RunLoopTest, ALateRepeatingTimerFiresOnceAndStaysOnItsGrid)
{
    std::vector<uint64_t> fired;
    auto timer = Timer::scheduled(0.1, true, [&](Timer&) { fired.push_back(nowMs()); });
    // The loop is busy in a callout for 350 ms: the step cannot fire the timer meanwhile.
    RunLoop::current().perform([&] { clock().sleepFor(350 * kMs); });
    EXPECT_EQ(RunLoop::current().runMode(RunLoop::kDefaultMode, 0, true), RunLoop::RunResult::handledSource);
    EXPECT_EQ(fired, std::vector<uint64_t>{});
    RunLoop::current().runMode(RunLoop::kDefaultMode, 0);
    EXPECT_EQ(fired, std::vector<uint64_t>{350});
    EXPECT_EQ(timer->fireDate(), 400 * kMs);
    advanceMs(60);
    EXPECT_EQ(fired, (std::vector<uint64_t>{350, 400}));
    timer->invalidate();
}

TEST_F(RunLoopTest, InvalidateInsideTheCallbackAndModes)
{
    int count = 0;
    auto timer = Timer::scheduled(0.01, true, [&](Timer& self) {
        if (++count == 3)
            self.invalidate();
    });
    advanceMs(100);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(timer->isValid());

    // A timer of a private mode fires only while that mode runs.
    int privateFires = 0;
    auto modal = Timer::create(0.01, false, [&](Timer&) { ++privateFires; });
    RunLoop::current().addTimer(modal, "SynchronousLoadMode");
    advanceMs(20);
    EXPECT_EQ(privateFires, 0);
    EXPECT_EQ(RunLoop::current().runMode(RunLoop::kDefaultMode, 1), RunLoop::RunResult::finished);
    EXPECT_EQ(RunLoop::current().runMode("SynchronousLoadMode", 1), RunLoop::RunResult::finished);
    EXPECT_EQ(privateFires, 1);
}

TEST_F(RunLoopTest, AWorkersWaitingPerformReturnsOnceTheMainLoopRanIt)
{
    std::atomic<int> stage{0};
    ASSERT_TRUE(Thread::detach([&] {
        performOnMainThread([&] { stage = RunLoop::isMainThread() ? 1 : -1; }, true);
        stage = stage * 10;
    }));
    while (RunLoop::main().pendingPerforms() == 0)
        usleep(100);
    EXPECT_EQ(stage.load(), 0);
    RunLoop::main().runMode(RunLoop::kDefaultMode, 0, true);
    while (stage.load() != 10)
        usleep(100);
}

TEST_F(RunLoopTest, StopEndsTheInnermostRunAndNestedRunsWork)
{
    RunLoop& loop = RunLoop::current();
    std::vector<std::string> log;
    auto keepAlive = Timer::scheduled(1000, false, [](Timer&) {});
    loop.addEntryObserver([&] { log.push_back("enter"); }, {RunLoop::kCommonModes}, true);
    loop.perform([&] {
        loop.perform([&] {
            log.push_back("inner");
            loop.stop();
        });
        EXPECT_EQ(loop.runMode(RunLoop::kDefaultMode, RunLoop::kForever), RunLoop::RunResult::stopped);
        log.push_back("outer");
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "enter", "inner", "outer"}));
    keepAlive->invalidate();
}

TEST_F(RunLoopTest, DisplayLinkAtIntervalTwoFiresEverySecondGridPoint)
{
    std::vector<uint64_t> fired;
    advanceMs(5);
    ca::DisplayLink link([&](ca::DisplayLink& self) { fired.push_back(uint64_t(self.timestamp() * 1e9 + 0.5)); });
    link.setFrameInterval(2);
    link.addToRunLoop(RunLoop::current(), RunLoop::kCommonModes);
    advanceMs(150);
    const uint64_t tick = ca::DisplayLink::kRefreshNanoseconds;
    EXPECT_EQ(fired, (std::vector<uint64_t>{2 * tick, 4 * tick, 6 * tick, 8 * tick}));
    // Paused, it calls nothing; resumed, it fires on the same grid.
    link.setPaused(true);
    advanceMs(100);
    EXPECT_EQ(fired.size(), 4u);
    link.setPaused(false);
    advanceMs(40);
    EXPECT_EQ(fired.back(), 16 * tick);
    link.invalidate();
}

TEST_F(RunLoopTest, NotificationsArriveSynchronouslyAndPipesCarryBytes)
{
    NotificationCenter center;
    int sender = 0;
    std::vector<std::string> seen;
    uint64_t any = center.addObserver("", nullptr, [&](const Notification& n) { seen.push_back("any:" + n.name); });
    uint64_t mine = center.addObserver("Ping", &sender, [&](const Notification& n) {
        seen.push_back("mine:" + n.userInfo.at("k"));
        center.removeObserver(any);
    });
    center.post(Notification{"Ping", &sender, {{"k", "v"}}});
    center.post(Notification{"Ping", nullptr, {}});
    EXPECT_EQ(seen, (std::vector<std::string>{"any:Ping", "mine:v"}));
    center.removeObserver(mine);
    EXPECT_EQ(center.observerCount(), 0u);

    Pipe pipe;
    ASSERT_TRUE(pipe.valid());
    ASSERT_EQ(write(pipe.fileHandleForWriting(), "ab", 2), 2);
    pipe.closeWriting();
    char bytes[4];
    EXPECT_EQ(read(pipe.fileHandleForReading(), bytes, 4), 2);
    EXPECT_EQ(read(pipe.fileHandleForReading(), bytes, 4), 0);
}

} // namespace
} // namespace platform::ns
