#include "render/soft/filters/PlayerBlurFilter.h"

#include "codecs/JobPool.h"
#include "display/SwfReader.h"
#include "render/soft/filters/BoxBlur.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterServices.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace render {

using display::SPOINT;
using display::SRECT;

PlayerBlurFilter::PlayerBlurFilter(display::SwfReader& reader)
{
    blurX = reader.readU32() / 65536.0;
    blurY = reader.readU32() / 65536.0;
    reader.resetBits();
    quality = int32_t(reader.getBits(5));
    reader.getBits(3);
    reader.syncBits();
    reader.resetBits();
}

int32_t PlayerBlurFilter::boundsRadius(double blur, double scale, int32_t quality)
{
    const double a = std::max(scaledBlurAmount(blur, scale), 1.0);
    return roundToInt(a * PlayerFilter::passFactor(quality) + 1) >> 1;
}

void PlayerBlurFilter::growBounds(const SRECT&, const SRECT& rect, SRECT& out, int32_t unitsPerPixel,
                                  const Scale& scale) const
{
    out = rect;
    if (rect.isEmpty())
        return;
    const int32_t rx = boundsRadius(blurX, scale.x, quality) * unitsPerPixel;
    const int32_t ry = boundsRadius(blurY, scale.y, quality) * unitsPerPixel;
    out = grown(rect, rx, ry);
}

bool PlayerBlurFilter::blurRegion(BitmapSurface& source, const SRECT& sourceRect, BitmapSurface& destination,
                                  SPOINT destinationPoint, const Scale& scale) const
{
    return blurRegion(source, sourceRect, destination, destinationPoint, scale, true);
}

bool PlayerBlurFilter::blurRegion(BitmapSurface& source, const SRECT& sourceRect, BitmapSurface& destination,
                                  SPOINT destinationPoint, const Scale& scale, bool takeLocks) const
{
    SRECT from = sourceRect;
    SRECT to = moved(SRECT{0, rectWidth(sourceRect), 0, rectHeight(sourceRect)}, destinationPoint.x,
                     destinationPoint.y);
    from = overlap(from, surfaceBounds(source));
    if (!hasArea(from))
        return true;
    to = moved(from, destinationPoint.x - sourceRect.xmin, destinationPoint.y - sourceRect.ymin);
    const SRECT clipped = overlap(to, surfaceBounds(destination));
    if (!hasArea(clipped))
        return true;
    from = moved(clipped, sourceRect.xmin - destinationPoint.x, sourceRect.ymin - destinationPoint.y);
    to = clipped;
    if (destination.format() != 1 && destination.format() != 2)
        return true;
    const double ax = scaledBlurAmount(blurX, scale.x);
    const double ay = scaledBlurAmount(blurY, scale.y);
    if (quality == 0 || (ax <= 1.00001 && ay <= 1.00001)) {
        copySurfaceRect(source, from, destination, SPOINT{to.xmin, to.ymin});
        return true;
    }
    const int32_t width = rectWidth(to);
    const int32_t height = rectHeight(to);
    std::unique_ptr<BitmapSurface> converted;
    BitmapSurface* input = &source;
    if (source.format() != destination.format()) {
        converted = makeWorkSurface(destination.format(), width, height);
        if (!converted)
            return false;
        copySurfaceRect(source, from, *converted, SPOINT{0, 0});
        input = converted.get();
        from = SRECT{0, width, 0, height};
    }
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[std::size_t(width) * std::size_t(height) * 4]);
    if (!scratch || (takeLocks && !input->lockPixels()))
        return false;
    if (takeLocks && !destination.lockPixels()) {
        input->unlockPixels();
        return false;
    }
    const int32_t sourceStride = input->rowBytes() * (input->bottomUp() ? -1 : 1);
    const int32_t destinationStride = destination.rowBytes() * (destination.bottomUp() ? -1 : 1);
    const uint8_t* in = input->rowAddress(from.ymin) + std::ptrdiff_t(from.xmin) * 4;
    uint8_t* out = destination.rowAddress(to.ymin) + std::ptrdiff_t(to.xmin) * 4;
    const bool done = blurPixelRows(in, sourceStride, scratch.get(), height * 4, width, height, quality,
                                    std::max(ax, 1.0)) &&
                      blurPixelRows(scratch.get(), height * 4, out, destinationStride, height, width, quality,
                                    std::max(ay, 1.0));
    if (takeLocks) {
        destination.unlockPixels();
        input->unlockPixels();
    }
    return done;
}

bool PlayerBlurFilter::blursInPlace(const SRECT& grownDestination, const SRECT& destinationBounds,
                                    const SRECT& sourceRect, const Scale& scale, const RasterServices* services) const
{
    if (overlap(grownDestination, destinationBounds) != destinationBounds)
        return false;
    if (services && services->contentVersion < 10)
        return true;
    if (scaledBlurAmount(blurX, scale.x) > rectWidth(grownDestination) * 0.5 ||
        scaledBlurAmount(blurY, scale.y) > rectHeight(grownDestination) * 0.5)
        return false;
    // Where the work could be spread over idle threads the copy is taken instead.
    codecs::JobPool* pool = services ? services->jobPool : nullptr;
    if (!pool || !services->useWorkerThreads || overlap(grownDestination, destinationBounds) != grownDestination ||
        int64_t(rectWidth(sourceRect)) * rectHeight(sourceRect) <= bandingThreshold)
        return true;
    const int32_t idle = std::max(pool->reserveThreads(maxBandThreads, nullptr, false), 0);
    return rectHeight(sourceRect) / (idle + 1) < blurY * scale.y;
}

bool PlayerBlurFilter::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                             const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                             const RasterServices* services)
{
    if (!source || !destination)
        return false;
    const int32_t rx = boundsRadius(blurX, scale.x, quality);
    const int32_t ry = boundsRadius(blurY, scale.y, quality);
    const SRECT q = grown(destinationRect, rx, ry);
    if (!hasArea(overlap(q, surfaceBounds(*destination))))
        return false;
    const SRECT near = SRECT{sourceRect.xmin - rx, sourceRect.xmin - rx + rectWidth(q), sourceRect.ymin - ry,
                             sourceRect.ymin - ry + rectHeight(q)};
    const SRECT readable = overlap(sourceBounds, surfaceBounds(*source));
    if (blursInPlace(q, surfaceBounds(*destination), sourceRect, scale, services)) {
        // The grown region covers the whole destination: the source is laid there and blurred where it
        // lies, its rows extended by their own end pixels at the destination's edges.
        const int32_t dx = q.xmin - near.xmin;
        const int32_t dy = q.ymin - near.ymin;
        const SRECT inside = overlap(near, readable);
        // A surface blurred onto itself is read from a copy: the clearing and the move overwrite it.
        std::unique_ptr<BitmapSurface> copy;
        BitmapSurface* from = source;
        SRECT fromRect = inside;
        if (source == destination && hasArea(inside)) {
            copy = makeWorkSurface(source->format(), rectWidth(inside), rectHeight(inside));
            if (!copy)
                return false;
            copySurfaceRect(*source, inside, *copy, SPOINT{0, 0});
            from = copy.get();
            fromRect = surfaceBounds(*copy);
        }
        SRECT outside[4];
        for (int32_t i = 0, n = rectDifference(readable, near, outside); i < n; ++i)
            fillSurfaceRect(*destination, moved(outside[i], dx, dy), 0);
        copySurfaceRect(*from, fromRect, *destination, SPOINT{inside.xmin + dx, inside.ymin + dy});
        blurInPlace(*destination, q, scale, false, services);
        return true;
    }
    const SRECT far = grown(near, rx + 1, ry + 1);
    // The margins outside the source's bounds blur as transparent pixels.
    std::unique_ptr<BitmapSurface> surface = makeWorkSurface(destination->format(), rectWidth(far), rectHeight(far));
    if (!surface)
        return false;
    BitmapSurface& work = *surface;
    const SRECT inside = overlap(far, readable);
    copySurfaceRect(*source, inside, work, SPOINT{inside.xmin - far.xmin, inside.ymin - far.ymin});
    if (!blurRegion(work, surfaceBounds(work), work, SPOINT{0, 0}, scale))
        return false;
    copySurfaceRect(work, SRECT{rx + 1, rx + 1 + rectWidth(near), ry + 1, ry + 1 + rectHeight(near)}, *destination,
                    SPOINT{q.xmin, q.ymin});
    return true;
}

bool PlayerBlurFilter::blurInPlace(BitmapSurface& surface, const SRECT& rect, const Scale& scale, bool splitBands,
                                   const RasterServices* services)
{
    if (!surface.lockPixels())
        return false;
    if (splitBands)
        applyInBands(surface, rect, surface, rect, rect, scale, nullptr, nullptr, services);
    else
        blurRegion(surface, rect, surface, SPOINT{rect.xmin, rect.ymin}, scale, false);
    surface.unlockPixels();
    return true;
}

// Bands run on several threads at once over surfaces their caller has locked: they take no locks.
bool PlayerBlurFilter::applyBand(BitmapSurface& source, const SRECT& sourceBand, BitmapSurface& destination,
                                 const SRECT& destinationBand, const SRECT&, const Scale& scale, void*, const SRECT*)
{
    return blurRegion(source, sourceBand, destination, SPOINT{destinationBand.xmin, destinationBand.ymin}, scale, false);
}

std::unique_ptr<PlayerFilter> PlayerBlurFilter::clone() const
{
    auto copy = std::make_unique<PlayerBlurFilter>();
    copy->blurX = blurX;
    copy->blurY = blurY;
    copy->quality = quality;
    return copy;
}

bool PlayerBlurFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != Blur)
        return false;
    const auto& blur = static_cast<const PlayerBlurFilter&>(other);
    return blur.blurX == blurX && blur.blurY == blurY && blur.quality == quality;
}

} // namespace render
