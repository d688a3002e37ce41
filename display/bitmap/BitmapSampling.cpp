#include "display/bitmap/BitmapSampling.h"

#include "display/bitmap/SBitmapCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace display {

namespace {

// A stored pixel as the sampler reads it: formats 3, 4 and 5; others read as zero. The caller keeps
// the coordinates inside the bitmap.
LanePixel storedPixel(SBitmapCore& bitmap, int32_t x, int32_t y)
{
    const uint8_t* base = bitmap.pixelBase();
    if (!base)
        return {};
    const uint8_t* row = base + std::size_t(y) * std::size_t(bitmap.rowBytes());
    switch (bitmap.format()) {
    case SBitmapCore::Indexed8: {
        const uint32_t* table = bitmap.colorTable();
        return table ? LanePixel::fromPacked(table[1 + row[x]]) : LanePixel{};
    }
    case SBitmapCore::Rgb555: {
        uint16_t v;
        std::memcpy(&v, row + 2 * std::size_t(x), 2);
        return SBitmapCore::expand555(v);
    }
    case SBitmapCore::Premultiplied32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * std::size_t(x), 4);
        return LanePixel::fromPacked(v);
    }
    default:
        return {};
    }
}

// The weights of the first, middle and last columns (or rows) a footprint covers.
struct Span {
    int32_t first;
    int32_t last;
    uint32_t firstWeight;
    uint32_t lastWeight;
    uint32_t weight(int32_t i) const { return i == first ? firstWeight : (i == last ? lastWeight : 256); }
};

Span spanOf(int32_t start, int32_t extent)
{
    const int64_t end = int64_t(start) + extent;
    return {start >> 16, int32_t(end >> 16), 255u - ((uint32_t(start) >> 8) & 0xFF), uint32_t(end >> 8) & 0xFF};
}

} // namespace

LanePixel sampleSmoothed(SBitmapCore& bitmap, int32_t x, int32_t y, const SamplingContext& context)
{
    bitmap.ensureDecoded();
    const int32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    if (width == 0 || height == 0 || !bitmap.pixelBase())
        return LanePixel::opaqueBlack();
    const int64_t sx = std::max(std::llabs(int64_t(context.dx)), std::llabs(int64_t(context.ex)));
    const int64_t sy = std::max(std::llabs(int64_t(context.dy)), std::llabs(int64_t(context.ey)));
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int32_t c = x >> 16;
    const int32_t r = y >> 16;

    if ((context.countTransparent && bitmap.transparentBorder()) || (sx <= 0x10000 && sy <= 0x10000)) {
        const uint32_t u = (uint32_t(x) >> 8) & 0xFF;
        const uint32_t v = (uint32_t(y) >> 8) & 0xFF;
        const int32_t c0 = std::min(c, width - 1);
        const int32_t r0 = std::min(r, height - 1);
        const int32_t c1 = std::min(c0 + 1, width - 1);
        const int32_t r1 = std::min(r0 + 1, height - 1);
        const LanePixel p00 = storedPixel(bitmap, c0, r0);
        const LanePixel p10 = storedPixel(bitmap, c1, r0);
        const LanePixel p01 = storedPixel(bitmap, c0, r1);
        const LanePixel p11 = storedPixel(bitmap, c1, r1);
        const uint32_t w10 = ((256 - v) * u) >> 8;
        const uint32_t w00 = ((256 - v) * (256 - u)) >> 8;
        const uint32_t w01 = ((256 - u) * v) >> 8;
        const uint32_t w11 = 256 - w10 - w00 - w01;
        auto mix = [&](uint16_t LanePixel::*lane) {
            return uint16_t(((w00 * (p00.*lane) + w10 * (p10.*lane) + w01 * (p01.*lane) + w11 * (p11.*lane)) >> 8) & 0xFF);
        };
        return {mix(&LanePixel::b), mix(&LanePixel::g), mix(&LanePixel::r), mix(&LanePixel::a)};
    }

    const Span columns = spanOf(x, int32_t(std::min<int64_t>(sx, 0x7FFFFFFF)));
    const Span rows = spanOf(y, int32_t(std::min<int64_t>(sy, 0x7FFFFFFF)));
    uint64_t sums[4] = {};
    uint64_t weights = 0;
    for (int32_t row = rows.first; row <= std::min(rows.last, height - 1); ++row) {
        const uint32_t rowWeight = rows.weight(row);
        for (int32_t column = columns.first; column <= std::min(columns.last, width - 1); ++column) {
            const LanePixel p = storedPixel(bitmap, column, row);
            if (p.a == 0 && !context.countTransparent)
                continue;
            const uint64_t weight = (uint64_t(columns.weight(column)) * rowWeight) >> 8;
            sums[0] += weight * p.b;
            sums[1] += weight * p.g;
            sums[2] += weight * p.r;
            sums[3] += weight * p.a;
            weights += weight;
        }
    }
    if (sums[3] != 0) {
        LanePixel out;
        uint16_t* lanes[4] = {&out.b, &out.g, &out.r, &out.a};
        for (int k = 0; k < 4; ++k) {
            const uint64_t lane = weights > 0xFFFF ? sums[k] / weights : (sums[k] * (0x1000000 / weights)) >> 24;
            *lanes[k] = uint16_t(std::min<uint64_t>(lane, 255));
        }
        return out;
    }
    if (context.countTransparent && weights != 0)
        return {};
    return storedPixel(bitmap, std::min(c, width - 1), std::min(r, height - 1));
}

} // namespace display
