#include "media/sound/StreamMessage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace media {
namespace {

TEST(StreamMessage, KindAndCodecByType)
{
    struct Case {
        uint8_t type;
        uint8_t first;
        StreamMessage::Kind kind;
        int32_t codec;
    } cases[] = {
        {8, 0xaf, StreamMessage::Kind::kAudio, 10},  {9, 0x17, StreamMessage::Kind::kVideo, 7},
        {23, 0, StreamMessage::Kind::kAggregate, -1}, {20, 0x17, StreamMessage::Kind::kData, -1},
        {18, 0, StreamMessage::Kind::kData, -1},      {0x28, 0x2f, StreamMessage::Kind::kAudio, 2},
    };
    for (const Case& c : cases) {
        StreamMessage* message = StreamMessage::create(1);
        message->type = c.type;
        message->payload()[0] = c.first;
        EXPECT_EQ(message->kind(), c.kind) << int(c.type);
        EXPECT_EQ(message->codecId(), c.codec) << int(c.type);
        message->release();
    }
}

TEST(StreamMessage, FourZeroBytesFollowThePayload)
{
    for (int32_t capacity : {0, 3, 1000}) {
        StreamMessage* message = StreamMessage::create(capacity);
        ASSERT_NE(message->payload(), nullptr);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(message->payload()[capacity + i], 0) << capacity;
        ASSERT_TRUE(message->reserve(capacity + 10));
        EXPECT_EQ(message->payloadSize(), capacity) << "reserving keeps the size";
        EXPECT_EQ(message->payload()[capacity + 10 + 3], 0);
        message->release();
    }
}

// Messages live and die on network, media and player threads at once: the process's payload
// total must come back to where it was.
TEST(StreamMessage, LivePayloadTotalAcrossThreads)
{
    const int64_t before = StreamMessage::livePayloadBytes();
    StreamMessage* held = StreamMessage::create(1000);
    EXPECT_EQ(StreamMessage::livePayloadBytes(), before + 1000);
    ASSERT_TRUE(held->resizePayload(5000));
    EXPECT_EQ(StreamMessage::livePayloadBytes(), before + 5000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                StreamMessage* message = StreamMessage::create(i % 300);
                message->reserve(i % 700);
                message->release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    held->release();
    EXPECT_EQ(StreamMessage::livePayloadBytes(), before);
}

} // namespace
} // namespace media
