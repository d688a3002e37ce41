#include "gc/TickClock.h"
#include "platform/host/core/ManualClock.h"
#include "vm/concurrent/RecursiveMonitor.h"
#include "vm/core/TimerThread.h"
#include "vm/core/VMPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

TEST(VMPlatformTest, ClocksAgree)
{
    double date = vm::platformDateMillis();
    int64_t millis = vm::platformTimeMillis();
    EXPECT_EQ(date, double(int64_t(date)));
    EXPECT_LT(std::abs(double(millis) - date), 1000.0);
    uint64_t ticks = vm::platformGetTicks();
    EXPECT_GE(vm::platformGetTicks(), ticks);
}

TEST(VMPlatformTest, ZoneWithoutDaylightSaving)
{
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(vm::platformDaylightSavingOffset(vm::platformDateMillis()), 0);
    EXPECT_EQ(vm::platformLocalTimeOffset(), 0);
    setenv("TZ", "EST5EDT", 1);
    tzset();
    EXPECT_EQ(vm::platformLocalTimeOffset(), -5 * 3600000.0);
    // 2020-07-01 is in daylight saving time on the US east coast, 2020-01-01 is not.
    EXPECT_EQ(vm::platformDaylightSavingOffset(1593561600000.0), 3600000);
    EXPECT_EQ(vm::platformDaylightSavingOffset(1577836800000.0), 0);
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace {
struct CountingTarget : vm::TimerTarget {
    std::atomic<int> ticks {0};
    void tick() override { ++ticks; }
};
} // namespace

TEST(VMPlatformTest, TimerThreadStopsForGood)
{
    CountingTarget target;
    vm::TimerThread* timer = vm::TimerThread::start(1000, &target);
    while (target.ticks.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    vm::TimerThread::stop(timer);
    int after = target.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(target.ticks.load(), after);
}

TEST(VMPlatformTest, EveryTimeReadFollowsAnInstalledManualClock)
{
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    clock.advance(1234567890);
    const double startMs = 1401710400000.0;
    EXPECT_EQ(vm::platformDateMillis(), startMs + 1234);
    EXPECT_EQ(vm::platformTimeMillis(), int64_t(startMs) + 1234);
    EXPECT_EQ(vm::platformGetTicks(), 1234567890u);
    EXPECT_EQ(gc::platformGetTicks(), 1234567890u);
    EXPECT_EQ(vm::RecursiveMonitor::nowMs(), 1234);

    // A timed wait on the monitor ends on virtual time, not real time.
    vm::RecursiveMonitor monitor;
    monitor.lockPlain();
    EXPECT_TRUE(monitor.waitUntil(vm::RecursiveMonitor::nowMs() + 100));
    monitor.unlock();
    EXPECT_EQ(vm::RecursiveMonitor::nowMs(), 1334);
    platform::host::Clock::setCurrent(nullptr);
}
