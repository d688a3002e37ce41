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

} // namespace
} // namespace net::rtmp
