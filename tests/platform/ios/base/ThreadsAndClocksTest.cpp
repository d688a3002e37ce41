#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "tests/platform/HeapHostTest.h"
#include "platform/ios/base/CTDoActionsManager.h"
#include "platform/ios/base/Condition.h"
#include "platform/ios/base/PlatformClock.h"
#include "platform/ios/base/PlatformEvent.h"
#include "platform/ios/base/TSafeThread.h"
#include "platform/ios/base/ThreadList.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace platform {
namespace {

constexpr uint64_t kMs = 1000000;

class ThreadsTest : public host::testing::HeapHostTest {};

struct Body
{
    TSafeThread* thread;
    std::atomic<int> starts{0};
    std::atomic<bool> release{false};

    static void run(void* argument)
    {
        auto* body = static_cast<Body*>(argument);
        ++body->starts;
        while (!body->release && !body->thread->isStopRequested())
            usleep(200);
        while (!body->release)
            usleep(200);
    }
};

TEST_F(ThreadsTest, StopOnANeverStartedThreadIsTrueAtOnce)
{
    TSafeThread thread(98);
    uint64_t before = clock().monotonicNanoseconds();
    EXPECT_TRUE(thread.stop(1000));
    EXPECT_FALSE(thread.isStopRequested());
    EXPECT_EQ(clock().monotonicNanoseconds(), before);
}

TEST_F(ThreadsTest, StopZeroOnARunningThreadSleepsOnePollAndAStartWithAPendingStopMakesNoThread)
{
    TSafeThread thread(112);
    Body body{&thread};
    ThreadList list;
    thread.start(&Body::run, &body, TSafeThread::kNormal, "NetConnection", 0, &list);
    ASSERT_TRUE(thread.isRunning());
    EXPECT_EQ(list.count(), 1);
    while (body.starts == 0)
        usleep(100);

    uint64_t before = clock().monotonicNanoseconds();
    EXPECT_FALSE(thread.stop(0));
    EXPECT_EQ(clock().monotonicNanoseconds() - before, 20 * kMs);
    EXPECT_TRUE(thread.isStopRequested());

    thread.start(&Body::run, &body, TSafeThread::kNormal, "again", 0, &list);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(list.count(), 0);
    usleep(2000);
    EXPECT_EQ(body.starts.load(), 1);

    // The first body still runs; once it ends, both flags are clear and the object can start again.
    body.release = true;
    while (thread.isStopRequested())
        usleep(100);
    EXPECT_TRUE(thread.stop(0));
}

TEST_F(ThreadsTest, ABodyEndingAfterTheHeapIsGoneStillClearsItsFlags)
{
    TSafeThread thread(99);
    Body body{&thread};
    thread.start(&Body::run, &body, TSafeThread::kNormal, nullptr, 0, nullptr);
    while (body.starts == 0)
        usleep(100);
    gc::GCHeap::destroy();
    body.release = true;
    while (thread.isRunning())
        usleep(100);
    uint64_t before = clock().monotonicNanoseconds();
    EXPECT_TRUE(thread.stop(TSafeThread::kDestructorStopMs));
    EXPECT_EQ(clock().monotonicNanoseconds(), before);
}

// The body outlives the destructor's first stop time-out: it ends only one poll past it, in
// virtual time that only the destructor's polling moves.
TEST_F(ThreadsTest, DestroyingARunningThreadWaitsForItsBodyPastTheStopTimeOut)
{
    struct Lingering
    {
        TSafeThread* thread = nullptr;
        uint64_t endAt = 0;
        std::atomic<bool> ended{false};
        static void run(void* argument)
        {
            auto* self = static_cast<Lingering*>(argument);
            while (!self->thread->isStopRequested())
                usleep(100);
            while (host::Clock::current().monotonicNanoseconds() < self->endAt)
                usleep(100);
            self->ended = true;
        }
    } body;
    auto thread = std::make_unique<TSafeThread>(101);
    body.thread = thread.get();
    body.endAt = clock().monotonicNanoseconds() + uint64_t(TSafeThread::kDestructorStopMs + TSafeThread::kStopPollMs) * kMs;
    thread->start(&Lingering::run, &body, TSafeThread::kNormal, nullptr, 0, nullptr);
    ASSERT_TRUE(thread->isRunning());
    thread.reset();
    EXPECT_TRUE(body.ended);
}

TEST(ThreadList, HoldsEachThreadOnceAndAtMost31)
{
    ThreadList list;
    std::vector<std::unique_ptr<TSafeThread>> threads;
    for (int i = 0; i < 32; ++i) {
        threads.push_back(std::make_unique<TSafeThread>(i));
        list.add(threads.back().get());
        list.add(threads.back().get());
    }
    EXPECT_EQ(list.count(), 31);
    list.remove(threads[3].get());
    list.remove(threads[31].get());
    EXPECT_EQ(list.count(), 30);
}

TEST_F(ThreadsTest, SuspendMarksAndResume)
{
    TSafeThread thread(100);
    thread.suspendIfMarked();
    thread.resume();
    struct Suspending
    {
        TSafeThread* thread;
        std::atomic<int> step{0};
        static void run(void* argument)
        {
            auto* self = static_cast<Suspending*>(argument);
            while (self->step == 0)
                usleep(100);
            self->thread->suspendIfMarked();
            self->step = 2;
        }
    } body{&thread};
    ThreadList list;
    thread.start(&Suspending::run, &body, TSafeThread::kNormal, "ShaderJobManager", 0, &list);
    list.markAllForSuspend();
    body.step = 1;
    usleep(5000);
    EXPECT_EQ(body.step.load(), 1);
    list.resumeAll();
    while (thread.isRunning())
        usleep(100);
    EXPECT_EQ(body.step.load(), 2);
}

TEST_F(ThreadsTest, EventSignalReleasesOneWaitAndConditionTimesOutOnVirtualTime)
{
    PlatformEvent event;
    event.signal();
    EXPECT_FALSE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    event.signal();
    event.reset();
    EXPECT_TRUE(event.wait(10));

    player::PlatformCriticalSection section;
    Condition condition;
    section.lock();
    uint64_t before = clock().monotonicNanoseconds();
    EXPECT_FALSE(Condition::wait(condition, section, 100));
    EXPECT_EQ(clock().monotonicNanoseconds() - before, 100 * kMs);
    section.unlock();
}

TEST_F(ThreadsTest, ClocksReadTheHostClock)
{
    initTickClock();
    clock().advance((uint64_t(1) << 31) * kMs + 5 * kMs);
    EXPECT_EQ(getTickMs(), 5);
    EXPECT_EQ(getMediaTimeMicros(), ((uint64_t(1) << 31) + 5) * 1000);
    EXPECT_EQ(getWallClockMs(), 1401710400000.0 + double((uint64_t(1) << 31) + 5));
    EXPECT_EQ(getTickCount60(), uint32_t(double(clock().monotonicNanoseconds()) * 0.00000006));
    EXPECT_GE(getCpuCount(), 1u);
    EXPECT_GE(getNormalizedProcessCpuTime(), 0.0);
    // TZ=UTC under the host: no offsets.
    EXPECT_EQ(getStandardTimeZoneOffsetMs(getWallClockMs()), 0.0);
    EXPECT_EQ(getDaylightSavingOffsetMs(getWallClockMs()), 0.0);
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// The player around a manager: what the manager asked of it, and on which thread the halt work ran.
struct HaltPlayer final : DoActionsManager::Host
{
    std::mutex lock;
    std::vector<std::string> log;
    DoActionsManager* manager = nullptr;
    std::atomic<bool> haltWorkOnManagerThread{false};

    void note(std::string entry)
    {
        std::lock_guard<std::mutex> hold(lock);
        log.push_back(std::move(entry));
    }
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> hold(lock);
        return log;
    }
    std::function<void()> duringHaltWork;

    void haltWork(int32_t flag) override
    {
        haltWorkOnManagerThread = manager->isManagerThread();
        note("halt work " + std::to_string(flag));
        if (duringHaltWork)
            duringHaltWork();
    }
    void setHalted(bool halted) override { note(halted ? "halted" : "running"); }
    void serviceWhileHalted() override { note("serve"); }
    void sendContinued() override { note("continued"); }
    void waitSafely(const std::function<void()>& wait) override
    {
        note("safe");
        wait();
    }
};

TEST_F(ThreadsTest, TheHaltWorkRunsOnTheManagersThreadWhileThePosterWaits)
{
    HaltPlayer player;
    auto* manager = new CTDoActionsManager(player);
    player.manager = manager;
    manager->startThread();
    ASSERT_TRUE(manager->thread().isRunning());
    manager->halt(5);
    EXPECT_TRUE(player.haltWorkOnManagerThread);
    EXPECT_FALSE(manager->isBusy());
    EXPECT_FALSE(manager->isManagerThread());
    EXPECT_TRUE(pthread_equal(manager->currentThreadId(), pthread_self()));
    CTDoActionsManager::destroy(manager);
    EXPECT_EQ(player.entries(), (std::vector<std::string>{"safe", "halt work 5", "safe"})) << "the stop is waited for safely";
    CTDoActionsManager::destroy(nullptr);
}

TEST_F(ThreadsTest, AHaltedSideDropsAResumeForAnotherTokenAndKeepsWaiting)
{
    HaltPlayer player;
    CTDoActionsManager manager(player);
    player.manager = &manager;
    // Script halted inside the halt work: the manager's thread is the halted side.
    std::atomic<int> result{-1};
    player.duringHaltWork = [&] { result = manager.waitForResume(DoActionsManager::kDebuggerToken) ? 1 : 0; };
    manager.startThread();
    manager.halt(0);
    manager.resume(1, 2);
    EXPECT_EQ(result.load(), -1) << "an answer to another request does not end a debugger halt";
    manager.resume(1, DoActionsManager::kDebuggerToken);
    EXPECT_EQ(result.load(), 1) << "the end of the halt work releases the resuming side";
    EXPECT_FALSE(manager.isBusy());
    const std::vector<std::string> log = player.entries();
    EXPECT_EQ(std::count(log.begin(), log.end(), "continued"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "halted"), 1);
}

TEST_F(ThreadsTest, WithThreadingOffTheHaltedThreadServesTheDebuggerItself)
{
    HaltPlayer player;
    {
        CTDoActionsManager manager(player);
        manager.setThreaded(false);
        EXPECT_FALSE(manager.isManagerThread());
        EXPECT_TRUE(manager.waitForResume(DoActionsManager::kDebuggerToken));
        manager.resume(1, 7);
        manager.resumeAll();
    }
    EXPECT_EQ(player.entries(), (std::vector<std::string>{"halted", "serve", "continued", "running", "running"}))
        << "resuming only clears the halted state, and a manager that never started stops no thread";
}

} // namespace
} // namespace platform
