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

// bilinearMix on packed ARGB pixels, each pixel pair's channels weighted at once in 16-bit lanes: a
// channel's weighted sum is at most 255 × 256, so no lane overflows and the result is the same.
inline LanePixel bilinearMixPacked(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
    typedef uint8_t Bytes8 __attribute__((vector_size(8)));
    typedef uint16_t Lanes8 __attribute__((vector_size(16)));
    const auto w00 = uint16_t(((256 - fx) * (256 - fy)) >> 8);
    const auto w10 = uint16_t((fx * (256 - fy)) >> 8);
    const auto w01 = uint16_t(((256 - fx) * fy) >> 8);
    const auto w11 = uint16_t(256 - w00 - w10 - w01);
    const uint32_t topPair[2] = {p00, p10};
    const uint32_t bottomPair[2] = {p01, p11};
    Bytes8 top;
    Bytes8 bottom;
    std::memcpy(&top, topPair, sizeof top);
    std::memcpy(&bottom, bottomPair, sizeof bottom);
    const Lanes8 sums = __builtin_convertvector(top, Lanes8) * Lanes8{w00, w00, w00, w00, w10, w10, w10, w10} +
                        __builtin_convertvector(bottom, Lanes8) * Lanes8{w01, w01, w01, w01, w11, w11, w11, w11};
    const Lanes8 mixed = (sums + __builtin_shuffle(sums, Lanes8{4, 5, 6, 7, 0, 1, 2, 3})) >> 8;
    return {mixed[0], mixed[1], mixed[2], mixed[3]};
}

// Working pixels of the fill for pixels [x0, x1) of row y, through the colour transform.
void sampleBitmapRow(const BitmapFillData& data, int32_t x0, int32_t x1, int32_t y, LanePixel* out);

} // namespace render
