#include "render/soft/filters/PlayerColorMatrixFilter.h"

#include "display/SwfReader.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace render {

using display::SRECT;

namespace {

uint32_t opaque(int32_t red, int32_t green, int32_t blue)
{
    return 0xFF000000 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

} // namespace

PlayerColorMatrixFilter::PlayerColorMatrixFilter()
{
    matrix[0] = matrix[6] = matrix[12] = matrix[18] = 1.0f;
}

PlayerColorMatrixFilter::PlayerColorMatrixFilter(display::SwfReader& reader)
{
    for (float& entry : matrix) {
        const uint32_t bits = reader.readU32();
        std::memcpy(&entry, &bits, sizeof entry);
    }
    prepareFixedPoint();
}

void PlayerColorMatrixFilter::prepareFixedPoint()
{
    fixedPointReady_ = false;
    alphaOnly_ = false;
    bool scalesAlphaOnly = matrix[0] == 1 && matrix[6] == 1 && matrix[12] == 1 && matrix[18] >= 0 && matrix[18] <= 1;
    for (int32_t i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19})
        scalesAlphaOnly = scalesAlphaOnly && matrix[i] == 0;
    if (scalesAlphaOnly) {
        alphaOnly_ = true;
        return;
    }
    for (int32_t row = 0; row < 4; ++row) {
        float positive = 0, negative = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const float m = matrix[5 * row + k] * 2048;
            (m > 0 ? positive : negative) += m;
        }
        const float offset = matrix[5 * row + 4] * 4;
        (offset > 0 ? positive : negative) += offset;
        // A NaN also keeps the floating path.
        if (!(positive <= 32000) || !(negative >= -32000))
            return;
    }
    for (int32_t i = 0; i < 20; ++i)
        fixed_[i] = roundToInt(matrix[i] * 2048.0f);
    fixedPointReady_ = true;
}

void PlayerColorMatrixFilter::growBounds(const SRECT&, const SRECT& rect, SRECT& out, int32_t, const Scale&) const
{
    out = rect;
}

bool PlayerColorMatrixFilter::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                                    const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                                    const RasterServices* services)
{
    if (!source || !destination)
        return false;
    return applyInBands(*source, sourceRect, *destination, destinationRect, sourceBounds, scale, nullptr, nullptr,
                        services);
}

bool PlayerColorMatrixFilter::applyBand(BitmapSurface& source, const SRECT& sourceBand, BitmapSurface& destination,
                                        const SRECT& destinationBand, const SRECT&, const Scale&, void*, const SRECT*)
{
    // The pair clipped to both surfaces, keeping one size.
    const SRECT from = overlap(sourceBand, surfaceBounds(source));
    if (!hasArea(from))
        return true;
    const SRECT to = overlap(moved(from, destinationBand.xmin - sourceBand.xmin, destinationBand.ymin - sourceBand.ymin),
                             overlap(destinationBand, surfaceBounds(destination)));
    if (!hasArea(to))
        return true;
    if (!isWordFormat(source) || !isWordFormat(destination))
        return false;
    const int32_t dx = sourceBand.xmin - destinationBand.xmin;
    const int32_t dy = sourceBand.ymin - destinationBand.ymin;
    const bool premultipliedOut = destination.format() == 2;

    auto clampChannel = [](double v) { return std::clamp(roundToInt(v), 0, 255); };
    const int32_t offsetAlpha = clampChannel(matrix[19]);
    uint32_t transparentColour = opaque(clampChannel(matrix[4]), clampChannel(matrix[9]), clampChannel(matrix[14]));
    if (premultipliedOut)
        transparentColour = display::scalePixelByAlpha(transparentColour, uint32_t(offsetAlpha));
    auto finish = [&](int32_t red, int32_t green, int32_t blue, int32_t alpha, bool forceOpaque) {
        const uint32_t pixel = opaque(red, green, blue);
        if (forceOpaque || !premultipliedOut)
            return pixel;
        return display::scalePixelByAlpha(pixel, uint32_t(std::max(alpha, 0)));
    };
    // Only an alpha-only matrix scales by its alpha factor, which then lies in [0, 1].
    const int32_t alphaScale = alphaOnly_ ? int32_t(matrix[18] * 256) : 0;

    for (int32_t y = to.ymin; y < to.ymax; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(source.rowAddress(y + dy));
        uint32_t* out = reinterpret_cast<uint32_t*>(destination.rowAddress(y));
        for (int32_t x = to.xmin; x < to.xmax; ++x) {
            const uint32_t stored = source.format() == 2 ? in[x + dx] : in[x + dx] | 0xFF000000;
            if (alphaOnly_) {
                uint32_t scaled = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    scaled |= (((stored >> shift) & 0xFF) * uint32_t(alphaScale) / 256) << shift;
                out[x] = scaled;
                continue;
            }
            const uint32_t p = source.format() == 2 ? display::unpremultiplyPixel(stored) : stored;
            if (p == 0) {
                out[x] = transparentColour;
                continue;
            }
            const int32_t r = int32_t((p >> 16) & 0xFF), g = int32_t((p >> 8) & 0xFF), b = int32_t(p & 0xFF),
                          a = int32_t(p >> 24);
            if (fixedPointReady_) {
                int32_t sums[4];
                for (int32_t row = 0; row < 4; ++row) {
                    const int32_t* m = fixed_ + 5 * row;
                    sums[row] = r * m[0] + g * m[1] + b * m[2] + a * m[3] + m[4];
                }
                auto channelOf = [](int32_t sum) { return sum < 0 ? 0 : sum >= 524288 ? 255 : sum >> 11; };
                const bool full = sums[3] > 522239;
                out[x] = finish(channelOf(sums[0]), channelOf(sums[1]), channelOf(sums[2]),
                                sums[3] < 0 ? 0 : sums[3] >> 11, full);
            } else {
                double sums[4];
                for (int32_t row = 0; row < 4; ++row) {
                    const float* m = matrix + 5 * row;
                    sums[row] = double(m[4]) + r * double(m[0]) + g * double(m[1]) + b * double(m[2]) + a * double(m[3]);
                }
                const int32_t alpha = roundToInt(sums[3]);
                out[x] = finish(clampChannel(sums[0]), clampChannel(sums[1]), clampChannel(sums[2]), alpha, alpha > 254);
            }
        }
    }
    return true;
}

std::unique_ptr<PlayerFilter> PlayerColorMatrixFilter::clone() const
{
    auto copy = std::make_unique<PlayerColorMatrixFilter>();
    std::memcpy(copy->matrix, matrix, sizeof matrix);
    std::memcpy(copy->fixed_, fixed_, sizeof fixed_);
    copy->fixedPointReady_ = fixedPointReady_;
    copy->alphaOnly_ = alphaOnly_;
    return copy;
}

bool PlayerColorMatrixFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != ColorMatrix)
        return false;
    const auto& o = static_cast<const PlayerColorMatrixFilter&>(other);
    for (int32_t i = 0; i < 20; ++i)
        if (o.matrix[i] != matrix[i])
            return false;
    return true;
}

} // namespace render
