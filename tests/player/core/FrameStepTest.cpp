#include "player/core/ASyncManager.h"
#include "player/core/FrameContent.h"
#include "player/core/TimerRecord.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player {
namespace {

constexpr uint64_t kStepNs = 1000000000ull / 60;

// Timelines that count their advances; a stream sound paces when given a lead.
class CountingContent : public FrameContent
{
public:
    bool findStreamPace(StreamPace& pace) override
    {
        if (!streamPlaying)
            return false;
        pace.timeline = this;
        pace.soundFrameLead = soundFrameLead;
        pace.samplesPerFrame = 1837;
        pace.rateCode = 3;
        return true;
    }
    void advanceTimelines(const void* paced, bool) override
    {
        ++advances;
        pacedBy = paced;
    }
    void runFrameActions() override {}
    void renderViews() override { ++renders; }
    const std::vector<display::DisplayList*>& displayLists() override { return lists; }

    bool streamPlaying = false;
    int32_t soundFrameLead = 0;
    int advances = 0;
    int renders = 0;
    const void* pacedBy = nullptr;
    std::vector<display::DisplayList*> lists;
};

class CountingTimer : public TimerRecord
{
public:
    CountingTimer(CorePlayer* player, int* fires) : TimerRecord(true, player, nullptr, 1), fires_(fires) {}
    void fire() override { ++*fires_; }

private:
    int* fires_;
};

class ReportingPlayer : public testing::HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;
    bool requestFrameReport(int32_t reason) override
    {
        reports.push_back(std::to_string(reason) + " " + frameRateReportLine());
        return true;
    }
    std::vector<std::string> reports;
};

class FrameStepTest : public platform::host::testing::HeapHostTest
{
protected:
    // Starts a movie of the given rate at the current time.
    void start(double framesPerSecond)
    {
        player.framePeriodMs = 1000 / framesPerSecond;
        player.frameContent = &content;
        player.movieStarted = true;
        player.reportSwfStart();
    }
    // One pump step at a reading of the clock; answers the frames it ran.
    int stepAt(uint64_t nanoseconds)
    {
        clock().advanceTo(nanoseconds);
        int before = content.advances;
        player.doPlay(1);
        return content.advances - before;
    }
    int addTimer()
    {
        double id = 0;
        player.intervals.addTimer(new CountingTimer(&player, &timerFires), id);
        return int(id);
    }

    ASyncManager manager;
    ReportingPlayer player{manager, nullptr};
    CountingContent content;
    int timerFires = 0;
};

TEST_F(FrameStepTest, TwentyFourFramesASecondAtSixtyHertzRunTwoFramesInFiveStepsAndTimersOnTheRest)
{
    start(24);
    addTimer();
    std::vector<int> frames;
    std::vector<int> timerSteps;
    // Steps a quarter step off the frame boundaries, so that rounding decides nothing.
    for (uint64_t step = 0; step < 60; ++step) {
        int passes = player.intervals.tickCount();
        frames.push_back(stepAt(step * kStepNs + kStepNs / 4));
        timerSteps.push_back(player.intervals.tickCount() - passes);
    }
    // The first frame is due one period after the start, in step 3.
    EXPECT_EQ(frames[0] + frames[1] + frames[2], 0);
    for (size_t window = 3; window + 5 <= frames.size(); ++window) {
        int count = 0;
        for (size_t i = window; i < window + 5; ++i)
            count += frames[i];
        EXPECT_EQ(count, 2) << "steps " << window << " to " << window + 4;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_LE(frames[i], 1);
        EXPECT_EQ(timerSteps[i], 1) << "step " << i << ": one timer pass, in the frame or between frames";
    }
    EXPECT_EQ(content.renders, 60) << "every step renders";
}

TEST_F(FrameStepTest, AHundredAndTwentyFramesASecondStillSpaceFramesASixtiethApart)
{
    start(120);
    std::vector<uint64_t> frameTimes;
    for (uint64_t ms = 1; ms <= 1000; ++ms)
        if (int ran = stepAt(ms * 1000000)) {
            EXPECT_EQ(ran, 1);
            frameTimes.push_back(ms);
        }
    ASSERT_GE(frameTimes.size(), 59u);
    EXPECT_LE(frameTimes.size(), 60u);
    for (size_t i = 1; i < frameTimes.size(); ++i)
        EXPECT_GE(frameTimes[i] - frameTimes[i - 1], 16u);
}

TEST_F(FrameStepTest, AFiveSecondStallRunsOneFrameAndRephasesInsteadOfCatchingUp)
{
    start(24);
    for (uint64_t step = 0; step < 10; ++step)
        stepAt(step * kStepNs + kStepNs / 4);
    uint64_t stallEnd = 10 * kStepNs + 5000000000ull;
    EXPECT_EQ(stepAt(stallEnd), 1);
    double period = 1000.0 / 24;
    int32_t now = player.clockMs();
    EXPECT_GT(player.nextFrameTime, now);
    EXPECT_LE(player.nextFrameTime, now + period);
    // Then the normal pace again: two frames in the next five steps.
    int frames = 0;
    for (uint64_t step = 1; step <= 5; ++step)
        frames += stepAt(stallEnd + step * kStepNs);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(player.statsSkips, 0);
}

TEST_F(FrameStepTest, StreamSoundPacesTheFrames)
{
    struct Case
    {
        int32_t lead;
        int frames;
    };
    for (Case c : {Case{3, 3}, Case{1, 1}, Case{0, 0}, Case{-2, 0}}) {
        SCOPED_TRACE(c.lead);
        content = CountingContent();
        content.streamPlaying = true;
        content.soundFrameLead = c.lead;
        start(24);
        EXPECT_EQ(stepAt(player.clockMs() * 1000000ull + kStepNs), c.frames);
        EXPECT_EQ(content.pacedBy, c.frames ? &content : nullptr);
    }
}

TEST_F(FrameStepTest, ANestedLegacyCallRunsTimersButNoFrame)
{
    start(10);
    addTimer();
    player.scriptNesting = 1;
    for (uint64_t step = 0; step < 5; ++step)
        EXPECT_EQ(stepAt(step * kStepNs + kStepNs / 4), 0);
    EXPECT_EQ(player.intervals.tickCount(), 5);
    EXPECT_GT(timerFires, 0);
    player.scriptNesting = 0;
    EXPECT_EQ(stepAt(6 * kStepNs + kStepNs / 4), 1);
}

TEST_F(FrameStepTest, NoFramesBeforeTheMovieStartsNorWhileSuspendedOrPaused)
{
    player.framePeriodMs = 1000.0 / 24;
    player.frameContent = &content;
    EXPECT_EQ(stepAt(100000000), 0) << "not started";
    start(24);
    player.suspendFrames();
    player.suspendFrames();
    player.resumeFrames();
    EXPECT_EQ(stepAt(200000000), 0) << "still suspended once";
    player.resumeFrames();
    EXPECT_EQ(stepAt(300000000), 1);
    player.paused = true;
    EXPECT_EQ(stepAt(400000000), 0);
}

TEST_F(FrameStepTest, TheFrameRateLineComesEveryTenSecondsOnlyWithFileLogging)
{
    player.rootContentVersion = 10;
    player.rootMovieWidth = 550;
    player.rootMovieHeight = 400;
    player.rootMovieUrl = "file:///games/room.mov";
    start(24);
    for (uint64_t step = 0; step < 60 * 11; ++step)
        stepAt(step * kStepNs + kStepNs / 4);
    EXPECT_TRUE(player.reports.empty());

    // The first report comes with the first logged step, then one every ten seconds.
    player.fileLoggingEnabled = true;
    uint64_t base = 60 * 11 * kStepNs;
    std::vector<int32_t> reportTimes;
    for (uint64_t step = 0; reportTimes.size() < 3 && step < 60 * 30; ++step) {
        stepAt(base + step * kStepNs + kStepNs / 4);
        if (player.reports.size() > reportTimes.size())
            reportTimes.push_back(player.clockMs());
    }
    ASSERT_EQ(reportTimes.size(), 3u);
    for (size_t i = 1; i < reportTimes.size(); ++i) {
        EXPECT_GT(reportTimes[i] - reportTimes[i - 1], 10000);
        EXPECT_LE(reportTimes[i] - reportTimes[i - 1], 10017);
    }
    // Frames count from the first frame, time from the first logged step; the manual clock
    // charges no time to script or rendering.
    EXPECT_EQ(player.reports[2], "2 ver=10,mode=cpu,vm=2,w=550,h=400,expfps=24.000000,avgfps=37.140000,time=20033,"
                                 "frames=744,skips=0,heap=" + std::to_string(player.statsMaxHeap / 1024) +
                                     ",script=0,render=0,url=\"file:///games/room.mov\"\r\n");
    EXPECT_EQ(player.movieFileName(), "room.mov");
    player.rootMovieUrl = "room";
    EXPECT_EQ(player.movieFileName(), "Unknown");
}

TEST_F(FrameStepTest, APlayingStreamCapsTheFrameRateAtTwenty)
{
    struct Case
    {
        double movieRate;
        int framesInASecond;
    };
    for (Case c : {Case{30, 20}, Case{12, 12}}) {
        SCOPED_TRACE(c.movieRate);
        uint64_t base = player.clockMs() * 1000000ull;
        start(c.movieRate);
        player.countStream(true);
        // The restarted timer makes a frame due at once; the second counted from the step after.
        stepAt(base + kStepNs / 4);
        int frames = 0;
        for (uint64_t step = 1; step <= 60; ++step)
            frames += stepAt(base + step * kStepNs + kStepNs / 4);
        EXPECT_EQ(frames, c.framesInASecond);
        player.countStream(false);
        EXPECT_EQ(player.streamFrameRateCap, 0);
        player.swfStartReported = false;
    }
}

TEST_F(FrameStepTest, ScriptTimeLimitIsCappedAndTheStuckTimeoutSettingWins)
{
    struct Case
    {
        int32_t asked;
        int32_t stuckSetting;
        bool fromDebugger;
        int32_t limit;
    };
    for (Case c : {Case{5000, 0, false, 5000}, Case{90000, 0, false, 60000}, Case{0, 0, false, 15000},
                   Case{-4, 0, false, 15000}, Case{90000, 0, true, 90000}, Case{5000, 700, false, 700},
                   Case{5000, 700, true, 700}}) {
        SCOPED_TRACE(c.asked);
        player.scriptStuckTimeoutMs = c.stuckSetting;
        if (c.fromDebugger)
            player.setScriptTimeLimitFromDebugger(c.asked);
        else
            player.setScriptTimeLimit(c.asked);
        EXPECT_EQ(player.scriptTimeLimitMsEffective(), c.limit);
    }
}

} // namespace
} // namespace player
