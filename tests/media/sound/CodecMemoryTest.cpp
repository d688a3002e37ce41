#include "media/sound/CodecMemory.h"

#include "gc/FixedAlloc.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "gc/ManualAllocator.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"
#include "sound/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace media {
namespace {

using namespace voicetest;

bool pageAligned(const void* block)
{
    return (reinterpret_cast<uintptr_t>(block) & 4095) == 0;
}

gc::ManualAllocator& manualAllocator()
{
    return gc::GCHeap::instance()->manualAllocator();
}

using CodecMemoryTest = CodecHeapTest;

TEST_F(CodecMemoryTest, TwoThousandSixteenBytesComeFromAPoolAndOneMoreFromPages)
{
    void* pooled = codecAllocate(2016);
    ASSERT_NE(pooled, nullptr);
    EXPECT_FALSE(pageAligned(pooled));
    EXPECT_EQ(gc::FixedBlock::of(pooled)->size, 2016u);

    void* paged = codecAllocate(2017);
    ASSERT_NE(paged, nullptr);
    EXPECT_TRUE(pageAligned(paged));
    EXPECT_EQ(gc::GCHeap::instance()->runSize(paged), 1u);

    // Nothing asked for is still a block; zeroed blocks are zero even where a block was before.
    void* empty = codecAllocate(0);
    EXPECT_NE(empty, nullptr);
    auto* dirty = static_cast<uint8_t*>(codecAllocate(100));
    std::fill(dirty, dirty + 100, uint8_t(0xee));
    codecFree(dirty);
    auto* zeroed = static_cast<uint8_t*>(codecAllocateZeroed(25, 4));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::count(zeroed, zeroed + 100, 0), 100);
    EXPECT_EQ(codecAllocateZeroed(std::numeric_limits<size_t>::max() / 2, 3), nullptr);

    for (void* block : {pooled, paged, empty, static_cast<void*>(zeroed)})
        codecFree(block);
    codecFree(nullptr);
    EXPECT_EQ(manualAllocator().usage().bytesInUse, 0u);
}

TEST_F(CodecMemoryTest, ReallocateKeepsTheSmallerOfTheTwoSizes)
{
    // Pool to a smaller pool, pool to pages, pages to more pages, pages to a pool.
    const size_t sizes[] = {300, 40, 9000, 20000, 100};
    auto* block = static_cast<uint8_t*>(codecReallocate(nullptr, sizes[0]));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < sizes[0]; ++i)
        block[i] = uint8_t(i * 7);
    size_t kept = sizes[0];
    for (size_t step = 1; step < std::size(sizes); ++step) {
        block = static_cast<uint8_t*>(codecReallocate(block, sizes[step]));
        ASSERT_NE(block, nullptr);
        kept = std::min(kept, sizes[step]);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(block[i], uint8_t(i * 7)) << "size " << sizes[step] << " byte " << i;
        // Bytes past what was kept are the new block's own.
        for (size_t i = kept; i < sizes[step]; ++i)
            block[i] = uint8_t(i * 7);
        kept = sizes[step];
    }
    codecFree(block);
    EXPECT_EQ(manualAllocator().usage().bytesInUse, 0u);
}

TEST_F(CodecMemoryTest, PowerFollowsTheScriptRules)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double x, y, expected;
    } cases[] = {{1, nan, nan},   {1, inf, nan},     {-1, -inf, nan},  {nan, 0, 1},       {nan, -0.0, 1},
                 {-inf, 3, -inf}, {-inf, -3, -0.0},  {-0.0, -1, -inf}, {-8, 1.0 / 3, nan}, {10, -1, 0.1},
                 {10, 1, 10},     {2, 0.5, M_SQRT2}, {0, 0, 1},        {0.5, inf, 0},      {2, -inf, 0}};
    for (const Case& c : cases) {
        const double got = codecPow(c.x, c.y);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.x << " ^ " << c.y;
        } else {
            EXPECT_EQ(got, c.expected) << c.x << " ^ " << c.y;
            EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.x << " ^ " << c.y;
        }
    }
}

// Hands every buffer straight back, counting those that carried audio.
class CountingOutput final : public StreamAudioOutput
{
public:
    explicit CountingOutput(int& played) : played_(played) {}
    bool start() override { return true; }
    void stop() override {}
    void shutdown() override {}
    void pause() override {}
    void resume() override {}
    bool isPaused() const override { return false; }
    void enqueue(StreamAudioBuffer* buffer) override
    {
        played_ += buffer->length > 0;
        buffer->owner->bufferDone(buffer);
    }

private:
    int& played_;
};

// A heap at its hard limit: the codecs' pools cannot grow.
class ExhaustedCodecMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gc::HeapSettings settings;
        settings.initialPages = 16;
        settings.hardLimit = 48;
        gc::GCHeap::create(settings);
    }
    void TearDown() override { EXPECT_EQ(gc::GCHeap::destroy(), 0u); }

    // Takes every page the heap can still give.
    void exhaust()
    {
        while (void* block = codecAllocate(4096))
            taken_.push_back(block);
    }
    void giveBack()
    {
        for (void* block : taken_)
            codecFree(block);
        taken_.clear();
    }

    std::vector<void*> taken_;
};

StreamMessage* nellymoserMessage(uint32_t timestamp)
{
    const auto packets = fixturePackets("nelly_tone8000.packets");
    StreamMessage* message = StreamMessage::create(int32_t(1 + packets.at(0).size()));
    message->payload()[0] = 0x52;
    std::copy(packets[0].begin(), packets[0].end(), message->payload() + 1);
    message->timestamp = timestamp;
    return message;
}

TEST_F(ExhaustedCodecMemoryTest, APoolThatCannotGrowAnswersNullAndThePacketIsDropped)
{
    int played = 0;
    StreamAudioPlayer player(nullptr, std::make_unique<CountingOutput>(played), false);
    exhaust();
    ASSERT_FALSE(taken_.empty());
    const uint64_t chunks = manualAllocator().poolFor(24).numBlocks();
    EXPECT_EQ(codecAllocate(24), nullptr);
    EXPECT_EQ(manualAllocator().poolFor(24).numBlocks(), chunks);
    EXPECT_EQ(codecReallocate(nullptr, 3000), nullptr);
    EXPECT_EQ(SoundDecoder::create(soundformat::kSpeex), nullptr);

    player.push(nellymoserMessage(0), nullptr, nullptr);
    EXPECT_EQ(played, 0);

    giveBack();
    player.push(nellymoserMessage(100), nullptr, nullptr);
    EXPECT_EQ(played, 1);
}

} // namespace
} // namespace media
