#include "render/soft/raster/ProjectedFill.h"

#include "display/bitmap/SBitmapCore.h"

#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/TransformTable.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

const ProjectedBitmapData& dataOf(const RColor& fill)
{
    return *static_cast<const ProjectedBitmapData*>(fill.data);
}

// lrintf kept inside the 32-bit range: a point behind the eye or at infinity must not overflow.
int32_t roundedRatio(float numerator, float denominator)
{
    const float ratio = numerator / denominator;
    if (!std::isfinite(ratio))
        return ratio > 0 ? INT32_MAX : (ratio < 0 ? INT32_MIN : 0);
    return int32_t(std::clamp(std::rint(ratio), -2147483520.0f, 2147483520.0f));
}

int32_t sizeLimit(int32_t size, bool clamped)
{
    if (clamped)
        return size >= 2 && size <= 0x7fff ? (size - 1) * 65536 - 1 : 0;
    return size >= 2 && size <= 8191 ? size - 1 : 0;
}

// A position on one axis as a 16.16 bitmap position within [0, limit].
int64_t axisPosition(int32_t t, int32_t limit, bool clamped)
{
    if (clamped)
        return std::clamp<int64_t>(t, 0, limit);
    return int64_t(limit) * (t & 0xffff);
}

LanePixel bilinearAt(const SBitmapCore& bitmap, int64_t x, int64_t y)
{
    const int32_t px = int32_t(x >> 16), py = int32_t(y >> 16);
    const int32_t nx = std::min(px + 1, bitmap.width() - 1), ny = std::min(py + 1, bitmap.height() - 1);
    return bilinearMix(bitmap.fetch(px, py), bitmap.fetch(nx, py), bitmap.fetch(px, ny), bitmap.fetch(nx, ny),
                       uint32_t((x >> 8) & 0xff), uint32_t((y >> 8) & 0xff));
}

void projectedSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    sampleProjectedRow(dataOf(fill), x0, x1, rasterContextOf(fill).pixelRow, buffer);
}

void projectedSpanBlend(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    SpanBuffer samples;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        const int32_t end = std::min(x1, x + spanChunkPixels);
        sampleProjectedRow(dataOf(fill), x, end, rasterContextOf(fill).pixelRow, samples);
        overSpan(samples, buffer + (x - x0), end - x);
    }
}

void projectedDirect(RColor& fill, int32_t x0, int32_t x1, bool opaque)
{
    RasterContext& context = rasterContextOf(fill);
    SpanBuffer samples;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        const int32_t end = std::min(x1, x + spanChunkPixels);
        sampleProjectedRow(dataOf(fill), x, end, context.pixelRow, samples);
        context.writeSpan(context, x, end, samples, opaque ? 1 : 0);
    }
}

void projectedPixel(RColor& fill, int32_t x)
{
    sampleProjectedRow(dataOf(fill), x, x + 1, rasterContextOf(fill).pixelRow, &fill.colour);
}

} // namespace

ProjectedBitmapData::ProjectedBitmapData() = default;
ProjectedBitmapData::~ProjectedBitmapData() = default;

void setProjectedBitmapFill(RColor& fill, const display::ColorTransform* transform, SBitmapCore* bitmap,
                            const float mapping[3][3], float offsetX, float offsetY, bool clamped, bool smooth)
{
    fill.colour = {};
    fill.blend = RColor::blendTranslucent;
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) {
        setKind(fill, RColor::kindSolid);
        return;
    }
    setKind(fill, RColor::kindProjectedBitmap);
    auto& data = *static_cast<ProjectedBitmapData*>(fill.data);
    data.bitmap = bitmap;
    data.fillType = uint8_t((clamped ? ProjectedBitmapData::clampedBit : 0) | (smooth ? 0 : ProjectedBitmapData::notSmoothedBit));
    data.transform = transform ? *transform : display::ColorTransform {};
    std::copy(&mapping[0][0], &mapping[0][0] + 9, &data.mapping[0][0]);
    data.offsetX = offsetX;
    data.offsetY = offsetY;
    data.limitX = sizeLimit(bitmap->width(), clamped);
    data.limitY = sizeLimit(bitmap->height(), clamped);
    const display::ColorTransform& t = data.transform;
    const bool fadesAlpha = t.flags != 0 && (t.multiplier[display::ColorTransform::Alpha] < 256 || t.offset[display::ColorTransform::Alpha] < 0);
    fill.blend = bitmap->hasAlpha() || fadesAlpha ? RColor::blendTranslucent : RColor::blendOpaque;
}

bool prepareProjectedFill(RColor& fill, RasterContext& context)
{
    auto& data = *static_cast<ProjectedBitmapData*>(fill.data);
    SBitmapCore* bitmap = data.bitmap;
    // Purged pixels come back here: the bitmap decodes again from its source.
    if (bitmap)
        bitmap->ensureDecoded();
    if (!bitmap || !bitmap->hasPixels() || bitmap->format() < SBitmapCore::Indexed8 ||
        bitmap->format() > SBitmapCore::Premultiplied32)
        return false;
    bitmap->lockBits(false);
    bitmap->pin();
    data.translucent = fill.blend != RColor::blendOpaque;
    data.transformTable = makeTransformTable(context.contentVersion, data.transform, data.translucent);
    const bool smooth = !(data.fillType & ProjectedBitmapData::notSmoothedBit);
    data.sampleMode = (context.quality & 1) && smooth ? ProjectedBitmapData::bilinearBit : 0;
    fill.directProc = projectedDirect;
    fill.spanProc = data.translucent ? projectedSpanBlend : projectedSpan;
    fill.pixelProc = projectedPixel;
    return true;
}

void releaseProjectedFill(RColor& fill)
{
    auto& data = *static_cast<ProjectedBitmapData*>(fill.data);
    if (data.bitmap) {
        data.bitmap->unlockBits();
        data.bitmap->unpin();
    }
    data.transformTable.reset();
}

void sampleProjectedRow(const ProjectedBitmapData& data, int32_t x0, int32_t x1, int32_t y, LanePixel* out)
{
    SBitmapCore& bitmap = *data.bitmap;
    const auto& m = data.mapping;
    const float x = float(x0) + data.offsetX, yy = float(y) + data.offsetY;
    float u = m[0][2] + m[0][0] * x + m[0][1] * yy;
    float v = m[1][2] + m[1][0] * x + m[1][1] * yy;
    float w = m[2][2] + m[2][0] * x + m[2][1] * yy;
    const bool clamped = data.clamped();
    // Only 32-bit bitmaps are filtered; a one-row bitmap samples along its row.
    const bool bilinear = (data.sampleMode & ProjectedBitmapData::bilinearBit) && bitmap.format() == SBitmapCore::Premultiplied32;
    const bool oneRow = bitmap.height() == 1;
    for (int32_t i = 0; i < x1 - x0; ++i, u += m[0][0], v += m[1][0], w += m[2][0]) {
        const int64_t px = axisPosition(roundedRatio(u, w), data.limitX, clamped);
        const int64_t py = oneRow ? 0 : axisPosition(roundedRatio(v, w), data.limitY, clamped);
        if (bilinear)
            out[i] = bilinearAt(bitmap, px, py);
        else
            out[i] = bitmap.fetch(int32_t((px + 0x7fff) >> 16), int32_t((py + 0x7fff) >> 16));
    }
    if (data.transformTable)
        applyTransformTable(*data.transformTable, out, x1 - x0);
}

} // namespace render
