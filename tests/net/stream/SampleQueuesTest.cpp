#include "net/stream/OutgoingMessageQueue.h"
#include "net/stream/SampleQueues.h"

#include "media/sound/StreamMessage.h"

#include "tests/net/stream/TestMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace net::stream {
namespace {

using testing::message;

// A VP6 video tag of the frame type, padded to `size` bytes.
media::StreamMessage* video(uint32_t timestamp, int32_t frameType, size_t size = 8)
{
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = uint8_t(frameType << 4 | 4);
    return message(9, timestamp, bytes);
}

StreamSample* videoSample(int32_t time, int32_t frameType, size_t size = 8)
{
    return StreamSample::wrap(video(uint32_t(time), frameType, size));
}

StreamSample* audioSample(int32_t time, size_t size = 8)
{
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = 0x2f;
    return StreamSample::wrap(message(8, uint32_t(time), bytes));
}

TEST(StreamSampleTest, KindsFrameTypesAndPresentationTimes)
{
    // AVC with composition offsets -100 and +40; VP6 has none.
    StreamSample* earlier = StreamSample::wrap(message(9, 1000, {0x27, 1, 0xff, 0xff, 0x9c, 0}));
    StreamSample* later = StreamSample::wrap(message(9, 1000, {0x27, 1, 0x00, 0x00, 0x28, 0}));
    StreamSample* vp6 = StreamSample::wrap(message(9, 1000, {0x34, 0, 0xff, 0xff, 0x9c}));
    EXPECT_EQ(earlier->presentationTime(), 900);
    EXPECT_EQ(later->presentationTime(), 1040);
    EXPECT_EQ(vp6->presentationTime(), 1000);
    EXPECT_EQ(earlier->frameType, StreamSample::kInterFrame);
    EXPECT_EQ(earlier->headerLength, 5);
    EXPECT_EQ(vp6->frameType, StreamSample::kDisposableFrame);
    EXPECT_EQ(vp6->headerLength, 1);
    struct Case {
        uint8_t type;
        std::vector<uint8_t> payload;
        int32_t kind;
        int32_t frameType;
        int32_t headerLength;
    };
    const Case cases[] = {
        {9, {0x17, 0, 0, 0, 0}, StreamSample::kVideo, StreamSample::kConfiguration, 5},  // AVC sequence header
        {9, {0x17, 2, 0, 0, 0}, StreamSample::kVideo, StreamSample::kConfiguration, 5},  // AVC end of sequence
        {9, {0x12, 0}, StreamSample::kVideo, StreamSample::kKeyframe, 1},
        {9, {0x42, 0}, StreamSample::kVideo, StreamSample::kNoFrameType, 1},
        {8, {0xaf, 0, 0x12}, StreamSample::kAudio, StreamSample::kConfiguration, 2},  // AAC sequence header
        {8, {0xaf, 1, 0x12}, StreamSample::kAudio, StreamSample::kNoFrameType, 2},
        {8, {0x2f, 1}, StreamSample::kAudio, StreamSample::kNoFrameType, 1},
        {8, {}, StreamSample::kAudioMarker, StreamSample::kNoFrameType, 0},
    };
    for (const Case& c : cases) {
        StreamSample* sample = StreamSample::wrap(message(c.type, 5, c.payload));
        EXPECT_EQ(sample->kind, c.kind);
        EXPECT_EQ(sample->frameType, c.frameType) << int(c.payload.empty() ? 0 : c.payload[0]);
        EXPECT_EQ(sample->headerLength, c.headerLength);
        EXPECT_EQ(sample->length, int32_t(c.payload.size()));
        sample->release();
    }
    // A video info frame is no sample: the message stays the caller's.
    media::StreamMessage* info = message(9, 1, {0x54, 0});
    EXPECT_EQ(StreamSample::wrap(info), nullptr);
    info->release();
    // A sample of its own bytes keeps them past the source.
    std::vector<uint8_t> bytes {1, 2, 3};
    StreamSample* own = StreamSample::make(StreamSample::kAudio, 7, 0, bytes.data(), 3);
    bytes[0] = 9;
    EXPECT_EQ(own->payload[0], 1);
    own->addRef();
    own->release();
    own->release();
    for (StreamSample* sample : {earlier, later, vp6})
        sample->release();
}

TEST(DecoderInputQueueTest, CatchUpJumpsToTheKeyframeAtOrBeforeTheTime)
{
    DecoderInputQueue queue;
    for (auto [time, type] : {std::pair {0, 1}, {40, 2}, {80, 1}, {120, 2}, {600, 2}})
        queue.push(videoSample(time, type));
    EXPECT_EQ(queue.bytes(), 40);
    EXPECT_EQ(queue.span(), 600u);
    int32_t dropped = -1;
    StreamSample* taken = queue.takeForTime(500, dropped);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->decodeTime, 80);
    EXPECT_EQ(dropped, 2);
    taken->release();
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.bytes(), 16);
    // Keeping up: the next sample, nothing dropped.
    taken = queue.takeForTime(130, dropped);
    EXPECT_EQ(taken->decodeTime, 120);
    EXPECT_EQ(dropped, 0);
    taken->release();
    queue.flush(false);
    EXPECT_EQ(queue.takeForTime(0, dropped), nullptr);

    // A configuration sample at the head goes at once.
    queue.push(StreamSample::wrap(message(9, 0, {0x17, 0, 0, 0, 0})));
    queue.push(videoSample(40, 1));
    queue.push(videoSample(600, 2));
    taken = queue.takeForTime(500, dropped);
    EXPECT_EQ(taken->frameType, StreamSample::kConfiguration);
    EXPECT_EQ(dropped, 0);
    taken->release();
    // Without a keyframe before the time the oldest goes.
    queue.flush(false);
    queue.push(videoSample(0, 2));
    queue.push(videoSample(40, 2));
    taken = queue.takeForTime(500, dropped);
    EXPECT_EQ(taken->decodeTime, 0);
    EXPECT_EQ(dropped, 0);
    taken->release();
}

TEST(DecoderInputQueueTest, AFlushThatKeepsAMarkerKeepsOnlyTheNewest)
{
    DecoderInputQueue queue;
    queue.push(audioSample(0));
    queue.push(StreamSample::make(StreamSample::kAudioFormatChange, 10, 0, nullptr, 0));
    queue.push(audioSample(20));
    queue.push(StreamSample::make(StreamSample::kAudioFormatChange, 30, 0, nullptr, 0));
    queue.push(audioSample(40));
    queue.flush(true);
    ASSERT_EQ(queue.size(), 1u);
    StreamSample* kept = queue.popOldest();
    EXPECT_EQ(kept->kind, StreamSample::kAudioFormatChange);
    EXPECT_EQ(kept->decodeTime, 30);
    kept->release();
    EXPECT_EQ(queue.bytes(), 0);
}

// Fills the queue with one keyframe and inter frames of 64 KiB past the budget.
void overBudget(DecoderReplayQueue& queue)
{
    StreamSample* key = videoSample(0, 1, 65536);
    queue.add(key, false);
    key->release();
    for (int32_t i = 1; queue.bytes() <= DecoderReplayQueue::kBudget; ++i) {
        StreamSample* inter = videoSample(i * 40, 2, 65536);
        queue.add(inter, false);
        inter->release();
    }
}

TEST(DecoderReplayQueueTest, TheBudgetRefusesVideoAtThreeAndAudioAtFourMebibytes)
{
    DecoderReplayQueue queue;
    overBudget(queue);
    const uint32_t full = queue.bytes();
    const size_t frames = queue.video().size();
    StreamSample* inter = videoSample(10000, 2, 65536);
    queue.add(inter, false);
    EXPECT_EQ(queue.bytes(), full);
    EXPECT_EQ(queue.video().size(), frames);
    inter->release();
    // Audio is kept until the hard limit is passed.
    while (queue.bytes() <= DecoderReplayQueue::kHardLimit) {
        StreamSample* audio = audioSample(20, 65536);
        queue.add(audio, false);
        audio->release();
    }
    const uint32_t hard = queue.bytes();
    StreamSample* audio = audioSample(30, 100);
    queue.add(audio, false);
    EXPECT_EQ(queue.bytes(), hard);
    audio->release();
    // A keyframe then starts a new group on its own.
    StreamSample* key = videoSample(20000, 1, 100);
    queue.add(key, false);
    key->release();
    ASSERT_EQ(queue.video().size(), 1u);
    EXPECT_EQ(queue.keyframes(), (std::vector<uint32_t> {0}));
    EXPECT_EQ(queue.video()[0]->decodeTime, 20000);
}

TEST(DecoderReplayQueueTest, TrimmingDropsOldGroupsAndDisposableFramesAndHoldsTheConfiguration)
{
    DecoderReplayQueue queue;
    auto add = [&](StreamSample* sample) {
        queue.add(sample, false);
        sample->release();
    };
    add(StreamSample::wrap(message(9, 0, {0x17, 0, 0, 0, 0})));
    add(videoSample(0, 1));
    add(videoSample(40, 3));
    add(videoSample(80, 2));
    add(videoSample(120, 1));
    add(videoSample(160, 3));
    add(audioSample(500));
    add(audioSample(520));
    EXPECT_EQ(queue.keyframes(), (std::vector<uint32_t> {1, 4}));
    // Audio later than t stays whole.
    queue.trimTo(100);
    EXPECT_EQ(queue.audio().size(), 2u);
    // The disposable frame before 100 went; the first group stays while t is before the second keyframe.
    ASSERT_EQ(queue.video().size(), 5u);
    EXPECT_EQ(queue.keyframes(), (std::vector<uint32_t> {1, 3}));
    queue.trimTo(530);
    EXPECT_EQ(queue.keyframes(), (std::vector<uint32_t> {0}));
    EXPECT_EQ(queue.video().front()->decodeTime, 120);
    ASSERT_NE(queue.heldConfiguration(), nullptr);
    EXPECT_EQ(queue.heldConfiguration()->frameType, StreamSample::kConfiguration);
    ASSERT_EQ(queue.audio().size(), 1u);
    EXPECT_EQ(queue.audio()[0]->decodeTime, 520);
    std::vector<StreamSample*> refilled;
    queue.refill(refilled);
    std::vector<int32_t> order;
    for (StreamSample* sample : refilled) {
        order.push_back(sample->frameType == StreamSample::kConfiguration ? -1 : sample->decodeTime);
        sample->release();
    }
    EXPECT_EQ(order, (std::vector<int32_t> {-1, 120, 520}));
    EXPECT_EQ(queue.bytes(), 16u);
}

TEST(HeldMessageQueueTest, ABackwardTimestampDropsItsKindAndVideoSkipsDisposableFrames)
{
    uint32_t now = 1000;
    bool refusing = false;
    HeldMessageQueue queue([&] { return now; }, [&] { return refusing; });
    for (uint32_t t : {800u, 900u, 1000u})
        queue.enqueue(video(t, 2));
    queue.enqueue(message(8, 950, {0x2f, 1}));
    queue.enqueue(video(900, 1));
    EXPECT_EQ(queue.kindSpan(1), 1);
    EXPECT_EQ(queue.peek(1)->timestamp, 900u);
    EXPECT_EQ(queue.peek(0)->timestamp, 950u);
    EXPECT_EQ(queue.span(), 50u);
    now = 1300;
    EXPECT_EQ(queue.idleTime(), 300);
    queue.clear();
    EXPECT_EQ(queue.idleTime(), 0);

    queue.enqueue(video(0, 1));
    queue.enqueue(video(40, 3));
    queue.enqueue(video(80, 3));
    queue.enqueue(video(120, 2));
    EXPECT_EQ(queue.bytes(1), 32);
    media::StreamMessage* first = queue.takeDue(1, 0xffffffff);
    EXPECT_EQ(first->timestamp, 0u);
    first->release();
    media::StreamMessage* second = queue.takeDue(1, 0xffffffff);
    EXPECT_EQ(second->timestamp, 120u);
    second->release();
    EXPECT_EQ(queue.takeDue(1, 0xffffffff), nullptr);
    // Data is due by time only.
    queue.enqueue(message(18, 500, {2, 0, 1, 'x'}));
    EXPECT_EQ(queue.takeDue(2, 499), nullptr);
    media::StreamMessage* data = queue.takeDue(2, 500);
    ASSERT_NE(data, nullptr);
    data->release();
    // Refused while the stream holds back.
    refusing = true;
    queue.enqueue(video(200, 1));
    EXPECT_EQ(queue.peek(1), nullptr);
}

TEST(OutgoingMessageQueueTest, TheBacklogIsKeptWithinTheBufferTime)
{
    uint32_t now = 5000;
    int32_t wakes = 0;
    OutgoingMessageQueue queue([&] { return now; }, [&] { ++wakes; });
    for (auto [asked, stored] : {std::pair {100u, 500u}, {0u, 0u}, {800u, 800u}}) {
        queue.setBufferTime(asked);
        EXPECT_EQ(queue.bufferTime(), stored);
    }
    // Not set up without a stream id.
    queue.setBufferTime(1000);
    queue.enqueue(video(0, 1));
    EXPECT_EQ(queue.span(), 0u);
    queue.setStreamId(5);
    auto fill = [&](uint32_t span) {
        queue.flush();
        queue.enqueue(video(0, 1));
        queue.enqueue(message(8, 0, {0x2f, 1}));
        queue.enqueue(message(8, span, {0x2f, 1}));
        ASSERT_EQ(queue.span(), span);
    };
    // Over the buffer time: disposable frames go, inter frames stay; the next run reports full.
    fill(1200);
    queue.enqueue(video(1210, 3));
    EXPECT_EQ(queue.kindBytes(1), 8);
    queue.enqueue(video(1220, 2));
    EXPECT_EQ(queue.kindBytes(1), 16);
    now += 1000;
    EXPECT_EQ(queue.runNotifications(), (std::vector<std::string> {"NetStream.Buffer.Full"}));
    // Half again over: the video goes, then video waits for a keyframe; audio stays.
    fill(1600);
    queue.enqueue(video(1610, 2));
    EXPECT_EQ(queue.kindBytes(1), 0);
    EXPECT_EQ(queue.kindBytes(0), 4);
    queue.enqueue(video(1620, 2));
    EXPECT_EQ(queue.kindBytes(1), 0);
    queue.enqueue(video(1630, 1));
    EXPECT_EQ(queue.kindBytes(1), 8);
    // Twice over: everything goes before the new message is looked at.
    fill(2100);
    queue.enqueue(message(8, 2110, {0x2f, 1}));
    EXPECT_EQ(queue.kindBytes(0), 2);
    EXPECT_EQ(queue.kindBytes(1), 0);
    queue.enqueue(video(2120, 2));
    EXPECT_EQ(queue.kindBytes(1), 0);
    queue.enqueue(video(2130, 1));
    EXPECT_EQ(queue.kindBytes(1), 8);
    EXPECT_GT(wakes, 0);
    // Pulled by the writer with the stream's id; emptied, it reports empty after full.
    media::StreamMessage* pulled = queue.nextMessage(0);
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(pulled->streamId, 5u);
    pulled->release();
    now += 10;
    pulled = queue.nextMessage(1);
    pulled->release();
    EXPECT_EQ(queue.nextMessage(1), nullptr);
    now += 1000;
    EXPECT_EQ(queue.runNotifications(), (std::vector<std::string> {"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
    // Runs closer than a second apart: the second does nothing.
    queue.enqueue(video(3000, 1));
    now += 600;
    EXPECT_TRUE(queue.runNotifications().empty());
}

// A stream's sound is offered to its queue: without a buffer time or a stream id the queue leaves
// the message to the stream, which sends it straight on; set up, it queues it.
TEST(OutgoingMessageQueueTest, AnOfferedMessageIsTakenOnlyOnceTheQueueIsSetUp)
{
    OutgoingMessageQueue queue([] { return 0u; }, nullptr);
    media::StreamMessage* sound = message(8, 10, {0x52, 1});
    for (auto [bufferTime, streamId] : {std::pair {0u, 5u}, {1000u, 0u}}) {
        queue.setBufferTime(bufferTime);
        queue.setStreamId(streamId);
        EXPECT_FALSE(queue.offer(sound)) << bufferTime << " " << streamId;
    }
    queue.setBufferTime(1000);
    queue.setStreamId(5);
    EXPECT_TRUE(queue.offer(sound));
    media::StreamMessage* pulled = queue.nextMessage(0);
    EXPECT_EQ(pulled, sound);
    if (pulled)
        pulled->release();
}

// A camera's pictures offered while nothing pulls them: the backlog of pictures alone sets the
// span, and it is kept within the buffer time as the sound's is. The queue takes every offer, so
// the stream never sends a dropped picture straight on.
TEST(OutgoingMessageQueueTest, OfferedPicturesPastTheBufferTimeDropAsTheBacklogRulesSay)
{
    uint32_t now = 0;
    OutgoingMessageQueue queue([&] { return now; }, nullptr);
    queue.setBufferTime(1000);
    queue.setStreamId(5);
    struct Offer {
        uint32_t time;
        int32_t frameType;
        uint32_t span; // of the queue once offered
    };
    const Offer offers[] = {
        {0, 2, 0},       // before the first key frame: dropped
        {0, 1, 1},       // the key frame opens the queue
        {1000, 2, 1000}, // at the buffer time: queued
        {1100, 3, 1100}, // a disposable frame at the buffer time still goes in
        {1200, 3, 1100}, // over it: refused
        {1200, 2, 1200}, // an inter frame over it is queued
        {1600, 2, 1600}, // at half again over: queued
        {1700, 2, 0},    // past it: every picture goes, and this one with them
        {1800, 2, 0},    // still waiting for a key frame
        {1900, 1, 1},    // a key frame starts again
        {2000, 2, 100},
    };
    for (const Offer& each : offers) {
        EXPECT_TRUE(queue.offer(video(each.time, each.frameType)));
        EXPECT_EQ(queue.span(), each.span) << each.time << " " << each.frameType;
    }
    now = 1000;
    EXPECT_EQ(queue.runNotifications(), (std::vector<std::string> {"NetStream.Buffer.Full"}));
    // With the microphone's sound queued too, pictures twice over the buffer time take the sound
    // with them; the picture that comes then is a key frame and goes in.
    EXPECT_TRUE(queue.offer(message(8, 2000, {0x2f, 1})));
    EXPECT_TRUE(queue.offer(video(4000, 1)));
    ASSERT_EQ(queue.span(), 2100u);
    EXPECT_TRUE(queue.offer(video(4100, 1)));
    EXPECT_EQ(queue.kindBytes(0), 0);
    EXPECT_EQ(queue.span(), 1u);
}

} // namespace
} // namespace net::stream
