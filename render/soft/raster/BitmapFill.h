#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/render/LanePixel.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace display {
struct RColor;
class SBitmapCore;
}

namespace render {

class RasterContext;
struct ColorTransformTable;
using display::LanePixel;
using display::RColor;
using display::SBitmapCore;

struct BitmapFillData {
    enum FillType : uint8_t { typeBase = 0x40, clampedBit = 1, notSmoothedBit = 2 };
    enum SampleMode : uint8_t { bilinearBit = 1, pixelCentreBit = 2, highQualityBit = 4 };

    uint8_t fillType = typeBase;
    uint8_t sampleMode = 0;
    uint8_t mipLevel = 0;
    SBitmapCore* bitmap = nullptr;
    // Keeps a movie's bitmap alive while a fill names it: objects can outlive their character.
    std::shared_ptr<SBitmapCore> owner;
    display::MATRIX matrix;
    // Device pixel to bitmap pixel in 16.16, halved per mip level at preparation.
    display::MATRIX inverse;
    SBitmapCore* sampled = nullptr;
    display::ColorTransform transform;
    std::unique_ptr<ColorTransformTable> transformTable;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // Transparent source pixels count in averages of translucent fills only.
    bool translucent = false;

    BitmapFillData();
    ~BitmapFillData();
    bool clamped() const { return (fillType & clampedBit) != 0; }
};

void setBitmapFill(RColor& fill, const display::ColorTransform* transform, SBitmapCore* bitmap,
                   const display::MATRIX& matrix, bool clamped, bool smooth);
bool prepareBitmapFill(RColor& fill, RasterContext& context);
void releaseBitmapFill(RColor& fill);
// Four neighbouring pixels weighted by the position's fractions fx, fy (0..255). Inline: it runs
// once per smoothed bitmap pixel.
inline LanePixel bilinearMix(const LanePixel& p00, const LanePixel& p10, const LanePixel& p01, const LanePixel& p11,
                             uint32_t fx, uint32_t fy)
{
    const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8;
    const uint32_t w10 = (fx * (256 - fy)) >> 8;
    const uint32_t w01 = ((256 - fx) * fy) >> 8;
    const uint32_t w11 = 256 - w00 - w10 - w01;
    auto lane = [&](uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11) {
        return uint16_t((w00 * c00 + w10 * c10 + w01 * c01 + w11 * c11) >> 8);
    };
    return {lane(p00.b, p10.b, p01.b, p11.b), lane(p00.g, p10.g, p01.g, p11.g), lane(p00.r, p10.r, p01.r, p11.r),
            lane(p00.a, p10.a, p01.a, p11.a)};
}

// bilinearMix on packed ARGB pixels in 16-bit lanes: each row's pixel pair is interleaved channel by
// channel, so one 32-bit broadcast of the pair's two weights weighs all eight lanes, and neighbouring
// lanes add up to a channel. A channel's weighted sum is at most 255 × 256, so no lane overflows and
// the result is the same.
inline LanePixel bilinearMixPacked(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef uint16_t Lanes8 __attribute__((vector_size(16)));
    typedef uint32_t Words4 __attribute__((vector_size(16)));
    const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8;
    const uint32_t w10 = (fx * (256 - fy)) >> 8;
    const uint32_t w01 = ((256 - fx) * fy) >> 8;
    const uint32_t w11 = 256 - w00 - w10 - w01;
    const Words4 topWeights = Words4{} + (w00 | w10 << 16);
    const Words4 bottomWeights = Words4{} + (w01 | w11 << 16);
    constexpr Bytes16 interleave = {0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23};
    const Bytes16 zero = {};
    auto lanesOf = [&](uint32_t left, uint32_t right) {
        const Bytes16 pair = __builtin_shuffle(Bytes16(Words4{left, 0, 0, 0}), Bytes16(Words4{right, 0, 0, 0}), interleave);
        return Lanes8(__builtin_shuffle(pair, zero, interleave));
    };
    const Words4 sums = Words4(lanesOf(p00, p10) * Lanes8(topWeights) + lanesOf(p01, p11) * Lanes8(bottomWeights));
    const Words4 mixed = ((sums & 0xffff) + (sums >> 16)) >> 8;
    return {uint16_t(mixed[0]), uint16_t(mixed[1]), uint16_t(mixed[2]), uint16_t(mixed[3])};
}

// Four bilinearMix results at once, the same integers: pixel k mixes topLeft[k], topRight[k] (its
// upper row) and bottomLeft[k], bottomRight[k] (its lower row) by the fractions fx[k], fy[k] (0..255).
void bilinearMixFour(const uint32_t topLeft[4], const uint32_t topRight[4], const uint32_t bottomLeft[4],
                     const uint32_t bottomRight[4], const uint32_t fx[4], const uint32_t fy[4], LanePixel out[4]);

// Working pixels of the fill for pixels [x0, x1) of row y, through the colour transform.
void sampleBitmapRow(const BitmapFillData& data, int32_t x0, int32_t x1, int32_t y, LanePixel* out);

} // namespace render
