#include "codecs/PlayerRules.h"
#include "display/ReaderBuffer.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/SBitmapCore.h"
#include "platform/ios/base/AsyncJobWorker.h"
#include "platform/ios/base/BitmapDecodeWorker.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

namespace platform {
namespace {

class DecodeServices final : public display::BitmapServices
{
public:
    display::BitmapCache& bitmapCache() override { return cache; }
    const codecs::PlayerRules& decoderRules() const override { return rules; }
    void reportBadContent() override {}
    display::BackgroundDecodeQueue* backgroundDecodeQueue() override { return queue; }

    display::BitmapCache cache;
    codecs::PlayerRules rules{13};
    display::BackgroundDecodeQueue* queue = nullptr;
};

class ReadyListener final : public display::DecodeListener
{
public:
    void contentReady(display::SBitmapCore& bitmap) override { readyWithPixels = bitmap.hasPixels(); }
    bool readyWithPixels = false;
};

// A lossless tag: one opaque 32-bit 3 x 2 image, long form.
std::vector<uint8_t> losslessTag()
{
    std::vector<uint8_t> rows(3 * 2 * 4, 0xFF);
    uLongf size = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, rows.data(), uLong(rows.size()));
    std::vector<uint8_t> body = {1, 0, 5, 3, 0, 2, 0};
    body.insert(body.end(), packed.begin(), packed.begin() + std::ptrdiff_t(size));
    std::vector<uint8_t> tag = {uint8_t((20 << 6) | 0x3F), uint8_t((20 << 6) >> 8)};
    for (int i = 0; i < 4; ++i)
        tag.push_back(uint8_t(body.size() >> (8 * i)));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

class BitmapDecodeWorkerTest : public host::testing::HeapHostTest
{
protected:
    bool waitForMessages(size_t count)
    {
        for (int i = 0; i < 2000; ++i) {
            if (player.queuedMessageCount() >= count)
                return true;
            usleep(1000);
        }
        return false;
    }

    player::ASyncManager manager;
    player::testing::TestPlayer player{manager, nullptr};
};

TEST_F(BitmapDecodeWorkerTest, DecodesOnTheSharedWorkerAndCompletesOnTheMainThread)
{
    const std::vector<uint8_t> tag = losslessTag();
    display::ReaderBuffer* buffer = display::ReaderBuffer::wrap(tag.data(), int32_t(tag.size()), nullptr);
    display::SBitmapCore bitmap(display::BitmapTagSource{buffer, 0, int32_t(tag.size()), 0, -1});
    buffer->release();
    BitmapDecodeWorker queue(&player);
    DecodeServices services;
    services.queue = &queue;
    ReadyListener listener;
    ASSERT_NE(display::startBackgroundDecode(services, bitmap, 2, &listener), nullptr);
    ASSERT_NE(player.sharedJobWorker, nullptr);
    ASSERT_TRUE(waitForMessages(1));
    player.processAsyncMessages(1000);
    EXPECT_TRUE(listener.readyWithPixels);
    EXPECT_EQ(bitmap.fetch(2, 1).packed(), 0xFFFFFFFFu);
    auto* worker = static_cast<AsyncJobWorker*>(player.sharedJobWorker);
    worker->retire();
    worker->waitForThreadEnd();
}

} // namespace
} // namespace platform
