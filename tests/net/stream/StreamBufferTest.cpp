#include "net/stream/StreamBuffer.h"

#include "media/sound/StreamMessage.h"

#include "tests/net/stream/TestMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace net::stream {
namespace {

using testing::message;

media::StreamMessage* audio(uint32_t timestamp)
{
    return message(8, timestamp, {0x2f, 1, 2});
}

std::vector<std::string> codes(const std::vector<BufferNotice>& notices)
{
    std::vector<std::string> out;
    for (const BufferNotice& notice : notices)
        out.push_back(notice.code + (notice.description.empty() ? "" : " " + notice.description));
    return out;
}

class StreamBufferTest : public ::testing::Test {
protected:
    uint32_t now = 10000;
    PlaybackState state;
    StreamBuffer buffer {[this] { return now; }, state};
};

TEST_F(StreamBufferTest, ReadyAtTheBufferTimeAndFullAtTheNextRun)
{
    buffer.setBufferTime(2000);
    for (uint32_t t = 0; t <= 1500; t += 100)
        buffer.enqueue(audio(t));
    EXPECT_TRUE(buffer.buffering());
    EXPECT_EQ(buffer.bufferLength(false), 1500u);
    now += 200;
    EXPECT_TRUE(codes(buffer.runNotifications()).empty());
    buffer.enqueue(audio(2000));
    EXPECT_FALSE(buffer.buffering());
    // Runs closer than 100 ms apart: the second does nothing.
    now += 50;
    EXPECT_TRUE(codes(buffer.runNotifications()).empty());
    now += 60;
    EXPECT_EQ(codes(buffer.runNotifications()), (std::vector<std::string> {"NetStream.Buffer.Full"}));
    // Dry while playing: empty, which a full one went before.
    while (media::StreamMessage* played = buffer.popHead(0))
        played->release();
    buffer.enterBuffering();
    now += 200;
    EXPECT_EQ(codes(buffer.runNotifications()), (std::vector<std::string> {"NetStream.Buffer.Empty"}));
}

TEST_F(StreamBufferTest, AZeroLengthAudioMessageEndsTheBufferingOfALiveStreamOnly)
{
    for (const bool recorded : {false, true}) {
        buffer.reset(false, false);
        buffer.setRecorded(recorded);
        buffer.setBufferTime(1000);
        buffer.enqueue(audio(0));
        buffer.enqueue(audio(60));
        buffer.enqueue(message(8, 60, {}));
        EXPECT_EQ(buffer.buffering(), recorded) << recorded;
    }
}

TEST_F(StreamBufferTest, VideoWaitsForAKeyframeAndAudioForAPlayableFormat)
{
    buffer.setBufferTime(5000);
    buffer.enqueue(message(9, 0, {0x22, 0}));
    EXPECT_EQ(buffer.peekHead(1), nullptr);
    buffer.enqueue(message(9, 40, {0x12, 0}));
    buffer.enqueue(message(9, 80, {0x22, 0}));
    EXPECT_EQ(buffer.kindLength(1), 40);
    // Format 9 is none the sound decoders play; 10 (AAC) is.
    buffer.enqueue(message(8, 0, {0x9f, 0}));
    EXPECT_EQ(buffer.peekHead(0), nullptr);
    buffer.enqueue(message(8, 0, {0xaf, 0}));
    EXPECT_NE(buffer.peekHead(0), nullptr);
    EXPECT_EQ(buffer.lastTimestamp(), 80u);
    // What is due goes earliest first across the kinds.
    std::vector<uint32_t> taken;
    while (media::StreamMessage* due = buffer.takeEarliestDue(50)) {
        taken.push_back(due->timestamp * 10 + uint32_t(due->kind()));
        due->release();
    }
    EXPECT_EQ(taken, (std::vector<uint32_t> {0, 401}));
    buffer.enqueue(message(9, 40, {0x22, 0}));
    // Nothing is taken without a buffer time.
    buffer.setBufferTime(0);
    buffer.enqueue(message(9, 120, {0x22, 0}));
    EXPECT_EQ(buffer.kindBytes(1), 4);
}

TEST_F(StreamBufferTest, TheLengthRunsFromThePlayheadToWhatWasPlayed)
{
    state.syncPending = false;
    state.playhead = 3;
    state.lastFedAudio = 4500;
    EXPECT_EQ(buffer.bufferLength(true), 1500u);
    EXPECT_EQ(buffer.bufferLength(false), 0u);
}

TEST_F(StreamBufferTest, TheClockCatchesUpBeyondTheMaximumBufferTime)
{
    state.syncPending = false;
    state.bufferTimeMax = 4000;
    buffer.setBufferTime(1000);
    for (auto [length, rate] : {std::pair {11000u, 16}, {8000u, 32}, {6000u, 64}, {4500u, 64}, {3000u, 0}}) {
        state.lastFedAudio = int32_t(length);
        EXPECT_EQ(buffer.catchUpRate(), rate) << length;
    }
    // A recorded stream never does.
    state.lastFedAudio = 11000;
    buffer.setRecorded(true);
    EXPECT_EQ(buffer.catchUpRate(), 0);
    buffer.setRecorded(false);
    // At 1/16 faster the clock gains a millisecond every 16.
    buffer.startClock(0);
    now += 160;
    EXPECT_EQ(buffer.currentTime(nullptr), 170);
}

TEST_F(StreamBufferTest, NoticesGoOutInTheirOrder)
{
    buffer.setBufferTime(1000);
    buffer.setSeekNotify(5000);
    buffer.setPendingPlayStop(true);
    buffer.markInputEnded();
    now += 100;
    EXPECT_EQ(codes(buffer.runNotifications()),
              (std::vector<std::string> {"NetStream.Seek.Notify Seeking 5000;client-inBufferSeek", "NetStream.Play.Start",
                                         "NetStream.Play.Stop", "NetStream.Buffer.Full", "NetStream.Buffer.Flush"}));
    EXPECT_TRUE(state.serverPlayStarted);
    EXPECT_TRUE(state.serverStreamStopped);
}


// What the feeder hands on, as it would: each head taken in time order and recorded behind.
void feedUpTo(StreamBuffer& buffer, uint32_t until)
{
    for (;;) {
        media::StreamMessage* next = buffer.takeEarliestDue(until);
        if (!next)
            return;
        buffer.recordPlayed(*next);
        next->release();
    }
}

media::StreamMessage* avc(uint32_t timestamp, uint8_t frame, uint8_t packet, int32_t composition = 0)
{
    return message(9, timestamp, {uint8_t(frame << 4 | 7), packet, uint8_t(composition >> 16), uint8_t(composition >> 8), uint8_t(composition), 0xAB});
}

TEST_F(StreamBufferTest, AnInBufferSeekStartsAtTheKeyframeBehindItsConfiguration)
{
    state.backBufferInUse = true;
    buffer.setBufferTime(1000);
    buffer.setBackBufferTime(10000);
    // The AVC configuration at 0, keyframes at 0 and 4000, pictures every 40 ms to 6000.
    buffer.enqueue(avc(0, 1, 0));
    for (uint32_t t = 0; t <= 6000; t += 40)
        buffer.enqueue(avc(t, t % 4000 == 0 ? 1 : 2, 1));
    // A copy of what the server sends again is dropped, a different picture at the same time kept.
    buffer.enqueue(avc(6000, 2, 1));
    buffer.enqueue(message(9, 6000, {0x27, 1, 0, 0, 0, 0xCD}));
    // The configuration, 151 pictures and the other one, of 6 bytes each.
    EXPECT_EQ(buffer.kindBytes(1), 153 * 6);
    feedUpTo(buffer, 5400);
    state.playhead = 5.4;
    state.syncPending = false;
    now += 200;
    EXPECT_EQ(codes(buffer.runNotifications()), std::vector<std::string> {"NetStream.Buffer.Full"});

    // Past what is held: nothing changes.
    EXPECT_FALSE(buffer.seekInBuffer(7000));
    EXPECT_EQ(buffer.peekHead(1)->timestamp, 5440u);

    ASSERT_TRUE(buffer.seekInBuffer(5000));
    media::StreamMessage* header = buffer.popHead(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->timestamp, 4000u);
    EXPECT_EQ(header->payload()[1], 0);
    const media::StreamMessage* keyframe = buffer.peekHead(1);
    EXPECT_EQ(keyframe->timestamp, 4000u);
    EXPECT_EQ(keyframe->payload()[0], 0x17);
    EXPECT_DOUBLE_EQ(state.playhead, 5.0);
    // The pictures before the keyframe wait behind: 0 to 3960, and the configuration.
    EXPECT_EQ(buffer.backBufferCount(), 101u);
    EXPECT_EQ(buffer.backBufferHeadTime(), 0);
    header->release();
    buffer.setSeekNotify(5000);
    now += 200;
    EXPECT_EQ(codes(buffer.runNotifications()), (std::vector<std::string> {"NetStream.Seek.Notify Seeking 5000;client-inBufferSeek", "NetStream.Play.Start"}));
    // A reset that keeps the position: playing, the buffer is full again; paused, it tells a flush.
    for (const bool paused : {false, true}) {
        state.paused = paused;
        buffer.reset(false, true);
        now += 200;
        EXPECT_EQ(codes(buffer.runNotifications()), std::vector<std::string> {paused ? "NetStream.Buffer.Flush" : "NetStream.Buffer.Full"}) << paused;
    }
}

TEST_F(StreamBufferTest, AStepCountsPicturesInTheOrderTheyShow)
{
    state.backBufferInUse = true;
    buffer.setBufferTime(1000);
    buffer.setBackBufferTime(10000);
    // Decoded at 0, 40, 80, 120: shown at 0, 160, 80, 120 (the B-pictures of the second after it).
    buffer.enqueue(avc(0, 1, 1));
    buffer.enqueue(avc(40, 2, 1, 120));
    buffer.enqueue(avc(80, 2, 1));
    buffer.enqueue(avc(120, 2, 1));
    feedUpTo(buffer, 0);
    EXPECT_EQ(buffer.stepTarget(1, 0, true), 80);
    EXPECT_EQ(buffer.stepTarget(2, 0, true), 120);
    EXPECT_EQ(buffer.stepTarget(3, 0, true), 160);
    EXPECT_EQ(buffer.stepTarget(4, 0, true), -1);
    feedUpTo(buffer, 120);
    EXPECT_EQ(buffer.stepTarget(-1, 120, true), 80);
    EXPECT_EQ(buffer.stepTarget(-2, 120, true), 0);
}
} // namespace
} // namespace net::stream
