#include "media/sound/StreamMessage.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace net::rtmp {
namespace {

media::StreamMessage* command(size_t length)
{
    std::vector<uint8_t> payload(length, 0);
    return StreamMessageQueue::makeMessage(kAmf0Command, payload.data(), payload.size(), 0);
}

TEST(StreamMessageQueueTest, ReceivingWaitsWhileTheUnreadMessagesFillTheLimit)
{
    StreamMessageQueue queue;
    constexpr size_t kPiece = 1 << 20;
    size_t pushed = 0;
    while (queue.incomingBytes() < StreamMessageQueue::kIncomingLimit) {
        ASSERT_TRUE(queue.pushIncoming(command(kPiece)));
        ++pushed;
    }
    EXPECT_EQ(pushed, StreamMessageQueue::kIncomingLimit / kPiece);
    // The next message waits for the player's thread to take one.
    std::atomic<bool> done {false};
    std::thread receiver([&] {
        EXPECT_TRUE(queue.pushIncoming(command(kPiece)));
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    queue.takeIncoming(kAmf0Command)->release();
    receiver.join();
    EXPECT_TRUE(done);
    // A transport that ends lets a waiting receiver go; what it brings is dropped.
    std::thread late([&] { EXPECT_FALSE(queue.pushIncoming(command(kPiece))); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.stopIncoming();
    late.join();
    EXPECT_FALSE(queue.pushIncoming(command(1)));
    // What arrived before the end is still read.
    size_t taken = 0;
    while (media::StreamMessage* message = queue.takeIncoming(kAmf0Command)) {
        message->release();
        ++taken;
    }
    EXPECT_EQ(taken, pushed);
    EXPECT_EQ(queue.incomingBytes(), 0u);
}

media::StreamMessage* sound(uint32_t streamId, uint32_t timestamp)
{
    const uint8_t payload[] = {0x2a, 0};
    media::StreamMessage* message = StreamMessageQueue::makeMessage(media::StreamMessage::kAudio, payload, sizeof payload, timestamp);
    message->setStreamId(streamId);
    return message;
}

// Sound and pictures leave only on a stream; a limited queue drops its oldest when full.
TEST(StreamMessageQueueTest, OutgoingMediaNeedsAStreamAndALimitedQueueDropsItsOldest)
{
    StreamMessageQueue queue;
    queue.pushOutgoing(sound(0, 1));
    media::StreamMessage* picture = StreamMessageQueue::makeMessage(media::StreamMessage::kVideo, nullptr, 0, 2);
    queue.pushOutgoing(picture);
    queue.pushOutgoing(command(4));
    media::StreamMessage* left = queue.nextMessage(0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->type, kAmf0Command) << "only the command is on stream 0";
    left->release();
    EXPECT_EQ(queue.nextMessage(0), nullptr);

    queue.setLimit(4, 2);
    for (uint32_t time = 1; time <= 5; ++time)
        queue.pushOutgoing(sound(1, time));
    std::vector<uint32_t> times;
    while (media::StreamMessage* message = queue.nextMessage(0)) {
        times.push_back(message->timestamp);
        message->release();
    }
    EXPECT_EQ(times, (std::vector<uint32_t> {3, 4, 5}));
}

} // namespace
} // namespace net::rtmp
