// Bitmap tags: the first byte picks the tag code, the next two give the body's length, the body follows
// and whatever is left stands for the movie's shared JPEG tables. The tag is decoded as a header, in
// full and into reduced levels.

#include "codecs/PlayerRules.h"
#include "display/ReaderBuffer.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/BitmapDecodeJob.h"
#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/SBitmapCore.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

class FuzzServices final : public display::BitmapServices {
public:
    display::BitmapCache& bitmapCache() override { return cache; }
    const codecs::PlayerRules& decoderRules() const override { return rules; }
    void reportBadContent() override {}

    display::BitmapCache cache{2};
    // Content version 10 allows at most 16 million pixels: the decoders stay within memory.
    codecs::PlayerRules rules{10};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1 << 20))
        return 0;
    static constexpr int codes[] = {6, 20, 21, 35, 36, 90};
    const int code = codes[data[0] % 6];
    const size_t tagLength = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
    std::vector<uint8_t> bytes = {uint8_t((code << 6) | 0x3F), uint8_t((code << 6) >> 8)};
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(tagLength >> (8 * i)));
    bytes.insert(bytes.end(), data + 3, data + 3 + tagLength);
    const int32_t tablesPosition = int32_t(bytes.size());
    bytes.insert(bytes.end(), data + 3 + tagLength, data + size);
    display::ReaderBuffer* buffer = display::ReaderBuffer::wrap(bytes.data(), int32_t(bytes.size()), nullptr);
    FuzzServices services;
    {
        const display::BitmapTagSource source{buffer, 0, tablesPosition, tablesPosition,
                                              int32_t(bytes.size()) - tablesPosition};
        display::SBitmapCore bitmap(source);
        bitmap.hasAlphaChannel(services);
        bitmap.lockBits(false);
        bitmap.fetch(1, 1);
        bitmap.unlockBits();
        if (display::SBitmapCore* level = bitmap.nextLevelOf(services)) {
            display::SBitmapCore probe;
            display::decodeReduced(probe, bitmap, 2);
            level->regenerateLevel(nullptr);
        }
    }
    buffer->release();
    return 0;
}
