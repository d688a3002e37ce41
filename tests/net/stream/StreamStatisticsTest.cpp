#include "net/stream/StreamQualityLine.h"
#include "net/stream/StreamStatistics.h"

#include <gtest/gtest.h>

#include <string>

namespace net::stream {
namespace {

TEST(StreamStatisticsTest, CurrentRateOverTheLastTwoSeconds)
{
    struct Case
    {
        uint32_t age;
        double rate;
    };
    for (const Case& c : {Case {1500, 1000.0 * 1000 / 1500}, Case {400, 1000}, Case {2000, 0}}) {
        SCOPED_TRACE(c.age);
        ByteRateRing ring;
        ring.add(100000 - c.age, 1000);
        EXPECT_NEAR(ring.currentRate(100000), c.rate, 0.01);
    }
}

TEST(StreamStatisticsTest, AverageRateLeavesOutTheTimeBetweenEmptyAndReady)
{
    ByteRateRing ring;
    // 1,000 bytes a second for 4 s, then 3 s of an empty buffer.
    for (uint32_t t = 10000; t <= 14000; t += 1000)
        ring.add(t, 1000);
    ring.add(14000, 0, ByteRateRing::kBufferEmpty);
    ring.add(17000, 0, ByteRateRing::kBufferReady);
    ring.add(18000, 1000);
    EXPECT_DOUBLE_EQ(ring.averageRate(18000), 6000.0 * 1000 / (8000 - 3000));
    EXPECT_DOUBLE_EQ(ring.total(), 6000);
}

TEST(StreamStatisticsTest, TheAudioClockFollowsThePulledSamples)
{
    AudioClock clock;
    int64_t channel = 0;
    clock.advance(441, 0, 0, channel);
    EXPECT_EQ(clock.position(), 10);
    // The pipeline says 10 + 50: kept; 10 + 51: the clock moves to it.
    clock.advance(0, 0, 60, channel);
    EXPECT_EQ(clock.position(), 10);
    clock.advance(0, 0, 61, channel);
    EXPECT_EQ(clock.position(), 61);
    // 11,025 Hz counts four times over in 44.1 kHz samples.
    clock.advance(441, 2, 0, channel);
    EXPECT_EQ(clock.position(), 101);
    // An hour on, both counts are rebased and the time does not jump.
    channel = AudioClock::kHourSamples;
    const auto frames = int32_t(AudioClock::kHourSamples - clock.samplesOut + 441);
    AudioClock unbased = clock;
    unbased.samplesOut += frames;
    clock.advance(frames, 0, 0, channel);
    EXPECT_EQ(clock.samplesOut, 441);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(clock.position(), unbased.position());
}

TEST(StreamStatisticsTest, ProcessUsageIsSampledOnceASecondOfPlayerClock)
{
    ProcessUsageSamples usage;
    // The first reading starts the interval; the next gives its processor share and the memory.
    usage.add(5000, 1000000, 2000000000, 0);
    usage.add(6000, 1250000, 3000000000, 100u << 20);
    usage.add(7000, 2250000, 3500000000, 200u << 20);
    EXPECT_EQ(usage.count(), 2);
    EXPECT_DOUBLE_EQ(usage.cpuSum(), 25 + 200);
    EXPECT_DOUBLE_EQ(usage.memorySum(), 100 * 1024 + 200 * 1024);
    // The process itself: nothing is read again within a second of player clock.
    ProcessUsageSamples process;
    for (uint32_t clock : {0u, 400u, 999u})
        process.sample(clock);
    EXPECT_EQ(process.count(), 0);
    process.sample(1000);
    EXPECT_EQ(process.count(), 1);
    EXPECT_GT(process.memorySum(), 1024);
}

TEST(StreamStatisticsTest, QualityLine)
{
    StreamQualityFigures figures;
    EXPECT_EQ(streamQualityLine(figures), "");
    figures.decodedVideo = true;
    figures.videoStartTime = 40;
    figures.video = {600, 256000 * 10, 1000, 21000};
    figures.fpsSum = 59.94;
    figures.fpsSamples = 2;
    figures.droppedFrames = 3;
    figures.videoCodec = 2;
    figures.width = 320;
    figures.height = 240;
    figures.url = "rtmp://localhost/live/a";
    EXPECT_EQ(streamQualityLine(figures),
              "videoStartTime=40,encodedFPS=30,renderingFPS=29.97,droppedFrames=3,codec=sorenson,"
              "encodedVideoBitrate=1000k,width=320,height=240,hardwareDecode=no,render=Video,"
              "url=rtmp://localhost/live/a\r\n");
    figures.videoCodec = 5;
    figures.video = {10, 5000, 1000, 2000};
    figures.renderPath = 2;
    EXPECT_EQ(streamQualityLine(figures).substr(0, 79),
              std::string("videoStartTime=40,encodedFPS=0,renderingFPS=29.97,droppedFrames=3,codec=???,wid"));
    EXPECT_NE(streamQualityLine(figures).find(",hardwareDecode=yes,"), std::string::npos);
    figures.decodedVideo = false;
    figures.audio = {100, 16000, 0, 2000};
    EXPECT_EQ(streamQualityLine(figures).substr(0, 60),
              std::string("encodedFPS=50,droppedFrames=3,encodedAudioBitrate=62k,hardwa"));
}

} // namespace
} // namespace net::stream
