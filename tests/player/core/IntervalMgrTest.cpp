#include "platform/host/testing/HostTest.h"
#include "player/core/ASyncManager.h"
#include "player/core/IntervalMgr.h"
#include "player/core/TimerRecord.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace player {
namespace {

using testing::TestPlayer;

class Timer final : public TimerRecord
{
public:
    Timer(CorePlayer* player, double interval, std::vector<double>* firings, std::function<void()> onFire = {},
          bool repeat = true)
        : TimerRecord(repeat, player, nullptr, interval), firings_(firings), onFire_(std::move(onFire))
    {
    }
    void fire() override
    {
        firings_->push_back(player->clockMs());
        if (onFire_)
            onFire_();
    }

private:
    std::vector<double>* firings_;
    std::function<void()> onFire_;
};

class IntervalMgrTest : public platform::host::testing::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        player.framePeriodMs = 1000.0 / 12;
        player.rootContentVersion = 13;
    }

    double add(double interval, std::function<void()> onFire = {}, bool repeat = true)
    {
        double id = 0;
        EXPECT_TRUE(player.intervals.addTimer(new Timer(&player, interval, &firings, std::move(onFire), repeat), id));
        return id;
    }
    // Full passes every millisecond up to the given time.
    void runFullPassesTo(uint64_t endMs)
    {
        while (nowMs() < endMs) {
            advanceMs(1);
            player.intervals.processAll();
        }
    }

    ASyncManager manager;
    TestPlayer player{manager, nullptr};
    std::vector<double> firings;
};

TEST_F(IntervalMgrTest, FramePatternsAndTheClampedInterval)
{
    struct Case
    {
        double interval;
        std::vector<uint8_t> pattern;
    };
    for (const Case& c : {Case{5, {1, 1, 1, 1}}, Case{50, {0, 0, 1, 0, 0, 1}}, Case{25, {0, 1, 1, 0, 1, 1}}}) {
        Timer timer(&player, c.interval, &firings);
        for (size_t slot = 0; slot < c.pattern.size(); ++slot)
            EXPECT_EQ(timer.framePattern[slot], c.pattern[slot]) << c.interval << " ms, slot " << slot;
    }
    Timer fast(&player, 5, &firings);
    EXPECT_EQ(fast.effectiveInterval(), 16.666666666666668);
    player.frameClamping = false;
    Timer unclamped(&player, 5, &firings);
    EXPECT_EQ(unclamped.effectiveInterval(), 5);
}

TEST_F(IntervalMgrTest, AFiveMillisecondTimerAtTwelveFramesRunsOnTheSixtyHertzGrid)
{
    double id = add(5);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(player.intervals.fastCount(), 1);
    while (nowMs() < 200) {
        advanceMs(1);
        player.intervals.processFast();
    }
    ASSERT_GE(firings.size(), 10u);
    ASSERT_LE(firings.size(), 12u);
    // Each firing comes in the millisecond its 60 Hz slot begins.
    for (double at : firings) {
        double slot = std::ceil(at / TimerRecord::kSlotMs);
        EXPECT_EQ(std::floor(slot * TimerRecord::kSlotMs), at) << at << " ms is not on the 60 Hz grid";
    }
    // A timer slower than the frame rate is not fast and waits for the full pass.
    add(100);
    EXPECT_EQ(player.intervals.fastCount(), 1);
}

TEST_F(IntervalMgrTest, ATimerMadeInAPassFiresInItOnlyInOldContentWithIntervalZero)
{
    player.frameClamping = false;
    for (int version : {13, 12}) {
        player.rootContentVersion = version;
        firings.clear();
        std::vector<double> inner;
        double outer = add(10, [&] {
            double id = 0;
            player.intervals.addTimer(new Timer(&player, 0, &inner, {}, false), id);
        }, false);
        advanceMs(10);
        player.intervals.processAll();
        EXPECT_EQ(firings.size(), 1u);
        EXPECT_EQ(inner.size(), version <= 12 ? 1u : 0u) << "version " << version;
        EXPECT_EQ(player.intervals.find(outer), nullptr) << "a fired timeout is swept";
        player.intervals.clearAll();
    }
}

TEST_F(IntervalMgrTest, AClockJumpOverTwoIntervalsRephasesInsteadOfCatchingUp)
{
    add(100);
    runFullPassesTo(200);
    EXPECT_EQ(firings, (std::vector<double>{100, 200}));
    advanceMs(350);
    player.intervals.processAll();
    player.intervals.processAll();
    EXPECT_EQ(firings.size(), 3u) << "one firing after the jump, no catching up";
    // The next firing keeps the old phase: the first multiple of 100 after the anchor of 600.
    runFullPassesTo(800);
    EXPECT_EQ(firings, (std::vector<double>{100, 200, 550, 700, 800}));
}

TEST_F(IntervalMgrTest, EqualDeadlinesFireInCreationOrderAndClearedOrUnloadedTimersGo)
{
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        add(100, [&order, i] { order.push_back(i); });
    double cleared = add(100, [&order] { order.push_back(-1); });
    EXPECT_TRUE(player.intervals.clearTimer(cleared));
    EXPECT_FALSE(player.intervals.clearTimer(cleared + 1));
    runFullPassesTo(100);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(order[i], i);
    EXPECT_EQ(player.intervals.timerCount(), 200);
    player.intervals.killMovieTimers(nullptr);
    EXPECT_EQ(player.intervals.timerCount(), 0);
}

TEST_F(IntervalMgrTest, RecordsKilledByTheirOwnersLeaveAtTheEndOfTheFullPass)
{
    player.frameClamping = false;
    const double first = add(10);
    add(10, [&] {
        if (TimerRecord* record = player.intervals.find(first))
            record->kill();
    });
    const double third = add(10);
    advanceMs(10);
    player.intervals.processAll();
    EXPECT_EQ(firings.size(), 3u);
    EXPECT_EQ(player.intervals.find(first), nullptr) << "killed after it fired, swept in the same pass";
    EXPECT_EQ(player.intervals.timerCount(), 2);

    // Killed between passes: a fast pass keeps the record, the next full pass deletes it.
    player.intervals.find(third)->kill();
    player.intervals.processFast();
    EXPECT_EQ(player.intervals.timerCount(), 2);
    advanceMs(10);
    player.intervals.processAll();
    EXPECT_EQ(firings.size(), 4u);
    EXPECT_EQ(player.intervals.find(third), nullptr);
    EXPECT_EQ(player.intervals.timerCount(), 1);
}

} // namespace
} // namespace player
