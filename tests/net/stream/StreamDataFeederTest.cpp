#include "net/stream/SampleQueues.h"
#include "net/stream/StreamBuffer.h"
#include "net/stream/StreamDataFeeder.h"
#include "net/stream/ThreadJoin.h"
#include "net/stream/ThreadedMediaComponent.h"

#include "media/sound/StreamMessage.h"

#include "tests/net/stream/TestMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace net::stream {
namespace {

using testing::message;

// The pipeline's side of the hand-off as the feeder sees it: what it was given, in order. Video
// from `refuseVideoFrom` on is refused, as a full pipeline does.
struct HandOff final : MediaComponent
{
    bool getCapabilities(CapabilityRecord& capabilities) override
    {
        ThreadedMediaComponent* threaded = new ThreadedMediaComponent;
        threaded->getCapabilities(capabilities);
        threaded->release();
        capabilities.videoCodecs[capabilities.videoCount++] = kCodecAvc;
        return true;
    }
    bool pushSample(StreamSample* sample, bool) override
    {
        if (sample->kind == StreamSample::kVideo && sample->decodeTime >= refuseVideoFrom)
            return false;
        given.push_back({sample->kind, sample->decodeTime});
        sample->release();
        return true;
    }
    bool reconfigure(const StreamFormat&, FormatDetails&) override
    {
        ++reconfigures;
        return true;
    }
    void endOfInput() override { ended = true; }
    void seek(int32_t time) override { seeks.push_back(time); }

    std::vector<std::pair<int32_t, int32_t>> given;
    std::vector<int32_t> seeks;
    int32_t refuseVideoFrom = 0x7fffffff;
    int32_t reconfigures = 0;
    bool ended = false;
};

using Given = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t A = StreamSample::kAudio, V = StreamSample::kVideo, Gap = StreamSample::kAudioMarker;

class StreamDataFeederTest : public ::testing::Test {
protected:
    StreamDataFeederTest()
    {
        buffer.setBufferTime(1000);
        state.syncPending = false;
    }
    ~StreamDataFeederTest() override { handOff->release(); }

    void audio(uint32_t t, uint8_t byte = 0x2e) { buffer.enqueue(message(8, t, {byte, 1, 2, 3}), true); }
    void video(uint32_t t, std::vector<uint8_t> bytes = {0x12, 0, 0, 0}) { buffer.enqueue(message(9, t, bytes), true); }
    // Probes the queued heads as a start does and hands the pipeline over.
    StreamFormat start()
    {
        StreamFormat format;
        FormatDetails details;
        feeder.probeCodecs(format, details);
        feeder.setPipeline(handOff, format, details);
        return format;
    }

    uint32_t now = 10000;
    PlaybackState state;
    StreamBuffer buffer {[this] { return now; }, state};
    StreamDataFeeder feeder {buffer, state};
    HandOff* handOff = new HandOff;
};

TEST_F(StreamDataFeederTest, AudioLateAfterVideoPlaysApartOrAfterAGap)
{
    struct Case
    {
        uint32_t audioStart;
        int32_t audioFormat;
        Given first;
    };
    // 300 ms after the video the stream is video-only; 120 ms after, a gap at the video's time
    // opens the audio.
    const Case cases[] = {{300, kNoMedia, {{V, 0}}}, {120, 0x20, {{Gap, 0}, {V, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audioStart);
        StreamDataFeeder probe {buffer, state};
        video(0);
        audio(c.audioStart);
        StreamFormat format;
        FormatDetails details;
        probe.probeCodecs(format, details);
        EXPECT_EQ(format.videoCodec, kCodecSorenson);
        EXPECT_EQ(format.audioFormat, c.audioFormat);
        HandOff* local = new HandOff;
        probe.setPipeline(local, format, details);
        probe.pass();
        ASSERT_GE(local->given.size(), c.first.size());
        EXPECT_EQ(Given(local->given.begin(), local->given.begin() + c.first.size()), c.first);
        local->release();
        buffer.reset(false, false);
        state.syncPending = false;
    }
}

TEST_F(StreamDataFeederTest, VideoGoesFirstUnlessAudioIsStrictlyEarlier)
{
    video(0);
    audio(0);
    video(40);
    audio(30);
    audio(40);
    start();
    feeder.pass();
    EXPECT_EQ(handOff->given, (Given {{V, 0}, {A, 0}, {A, 30}, {V, 40}, {A, 40}}));
    EXPECT_TRUE(buffer.empty());
}

// Without a buffer the sound is heard as it comes: only the held pictures enter the pipeline, not
// while the stream is paused, and sound starting just after them needs no gap there.
TEST_F(StreamDataFeederTest, WithoutABufferOnlyTheHeldPicturesEnter)
{
    HeldMessageQueue held {[this] { return now; }, [] { return false; }};
    held.enqueue(message(9, 0, {0x12, 0, 0, 0}));
    held.enqueue(message(8, 120, {0x2e, 1, 2, 3}));
    held.enqueue(message(9, 40, {0x22, 0, 0, 0}));
    held.enqueue(message(8, 160, {0x2e, 1, 2, 3}));
    feeder.readHeld(&held);
    StreamFormat format;
    FormatDetails details;
    feeder.probeCodecs(format, details);
    EXPECT_EQ(format.audioFormat, 0x20);
    // The engine opens the pipeline for the pictures alone.
    format.audioFormat = kNoMedia;
    feeder.setPipeline(handOff, format, details);
    state.syncPending = true;
    // Paused, nothing goes: a held picture would show at once.
    state.paused = true;
    feeder.pass();
    EXPECT_TRUE(handOff->given.empty());
    state.paused = false;
    feeder.pass();
    EXPECT_EQ(state.syncTarget, 0);
    EXPECT_EQ(handOff->given, (Given {{V, 0}, {V, 40}}));
    EXPECT_EQ(held.peek(1), nullptr);
    ASSERT_NE(held.peek(0), nullptr);
    EXPECT_EQ(held.peek(0)->timestamp, 120u);
    EXPECT_EQ(held.peekSecond(0)->timestamp, 160u);
}

TEST_F(StreamDataFeederTest, CommandFramesNeverEnterAndASameAvcHeaderDoesNotReconfigure)
{
    const std::vector<uint8_t> header = {0x17, 0, 0, 0, 0, 1, 0x64, 0, 0x1f};
    std::vector<uint8_t> other = header;
    other.back() = 0x28;
    video(0, header);
    video(0, {0x57, 4});
    video(0, {0x17, 1, 0, 0, 0, 9});
    video(40, header);
    video(40, {0x27, 1, 0, 0, 0, 9});
    start();
    feeder.pass();
    EXPECT_EQ(handOff->reconfigures, 0);
    EXPECT_EQ(handOff->given, (Given {{V, 0}, {V, 0}, {V, 40}, {V, 40}}));
    ASSERT_TRUE(feeder.keptAvcConfiguration());
    // Another configuration reconfigures the pipeline and goes in behind a format change.
    video(80, other);
    feeder.pass();
    EXPECT_EQ(handOff->reconfigures, 1);
    EXPECT_EQ(handOff->given.back(), (std::pair<int32_t, int32_t>(V, 80)));
    EXPECT_EQ(handOff->given[handOff->given.size() - 2], (std::pair<int32_t, int32_t>(StreamSample::kVideoFormatChange, 80)));
}

TEST_F(StreamDataFeederTest, AStreamWhoseAudioStopsGoesOnAsVideoOnly)
{
    struct Case
    {
        double playhead;
        bool videoOnly;
    };
    // The last audio (at 100) is 50 ms ahead of the playhead in the first case, 100 ms in the second.
    for (const Case& c : {Case {0.05, true}, Case {0.0, false}}) {
        SCOPED_TRACE(c.playhead);
        StreamDataFeeder local {buffer, state};
        HandOff* pipeline = new HandOff;
        pipeline->refuseVideoFrom = 200;
        for (uint32_t t = 0; t <= 100; t += 20)
            audio(t);
        for (uint32_t t = 0; t <= 400; t += 40)
            video(t);
        StreamFormat format;
        FormatDetails details;
        local.probeCodecs(format, details);
        local.setPipeline(pipeline, format, details);
        state.playhead = c.playhead;
        state.syncPending = false;
        local.pass();
        EXPECT_EQ(local.audioFormat() == kNoMedia, c.videoOnly);
        EXPECT_EQ(state.syncPending.load(), c.videoOnly);
        if (c.videoOnly) {
            EXPECT_EQ(state.syncTarget.load(), 50);
        }
        pipeline->release();
        buffer.reset(false, false);
        state.syncPending = false;
        state.syncTarget = -1;
    }
}

TEST_F(StreamDataFeederTest, ASeekFrameGroupStartsThePipelineThereWithItsConfigurations)
{
    const std::vector<uint8_t> key = {0x17, 1, 0, 0, 0, 9}, inter = {0x27, 1, 0, 0, 0, 9};
    const std::vector<uint8_t> groupStart = {0x57, 0}, groupEnd = {0x57, 1};
    video(0, {0x17, 0, 0, 0, 0, 1, 0x64, 0, 0x1f});
    buffer.enqueue(message(8, 0, {0xaf, 0, 0x12, 0x10}), true);
    video(0, key);
    audio(0, 0xaf);
    start();
    feeder.pass();
    EXPECT_EQ(handOff->given, (Given {{V, 0}, {V, 0}, {A, 0}, {A, 0}}));
    handOff->given.clear();
    // Nothing shown yet: the pipeline goes to the group, the kept configurations and a gap first
    // (sound ahead of pictures); the group's pictures sit just inside its marks.
    video(2000, groupStart);
    video(2000, key);
    video(2040, inter);
    video(2080, groupEnd);
    video(2080, inter);
    feeder.pass();
    EXPECT_EQ(handOff->seeks, (std::vector<int32_t> {2001}));
    EXPECT_EQ(handOff->given, (Given {{A, 2001}, {Gap, 2001}, {V, 2000}, {V, 1999}, {V, 2041}, {V, 2080}}));
    handOff->given.clear();
    // Once a frame was shown a group moves nothing; a start with nothing behind it is dropped.
    state.framesPresented = 1;
    video(3000, groupStart);
    video(3000, key);
    video(3040, groupEnd);
    feeder.pass();
    video(4000, groupStart);
    feeder.pass();
    video(4040, inter);
    feeder.pass();
    EXPECT_EQ(handOff->seeks.size(), 1u);
    EXPECT_EQ(handOff->given, (Given {{V, 3001}, {V, 4040}}));
    EXPECT_TRUE(buffer.empty());
}

TEST_F(StreamDataFeederTest, ATransitionFeedsUpToItsSwitchPoint)
{
    for (uint32_t t = 0; t <= 150; t += 50)
        audio(t);
    start();
    state.transitionTarget = 100;
    feeder.pass();
    EXPECT_EQ(handOff->given, (Given {{A, 0}, {A, 50}, {A, 100}}));
    state.transitionTarget = -1;
    feeder.pass();
    EXPECT_EQ(handOff->given.back(), (std::pair<int32_t, int32_t>(A, 150)));
}

TEST_F(StreamDataFeederTest, TheEndOfInputIsToldOnceTheQueuesRunDry)
{
    video(0);
    start();
    buffer.markInputEnded();
    feeder.pass();
    EXPECT_TRUE(handOff->ended);
    EXPECT_TRUE(feeder.endOfInputTold());
}

// The pipeline cannot change its sound to AAC in place: what came before is fed, then the stream
// asks for a pipeline of its own and the AAC waits for it.
TEST_F(StreamDataFeederTest, SoundTurningToAacAsksForANewPipeline)
{
    for (uint32_t t = 0; t < 40; t += 20)
        buffer.enqueue(message(8, t, std::vector<uint8_t>(1 + 882 * 4, 0x3f)), true);
    buffer.enqueue(message(8, 40, {0xaf, 0, 0x12, 0x10}), true);
    StreamFormat format;
    FormatDetails details;
    feeder.probeCodecs(format, details);
    auto* pipeline = new ThreadedMediaComponent;
    ASSERT_TRUE(pipeline->open(format, details));
    feeder.setPipeline(pipeline, format, details);
    feeder.pass();
    EXPECT_TRUE(feeder.rebuildRequested());
    EXPECT_EQ(state.lastFedAudio.load(), 20);
    ASSERT_NE(buffer.peekHead(0), nullptr);
    EXPECT_EQ(buffer.peekHead(0)->timestamp, 40u);
    EXPECT_EQ(feeder.audioFormat(), 48);
    feeder.setPipeline(nullptr, format, details);
    pipeline->release();
}

TEST_F(StreamDataFeederTest, TheThreadFeedsARealPipelineAndStopsAtOnce)
{
    for (uint32_t t = 0; t < 200; t += 20)
        buffer.enqueue(message(8, t, std::vector<uint8_t>(1 + 882 * 4, 0x3f)), true);
    StreamFormat format;
    FormatDetails details;
    feeder.probeCodecs(format, details);
    EXPECT_EQ(format.audioFormat, 48);
    auto* pipeline = new ThreadedMediaComponent;
    ASSERT_TRUE(pipeline->open(format, details));
    feeder.setPipeline(pipeline, format, details);
    feeder.start();
    for (int i = 0; i < 200 && !buffer.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(state.lastFedAudio.load(), 180);
    feeder.stop();
    EXPECT_FALSE(feeder.running());
    // The wake ends its pass's wait: nothing like a slow join.
    EXPECT_LT(feeder.lastJoinMs(), kSlowJoinMs);
    pipeline->release();
}

} // namespace
} // namespace net::stream
