#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"
#include "platform/host/core/SystemClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace platform::host {
namespace {

TEST(Clock, SystemClockUnlessATestInstallsAnother)
{
    SystemClock system;
    uint64_t before = system.monotonicNanoseconds();
    EXPECT_GE(Clock::current().monotonicNanoseconds(), before);
    // After 2020-01-01.
    EXPECT_GT(Clock::current().wallNanoseconds(), int64_t(1577836800) * 1000000000);

    ManualClock manual;
    Clock::setCurrent(&manual);
    EXPECT_EQ(&Clock::current(), &manual);
    Clock::setCurrent(nullptr);
    EXPECT_NE(&Clock::current(), &manual);
}

TEST(Clock, TicksMoveWithTheMonotonicReadingAtTheirRate)
{
    SystemClock system;
    const TickScale scale(system.ticksPerSecond());
    const uint64_t ticksBefore = system.ticks();
    const uint64_t before = system.monotonicNanoseconds();
    system.sleepFor(100 * 1000000u);
    const uint64_t after = system.monotonicNanoseconds();
    const uint64_t ticksAfter = system.ticks();
    // The ticks bracket the monotonic readings: never less time (the rate is measured to a few
    // parts per million), more only by what a busy machine put between the reads.
    const uint64_t elapsed = (after - before) / 1000;
    const uint64_t ticked = scale.microseconds(ticksAfter - ticksBefore);
    EXPECT_GE(ticked, elapsed - elapsed / 1000);
    EXPECT_LT(ticked, elapsed + 50000);

    ManualClock manual;
    EXPECT_EQ(manual.ticksPerSecond(), 1000000000u);
    manual.advance(1500);
    EXPECT_EQ(manual.ticks(), 1500u);
}

// Read in line while the system clock counts cycles: an installed clock must still be read.
TEST(Clock, CurrentTicksAreTheInstalledClocks)
{
    const uint64_t system = Clock::current().ticks();
    EXPECT_GE(Clock::currentTicks(), system);
    ManualClock manual;
    manual.advance(1500);
    Clock::setCurrent(&manual);
    EXPECT_EQ(Clock::currentTicks(), 1500u);
    Clock::setCurrent(nullptr);
    EXPECT_GE(Clock::currentTicks(), system);
}

TEST(Clock, TickScaleTruncatesToWholeMicroseconds)
{
    const TickScale nanoseconds(1000000000u);
    // Exact quotients never fall one short, however far from the origin.
    for (uint64_t micros : {0ull, 1ull, 7ull, 999ull, 86400000000ull, 31536000000000ull}) {
        EXPECT_EQ(nanoseconds.microseconds(micros * 1000), micros);
        EXPECT_EQ(nanoseconds.microseconds(micros * 1000 + 999), micros);
    }
    const TickScale cycles(2596104000u);
    EXPECT_EQ(cycles.microseconds(2596104000u), 1000000u);
    EXPECT_EQ(cycles.microseconds(2596103), 999u);
    // Slow counters divide.
    const TickScale slow(32768);
    EXPECT_EQ(slow.microseconds(32768 * 3), 3000000u);
    EXPECT_EQ(slow.microseconds(1), 30u);
}

TEST(ManualClock, StartsOnTheFixedDateAndMovesOnlyWhenTold)
{
    ManualClock clock;
    EXPECT_EQ(clock.monotonicNanoseconds(), 0u);
    EXPECT_EQ(clock.wallNanoseconds(), int64_t(1401710400) * 1000000000);
    clock.advance(1500);
    EXPECT_EQ(clock.monotonicNanoseconds(), 1500u);
    EXPECT_EQ(clock.wallNanoseconds(), int64_t(1401710400) * 1000000000 + 1500);
    clock.advanceTo(1000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 1500u);
    clock.advanceTo(9000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 9000u);
}

constexpr uint64_t kMs = 1000000;

TEST(ManualClock, AlarmsRunInsideTheStepInDeadlineThenCreationOrderEachAtItsDeadline)
{
    ManualClock clock;
    std::vector<std::pair<char, uint64_t>> fired;
    auto record = [&](char name) { return [&, name] { fired.emplace_back(name, clock.monotonicNanoseconds()); }; };
    clock.scheduleAlarm(200 * kMs, record('c'));
    clock.scheduleAlarm(100 * kMs, record('a'));
    clock.scheduleAlarm(100 * kMs, record('b'));
    uint64_t cancelled = clock.scheduleAlarm(150 * kMs, record('x'));
    clock.cancelAlarm(cancelled);
    // An alarm scheduled by another alarm, due within the same step, runs in it too.
    clock.scheduleAlarm(120 * kMs, [&] { clock.scheduleAlarm(130 * kMs, record('d')); });

    clock.advance(150 * kMs);
    EXPECT_EQ(clock.monotonicNanoseconds(), 150 * kMs);
    std::vector<std::pair<char, uint64_t>> expected{{'a', 100 * kMs}, {'b', 100 * kMs}, {'d', 130 * kMs}};
    EXPECT_EQ(fired, expected);
    clock.advance(100 * kMs);
    EXPECT_EQ(fired.back(), std::make_pair('c', 200 * kMs));
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

TEST(ManualClock, DrivingThreadSleepsAndWaitsStepTheClock)
{
    ManualClock clock;
    bool ran = false;
    clock.scheduleAlarm(30 * kMs, [&] { ran = true; });
    clock.sleepFor(50 * kMs);
    EXPECT_TRUE(ran);
    EXPECT_EQ(clock.monotonicNanoseconds(), 50 * kMs);

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition;
    pthread_cond_init(&condition, nullptr);
    pthread_mutex_lock(&mutex);
    EXPECT_EQ(clock.waitUntil(&condition, &mutex, 80 * kMs), ETIMEDOUT);
    pthread_mutex_unlock(&mutex);
    pthread_cond_destroy(&condition);
    EXPECT_EQ(clock.monotonicNanoseconds(), 80 * kMs);
}

TEST(ManualClock, AWorkersTimedWaitEndsWhenTheStepPassesItsDeadline)
{
    ManualClock clock;
    std::atomic<int> result{-1};
    std::atomic<bool> waiting{false};
    std::thread worker([&] {
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        pthread_cond_t condition;
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&condition, &attributes);
        pthread_mutex_lock(&mutex);
        waiting = true;
        int outcome;
        while ((outcome = clock.waitUntil(&condition, &mutex, 100 * kMs)) != ETIMEDOUT) {
        }
        result = outcome;
        pthread_mutex_unlock(&mutex);
        pthread_cond_destroy(&condition);
    });
    while (!waiting)
        std::this_thread::yield();
    clock.advance(99 * kMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -1);
    clock.advance(1 * kMs);
    worker.join();
    EXPECT_EQ(result.load(), ETIMEDOUT);

    // The sleeper may start late on a loaded machine, so the clock moves in small steps until it
    // wakes, and the sleep is measured from the reading it started at.
    std::atomic<bool> slept{false};
    std::atomic<uint64_t> sleptFor{0};
    std::thread sleeper([&] {
        uint64_t start = clock.monotonicNanoseconds();
        clock.sleepFor(10 * kMs);
        sleptFor = clock.monotonicNanoseconds() - start;
        slept = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(slept);
    while (!slept) {
        clock.advance(1 * kMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sleeper.join();
    EXPECT_GE(sleptFor.load(), 10 * kMs);
}

// A worker's wait for a step while the driving thread works without stepping for `driverWork`
// real nanoseconds (a slow collection, say), then steps the clock.
void waitWhileTheDriverWorks(ManualClock& clock, uint64_t driverWork)
{
    std::atomic<bool> waiting{false};
    std::thread worker([&] {
        waiting = true;
        clock.sleepFor(10 * kMs);
    });
    while (!waiting)
        std::this_thread::yield();
    const uint64_t end = SystemClock::realMonotonicNanoseconds() + driverWork;
    uint64_t spin = 0;
    while (SystemClock::realMonotonicNanoseconds() < end)
        spin = spin * 31 + 7;
    EXPECT_NE(spin, 1u);
    clock.advance(10 * kMs);
    worker.join();
}

TEST(ManualClockDeathTest, TheWatchdogWaitsOutABusyDriverButEndsAWaitABlockedDriverNeverServes)
{
    constexpr uint64_t kWindow = 200 * kMs;
    ManualClock clock(kWindow);
    waitWhileTheDriverWorks(clock, 5 * kWindow);

    EXPECT_DEATH(
        {
            ManualClock stalled(kWindow);
            std::thread worker([&] { stalled.sleepFor(10 * kMs); });
            worker.join();
        },
        "made no progress for 200 ms");
}

} // namespace
} // namespace platform::host
