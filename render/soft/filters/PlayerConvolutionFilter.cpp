#include "render/soft/filters/PlayerConvolutionFilter.h"

#include "display/SwfReader.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

float readFloat(display::SwfReader& reader)
{
    const uint32_t bits = reader.readU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

PlayerConvolutionFilter::PlayerConvolutionFilter(display::SwfReader& reader)
{
    const int32_t columns = reader.readU8();
    const int32_t rows = reader.readU8();
    divisor = readFloat(reader);
    bias = readFloat(reader);
    resizeMatrix(columns, rows);
    for (int32_t i = 0; i < cellCount_; ++i)
        matrix_[std::size_t(i)] = reader.error() ? 0.0f : readFloat(reader);
    const uint32_t rgba = reader.readU32();
    color = (rgba & 0xFF) << 16 | (rgba & 0xFF00) | ((rgba >> 16) & 0xFF) | (rgba & 0xFF000000);
    const uint8_t flags = reader.readU8();
    preserveAlpha = (flags & 1) != 0;
    clamp = (flags & 2) != 0;
}

bool PlayerConvolutionFilter::resizeMatrix(int32_t columns, int32_t rows)
{
    if (columns < 0 || rows < 0 || int64_t(columns) * rows > maxCells)
        return false;
    const int32_t cells = columns * rows;
    if (cells > cellCount_) {
        std::unique_ptr<float[]> larger(new float[std::size_t(cells)]());
        if (matrix_)
            std::copy(matrix_.get(), matrix_.get() + cellCount_, larger.get());
        matrix_ = std::move(larger);
        cellCount_ = cells;
    }
    matrixX = columns;
    matrixY = rows;
    return true;
}

void PlayerConvolutionFilter::growBounds(const SRECT&, const SRECT& rect, SRECT& out, int32_t unitsPerPixel,
                                         const Scale&) const
{
    out = grown(rect, (matrixX / 2) * unitsPerPixel, (matrixY / 2) * unitsPerPixel);
}

bool PlayerConvolutionFilter::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                                    const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                                    const RasterServices* services)
{
    if (!source || !destination || !isWordFormat(*source) || !isWordFormat(*destination))
        return false;
    std::unique_ptr<BitmapSurface> copy;
    BitmapSurface* input = source;
    // Bands read neighbourhoods across their borders: filtering a surface onto itself reads a copy.
    if (source == destination) {
        copy = makeWorkSurface(source->format(), source->width(), source->height());
        if (!copy)
            return false;
        copySurfaceRect(*source, SRECT{0, rectWidth(sourceBounds), 0, rectHeight(sourceBounds)}, *copy, SPOINT{0, 0});
        input = copy.get();
    }
    const int32_t hx = matrixX / 2;
    const int32_t hy = matrixY / 2;
    SRECT r{sourceRect.xmin, sourceRect.xmin + rectWidth(destinationRect), sourceRect.ymin,
            sourceRect.ymin + rectHeight(destinationRect)};
    const SRECT q = grown(destinationRect, hx, hy);
    const SRECT qc = overlap(q, surfaceBounds(*destination));
    if (!hasArea(qc))
        return true;
    if (matrixX == 0 || matrixY == 0 || !matrix_) {
        copySurfaceRect(*input, r, *destination, SPOINT{qc.xmin, qc.ymin});
        return true;
    }
    const int32_t qw = std::max(1, rectWidth(q));
    const int32_t qh = std::max(1, rectHeight(q));
    const int32_t rw = rectWidth(r);
    const int32_t rh = rectHeight(r);
    r.xmin += int32_t(int64_t(qc.xmin - q.xmin) * rw / qw);
    r.xmax += int32_t(int64_t(qc.xmax - q.xmax) * rw / qw);
    r.ymin += int32_t(int64_t(qc.ymin - q.ymin) * rh / qh);
    r.ymax += int32_t(int64_t(qc.ymax - q.ymax) * rh / qh);
    r = moved(r, -hx, -hy);
    return applyInBands(*input, r, *destination, qc, sourceBounds, scale, nullptr, nullptr, services);
}

bool PlayerConvolutionFilter::applyBand(BitmapSurface& source, const SRECT& sourceBand, BitmapSurface& destination,
                                        const SRECT& destinationBand, const SRECT& sourceBounds, const Scale&, void*,
                                        const SRECT*)
{
    if (!hasArea(destinationBand) || !matrix_)
        return true;
    // Reads stay inside the source surface even when the bounds claim more.
    const int32_t width = std::min(rectWidth(sourceBounds), source.width());
    const int32_t height = std::min(rectHeight(sourceBounds), source.height());
    if (width <= 0 || height <= 0)
        return true;
    const bool premultiplied = source.format() == 2;
    auto read = [&](int32_t x, int32_t y, bool& outside) -> uint32_t {
        outside = false;
        if (clamp) {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
        } else if (x < 0 || y < 0 || x >= width || y >= height) {
            outside = true;
            return color;
        }
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(source.rowAddress(y))[x];
        return premultiplied ? display::unpremultiplyPixel(pixel) : pixel | 0xFF000000;
    };
    const float k = divisor != 0 ? 1.0f / divisor : 1.0f;
    const float nudge = bias - 0.499f;
    auto channelOf = [&](float sum) { return std::clamp(roundToInt(nudge + k * sum), 0, 255); };
    // A movie's matrix may hold 255 × 255 cells, mostly zero (a short record reads as zeros): each pixel
    // visits only the weighted cells, in matrix order so that the sums are the same.
    struct Tap {
        int32_t dx;
        int32_t dy;
        float weight;
    };
    std::vector<Tap> taps;
    for (int32_t j = 0; j < matrixY; ++j)
        for (int32_t i = 0; i < matrixX; ++i) {
            const float weight = matrix_[std::size_t(j) * std::size_t(matrixX) + std::size_t(i)];
            if (weight != 0)
                taps.push_back({i - matrixX / 2, j - matrixY / 2, weight});
        }
    for (int32_t y = 0; y < rectHeight(destinationBand); ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(destination.rowAddress(destinationBand.ymin + y)) + destinationBand.xmin;
        for (int32_t x = 0; x < rectWidth(destinationBand); ++x) {
            float a = 0, red = 0, green = 0, blue = 0;
            for (const Tap& tap : taps) {
                bool outside;
                const uint32_t p = read(sourceBand.xmin + x + tap.dx, sourceBand.ymin + y + tap.dy, outside);
                a += tap.weight * float(p >> 24);
                red += tap.weight * float((p >> 16) & 0xFF);
                green += tap.weight * float((p >> 8) & 0xFF);
                blue += tap.weight * float(p & 0xFF);
            }
            uint32_t pixel = 0xFF000000 | uint32_t(channelOf(red)) << 16 | uint32_t(channelOf(green)) << 8 |
                             uint32_t(channelOf(blue));
            if (destination.format() == 2) {
                int32_t alpha;
                if (preserveAlpha) {
                    bool outside;
                    const uint32_t centre = read(sourceBand.xmin + x, sourceBand.ymin + y, outside);
                    alpha = int32_t(centre >> 24);
                } else {
                    alpha = roundToInt(nudge + k * a);
                    if (alpha < 0)
                        alpha = 0;
                    else if (alpha > 255)
                        alpha = 255;
                }
                pixel = display::scalePixelByAlpha(pixel, uint32_t(alpha));
            }
            out[x] = pixel;
        }
    }
    return true;
}

std::unique_ptr<PlayerFilter> PlayerConvolutionFilter::clone() const
{
    auto copy = std::make_unique<PlayerConvolutionFilter>();
    copy->resizeMatrix(matrixX, matrixY);
    if (cellCount_ > copy->cellCount_)
        copy->resizeMatrix(cellCount_, 1);
    copy->matrixX = matrixX;
    copy->matrixY = matrixY;
    if (matrix_)
        std::copy(matrix_.get(), matrix_.get() + cellCount_, copy->matrix_.get());
    copy->divisor = divisor;
    copy->bias = bias;
    copy->preserveAlpha = preserveAlpha;
    copy->clamp = clamp;
    copy->color = color;
    return copy;
}

bool PlayerConvolutionFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != Convolution)
        return false;
    const auto& o = static_cast<const PlayerConvolutionFilter&>(other);
    if (o.matrixX != matrixX || o.matrixY != matrixY || o.cellCount_ != cellCount_ || o.divisor != divisor ||
        o.bias != bias || o.preserveAlpha != preserveAlpha || o.clamp != clamp || o.color != color)
        return false;
    for (int32_t i = 0; i < cellCount_; ++i)
        if (o.matrix_[std::size_t(i)] != matrix_[std::size_t(i)])
            return false;
    return true;
}

} // namespace render
