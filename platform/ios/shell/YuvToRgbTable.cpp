#include "platform/ios/shell/YuvToRgbTable.h"

#include "codecs/YuvCoefficients.h"

#include <algorithm>
#include <cmath>

namespace platform {

void YuvToRgbTable::build(int32_t matrixIndex, bool fullRange)
{
    matrixIndex_ = matrixIndex;
    fullRange_ = fullRange;
    const auto [kb, kr] = codecs::yuvCoefficients(matrixIndex);
    const double kg = 1 - kb - kr;
    const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    const double one = double(1 << kShift);
    for (int32_t i = 0; i < 256; ++i) {
        const double y = (i - (fullRange ? 0 : 16)) * lumaScale;
        const double c = (i - 128) * chromaScale;
        // Half a unit for rounding rides on the luma term.
        luma_[i] = int32_t(std::lround(y * one + one / 2));
        redFromV_[i] = int32_t(std::lround(c * 2 * (1 - kr) * one));
        blueFromU_[i] = int32_t(std::lround(c * 2 * (1 - kb) * one));
        greenFromU_[i] = int32_t(std::lround(c * 2 * (1 - kb) * kb / kg * one));
        greenFromV_[i] = int32_t(std::lround(c * 2 * (1 - kr) * kr / kg * one));
    }
}

void YuvToRgbTable::convertRows(const uint8_t* const planes[3], int32_t strideY, int32_t strideUV, uint8_t* pixels, int32_t rowBytes,
                                int32_t width, int32_t first, int32_t end) const
{
    auto clamp = [](int32_t value) { return uint8_t(std::clamp(value >> kShift, 0, 255)); };
    for (int32_t row = first; row < end; ++row) {
        const uint8_t* y = planes[0] + row * strideY;
        const uint8_t* u = planes[1] + (row / 2) * strideUV;
        const uint8_t* v = planes[2] + (row / 2) * strideUV;
        uint8_t* out = pixels + row * rowBytes;
        // Each chroma pair serves two pixels: its terms are looked up once.
        for (int32_t x = 0; x < width; x += 2, out += 8) {
            const uint8_t cb = u[x / 2];
            const uint8_t cr = v[x / 2];
            const int32_t blue = blueFromU_[cb];
            const int32_t green = greenFromU_[cb] + greenFromV_[cr];
            const int32_t red = redFromV_[cr];
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t luma = luma_[y[x + k]];
                uint8_t* pixel = out + k * 4;
                pixel[0] = clamp(luma + blue);
                pixel[1] = clamp(luma - green);
                pixel[2] = clamp(luma + red);
                pixel[3] = 255;
            }
        }
    }
}

} // namespace platform
