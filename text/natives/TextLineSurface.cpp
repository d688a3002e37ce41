#include "text/natives/TextLineSurface.h"

#include "display/SCharacter.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/RColor.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"
#include "display/render/RenderPass.h"
#include "text/device/CGDrawScope.h"
#include "text/device/DeviceBitmap.h"

#include <algorithm>
#include <cstring>

namespace text {

namespace {

// Bitmap pixels to twips, 16.16.
constexpr int32_t kTwipsPerPixel16 = 20 << 16;
// A bitmap fill that samples the nearest pixel and shows nothing beyond the bitmap.
constexpr uint8_t kHardClippedFill = 0x43;

} // namespace

display::SRECT cachedSurfaceArea(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels)
{
    display::SRECT area;
    if (lastBounds.isEmpty() || targetPixels.isEmpty() || scale <= 0)
        return area;
    const display::SRECT pixels = display::coveredPixels(lastBounds, scale);
    const int32_t xmin = std::max(pixels.xmin - 1, targetPixels.xmin);
    const int32_t xmax = std::min(pixels.xmax + 1, targetPixels.xmax);
    const int32_t ymin = std::max(pixels.ymin - 1, targetPixels.ymin);
    const int32_t ymax = std::min(pixels.ymax + 1, targetPixels.ymax);
    if (xmax <= xmin || ymax <= ymin)
        return area;
    return display::SRECT{xmin, xmax, ymin, ymax};
}

TextLineSurface::TextLineSurface(display::BitmapCache* cache) : BitmapCacheItem(cache) {}

TextLineSurface::~TextLineSurface()
{
    releaseSurface();
}

bool TextLineSurface::makeSurface(int32_t width, int32_t height)
{
    auto surface = std::make_shared<display::SBitmapCore>();
    if (!surface->createPixels(display::SBitmapCore::Premultiplied32, width, height, nullptr, false, true) ||
        !surface->hasPixels())
        return false;
    surface->setHasAlpha(true);
    surface_ = std::move(surface);
    if (cache())
        markUsed();
    return true;
}

bool TextLineSurface::drawCached(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels,
                                 display::Rasterizer* rasterizer, const display::TransformStack* stack, const Draw& draw,
                                 display::RColor* clip)
{
    if (!drawSurface(lastBounds, scale, targetPixels, draw))
        return false;
    composite(scale, rasterizer, stack, clip);
    return true;
}

bool TextLineSurface::drawCached(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels,
                                 display::IGPURenderInterface& gpu, const display::RenderTransform& rt, const Draw& draw)
{
    if (!drawSurface(lastBounds, scale, targetPixels, draw))
        return false;
    // Surface pixels to device units: 20 "twips" a pixel as bitmaps are drawn, placed at the area.
    display::RenderTransform placed = rt;
    placed.matrix = display::MATRIX::scaleFloat(float(scale) / 20, float(scale) / 20);
    placed.matrix.tx = area_.xmin * scale;
    placed.matrix.ty = area_.ymin * scale;
    placed.colorTransform = display::ColorTransform();
    placed.grid = nullptr;
    gpu.drawBitmapPixels(*surface_, false, placed);
    return true;
}

bool TextLineSurface::drawSurface(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels,
                                  const Draw& draw)
{
    const display::SRECT area = cachedSurfaceArea(lastBounds, scale, targetPixels);
    if (area.isEmpty())
        return false;
    const int32_t width = area.xmax - area.xmin;
    const int32_t height = area.ymax - area.ymin;
    if (!surface_ || surface_->width() != width || surface_->height() != height) {
        releaseSurface();
        if (!makeSurface(width, height))
            return false;
    }
    if (cache())
        touch();
    if (!surfaceLocked_) {
        surface_->lockBits(true);
        surfaceLocked_ = true;
    }
    uint8_t* pixels = surface_->pixels();
    if (!pixels)
        return false;
    std::memset(pixels, 0, size_t(surface_->rowBytes()) * size_t(height));
    area_ = area;
    {
        DeviceBitmap bitmap(pixels, DeviceBitmap::kAlpha, width, height, surface_->rowBytes(), false);
        bitmap.lockPixels();
        CGDrawScope scope = createCGDrawScope(bitmap, nullptr);
        draw(bitmap, area);
        bitmap.unlockPixels();
    }
    surface_->pixelsChanged();
    return true;
}

void TextLineSurface::composite(int32_t scale, display::Rasterizer* rasterizer, const display::TransformStack* stack,
                                display::RColor* clip)
{
    if (!cacheBitmap_)
        cacheBitmap_ = std::make_unique<display::SCharacter>(nullptr, 0, display::SCharacter::Bitmap);
    cacheBitmap_->bitmapCore = surface_;
    // A new fill each render: the last one was prepared for the area and pass it was drawn in.
    cacheFill_ = std::make_unique<display::RColor>();
    display::RColor& fill = *cacheFill_;
    fill.kind = display::RColor::kindBitmap;
    fill.bitmap = cacheBitmap_.get();
    fill.fillType = kHardClippedFill;
    fill.paintMatrix = display::MATRIX::scaleFixed(kTwipsPerPixel16, kTwipsPerPixel16);
    // Device pixels straight to surface pixels: the area's corner is the surface's origin.
    fill.inverseMatrix = display::MATRIX();
    fill.inverseMatrix.tx = int32_t(-(int64_t(area_.xmin) << 16));
    fill.inverseMatrix.ty = int32_t(-(int64_t(area_.ymin) << 16));
    fill.flags |= display::RColor::flagDeviceSampling;
    fill.blend = display::RColor::blendTranslucent;
    display::REdge::deleteList(edgeList_);
    const display::SPOINT corners[4] = {{area_.xmin * scale, area_.ymin * scale},
                                        {area_.xmax * scale, area_.ymin * scale},
                                        {area_.xmax * scale, area_.ymax * scale},
                                        {area_.xmin * scale, area_.ymax * scale}};
    edgeList_ = display::quadToEdges(corners, &fill, display::ruleEvenOdd);
    if (rasterizer) {
        rasterizer->buildCache(fill);
        rasterizer->addColors(edgeList_, &fill, clip, stack);
    }
}

void TextLineSurface::releaseSurface()
{
    display::REdge::deleteList(edgeList_);
    edgeList_ = nullptr;
    cacheFill_.reset();
    if (cacheBitmap_)
        cacheBitmap_->bitmapCore.reset();
    if (surface_ && surfaceLocked_)
        surface_->unlockBits();
    surfaceLocked_ = false;
    surface_.reset();
    area_ = display::SRECT();
    removeFromCache();
}

uint32_t TextLineSurface::surfaceBytes() const
{
    return surface_ ? uint32_t(surface_->width()) * uint32_t(surface_->height()) * 4 : 0;
}

uint32_t TextLineSurface::memorySize() const
{
    uint32_t bytes = surfaceBytes();
    if (surface_)
        bytes += uint32_t(sizeof(display::SBitmapCore));
    if (cacheFill_)
        bytes += uint32_t(sizeof(display::RColor));
    for (const display::REdge* edge = edgeList_; edge; edge = edge->next)
        bytes += uint32_t(sizeof(display::REdge));
    return bytes;
}

} // namespace text
