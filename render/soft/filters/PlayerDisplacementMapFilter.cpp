#include "render/soft/filters/PlayerDisplacementMapFilter.h"

#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/raster/BitmapSurface.h"

#include <algorithm>
#include <cstdlib>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

int32_t selectedChannel(uint32_t pixel, int32_t component)
{
    switch (component) {
    case 1: return int32_t((pixel >> 16) & 0xFF);
    case 2: return int32_t((pixel >> 8) & 0xFF);
    case 4: return int32_t(pixel & 0xFF);
    case 8: return int32_t(pixel >> 24);
    default: return 128;
    }
}

uint32_t mapPixel(BitmapSurface& map, int32_t x, int32_t y)
{
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(map.rowAddress(y))[x];
    return map.format() == 2 ? display::unpremultiplyPixel(pixel) : pixel | 0xFF000000;
}

int32_t wrapped(int64_t v, int32_t size)
{
    const int64_t r = v % size;
    return int32_t(r < 0 ? r + size : r);
}

// The whole pixels of a scaled maximum offset, held far below overflow.
int32_t marginOf(float scale, double outputScale, int32_t maximum)
{
    const double v = std::clamp(double(scale) * outputScale * maximum / 256, -1e7, 1e7);
    return std::abs(int32_t(v));
}

} // namespace

PlayerDisplacementMapFilter::~PlayerDisplacementMapFilter()
{
    setMapBitmap(nullptr);
}

void PlayerDisplacementMapFilter::setMapBitmap(PlayerBitmapData* bitmap)
{
    if (bitmap == mapBitmap_)
        return;
    if (bitmap)
        bitmap->addUser(nullptr);
    if (mapBitmap_)
        mapBitmap_->removeUser(nullptr);
    mapBitmap_ = bitmap;
    maximaComputed_ = false;
}

int32_t PlayerDisplacementMapFilter::parseDisplacementMode(std::string_view name)
{
    if (name == "clamp")
        return Clamp;
    if (name == "ignore")
        return Ignore;
    if (name == "color")
        return Color;
    return Wrap;
}

const char* PlayerDisplacementMapFilter::displacementModeName(int32_t mode)
{
    switch (mode) {
    case Wrap: return "wrap";
    case Clamp: return "clamp";
    case Ignore: return "ignore";
    case Color: return "color";
    default: return "unknown";
    }
}

void PlayerDisplacementMapFilter::scanMaxDisplacement() const
{
    if (!mapBitmap_)
        return;
    BitmapSurface* map = mapBitmap_->surface();
    if (map) {
        maxX_ = maxY_ = 0;
        if (map->isValid() && isWordFormat(*map) && map->lockPixels()) {
            for (int32_t y = 0; y < map->height(); ++y)
                for (int32_t x = 0; x < map->width(); ++x) {
                    const uint32_t pixel = mapPixel(*map, x, y);
                    maxX_ = std::max(maxX_, std::abs(selectedChannel(pixel, componentX) - 128));
                    maxY_ = std::max(maxY_, std::abs(selectedChannel(pixel, componentY) - 128));
                }
            map->unlockPixels();
        }
    }
    maximaComputed_ = true;
}

void PlayerDisplacementMapFilter::growBounds(const SRECT& sourceBounds, const SRECT& rect, SRECT& out,
                                             int32_t unitsPerPixel, const Scale& scale) const
{
    out = rect;
    if (rect.isEmpty() || (mode != Color && rect == sourceBounds))
        return;
    if (!maximaComputed_)
        scanMaxDisplacement();
    const int32_t gx = marginOf(scaleX, scale.x, maxX_) * unitsPerPixel;
    const int32_t gy = marginOf(scaleY, scale.y, maxY_) * unitsPerPixel;
    out = grown(rect, gx, gy);
    if (mode != Color)
        out = overlap(out, sourceBounds);
}

bool PlayerDisplacementMapFilter::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                                        const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                                        const RasterServices* services)
{
    if (!source || !destination || !isWordFormat(*source) || !isWordFormat(*destination))
        return false;
    BitmapSurface* map = nullptr;
    if (mapBitmap_) {
        mapBitmap_->makeWritable();
        const int32_t width = int32_t(std::clamp(scale.x * mapBitmap_->width() + 0.99, 0.0, 1e9));
        const int32_t height = int32_t(std::clamp(scale.y * mapBitmap_->height() + 0.99, 0.0, 1e9));
        map = width == mapBitmap_->width() && height == mapBitmap_->height() ? mapBitmap_->surface()
                                                                             : mapBitmap_->scaledCopy(width, height, 1);
        if (map && (!map->isValid() || !isWordFormat(*map)))
            map = nullptr;
    }
    const int32_t ex = mode == Color ? marginOf(scaleX, scale.x, maxX_) : 0;
    const int32_t ey = mode == Color ? marginOf(scaleY, scale.y, maxY_) : 0;
    SRECT g;
    growBounds(sourceBounds, sourceRect, g, 1, scale);
    const int32_t lx = g.isEmpty() ? 0 : sourceRect.xmin - g.xmin;
    const int32_t ty = g.isEmpty() ? 0 : sourceRect.ymin - g.ymin;
    premultipliedColor_ = display::scalePixelByAlpha(color | 0xFF000000, color >> 24);

    const SRECT target = moved(destinationRect, ex, ey);
    const int32_t offsetX = target.xmin - sourceRect.xmin + lx;
    const int32_t offsetY = target.ymin - sourceRect.ymin + ty;
    const SRECT mappedBounds = moved(sourceBounds, offsetX, offsetY);
    // Every pixel of the visible target is written below, so a work surface of that size holds the result
    // until it is complete; it also keeps a source that is the destination unchanged while it is read.
    const SRECT visible = overlap(target, surfaceBounds(*destination));
    if (!hasArea(visible))
        return true;
    std::unique_ptr<BitmapSurface> work = makeWorkSurface(destination->format(), rectWidth(visible), rectHeight(visible));
    if (!work)
        return false;
    const int32_t workX = visible.xmin;
    const int32_t workY = visible.ymin;
    auto toWork = [&](const SRECT& r) { return moved(r, -workX, -workY); };

    SRECT parts[4];
    for (int32_t i = 0, n = rectDifference(mappedBounds, visible, parts); i < n; ++i)
        work->fillRect(toWork(parts[i]), premultipliedColor_);
    const SRECT mapRect = map ? moved(SRECT{0, map->width(), 0, map->height()},
                                      int32_t(std::clamp(mapPointX * scale.x, -1e9, 1e9)) + offsetX,
                                      int32_t(std::clamp(mapPointY * scale.y, -1e9, 1e9)) + offsetY)
                              : SRECT();
    // Where the map does not reach, the source shows unmoved.
    auto copyUnmoved = [&](const SRECT& part) {
        const SRECT inside = overlap(part, mappedBounds);
        if (hasArea(inside))
            copySurfaceRect(*source, moved(inside, -offsetX, -offsetY), *work, SPOINT{inside.xmin - workX, inside.ymin - workY});
    };
    if (!map) {
        copyUnmoved(visible);
    } else {
        for (int32_t i = 0, n = rectDifference(mapRect, visible, parts); i < n; ++i)
            copyUnmoved(parts[i]);
        const SRECT covered = overlap(mapRect, visible);
        if (hasArea(covered)) {
            const SRECT sourceBand = moved(covered, -offsetX, -offsetY);
            const SRECT mapBand = moved(covered, -mapRect.xmin, -mapRect.ymin);
            if (!map->lockPixels())
                return false;
            const bool done = applyInBands(*source, sourceBand, *work, toWork(covered), sourceBounds, scale, map,
                                           &mapBand, services);
            map->unlockPixels();
            if (!done)
                return false;
        }
    }
    copySurfaceRect(*work, surfaceBounds(*work), *destination, SPOINT{workX, workY});
    return true;
}

void PlayerDisplacementMapFilter::fetchDisplacementQuad(BitmapSurface& source, int32_t x, int32_t y, int32_t width,
                                            int32_t height, uint32_t out[4]) const
{
    auto at = [&](int32_t px, int32_t py) {
        return reinterpret_cast<const uint32_t*>(source.rowAddress(py))[px];
    };
    const int64_t xs[2] = {x, int64_t(x) + 1};
    const int64_t ys[2] = {y, int64_t(y) + 1};
    for (int32_t k = 0; k < 4; ++k) {
        const int64_t px = xs[k & 1];
        const int64_t py = ys[k >> 1];
        switch (mode) {
        case Color:
            out[k] = px >= 0 && py >= 0 && px < width && py < height ? at(int32_t(px), int32_t(py)) : premultipliedColor_;
            break;
        case Clamp:
        case Ignore:
            out[k] = at(int32_t(std::clamp<int64_t>(px, 0, width - 1)), int32_t(std::clamp<int64_t>(py, 0, height - 1)));
            break;
        case Wrap:
            out[k] = at(wrapped(px, width), wrapped(py, height));
            break;
        default:
            out[k] = 0;
            break;
        }
    }
}

bool PlayerDisplacementMapFilter::applyBand(BitmapSurface& source, const SRECT& sourceBand, BitmapSurface& destination,
                                            const SRECT& destinationBand, const SRECT& sourceBounds, const Scale& scale,
                                            void* extra, const SRECT* originBand)
{
    auto* map = static_cast<BitmapSurface*>(extra);
    if (!map || !originBand || !hasArea(destinationBand))
        return true;
    // Reads stay inside the source surface even when the bounds claim more.
    const int32_t width = std::min(rectWidth(sourceBounds), source.width());
    const int32_t height = std::min(rectHeight(sourceBounds), source.height());
    if (width <= 0 || height <= 0)
        return true;
    const int64_t kx = int64_t(std::clamp(double(scaleX) * scale.x * 256, -1e12, 1e12));
    const int64_t ky = int64_t(std::clamp(double(scaleY) * scale.y * 256, -1e12, 1e12));
    const int32_t mapWidth = map->width();
    const int32_t mapHeight = map->height();
    for (int32_t y = 0; y < rectHeight(destinationBand); ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(destination.rowAddress(destinationBand.ymin + y)) + destinationBand.xmin;
        const int32_t my = originBand->ymin + y;
        for (int32_t x = 0; x < rectWidth(destinationBand); ++x) {
            const int32_t mx = originBand->xmin + x;
            const uint32_t m = mx >= 0 && my >= 0 && mx < mapWidth && my < mapHeight ? mapPixel(*map, mx, my) : 0x80808080;
            const int64_t ox = ((selectedChannel(m, componentX) - 128) * kx) >> 8;
            const int64_t oy = ((selectedChannel(m, componentY) - 128) * ky) >> 8;
            int64_t px = int64_t(sourceBand.xmin) + x + (ox >> 8);
            int64_t py = int64_t(sourceBand.ymin) + y + (oy >> 8);
            if (mode == Ignore) {
                if (px < 0 || px >= width)
                    px = sourceBand.xmin + x;
                if (py < 0 || py >= height)
                    py = sourceBand.ymin + y;
            }
            // Far positions behave as the nearest ones that still say "outside" in every mode.
            px = std::clamp<int64_t>(px, -(int64_t(1) << 30), int64_t(1) << 30);
            py = std::clamp<int64_t>(py, -(int64_t(1) << 30), int64_t(1) << 30);
            uint32_t quad[4];
            fetchDisplacementQuad(source, int32_t(px), int32_t(py), width, height, quad);
            const uint32_t fx = uint32_t(ox & 255);
            const uint32_t fy = uint32_t(oy & 255);
            if (fx == 0 && fy == 0) {
                out[x] = quad[0];
                continue;
            }
            const uint32_t weights[4] = {(256 - fy) * (256 - fx) >> 8, (256 - fy) * fx >> 8, fy * (256 - fx) >> 8,
                                         fy * fx >> 8};
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (int32_t k = 0; k < 4; ++k)
                    sum += weights[k] * ((quad[k] >> shift) & 0xFF);
                pixel |= std::min<uint32_t>(sum >> 8, 255) << shift;
            }
            out[x] = pixel;
        }
    }
    return true;
}

std::unique_ptr<PlayerFilter> PlayerDisplacementMapFilter::clone() const
{
    auto copy = std::make_unique<PlayerDisplacementMapFilter>();
    copy->setMapBitmap(mapBitmap_);
    copy->mapPointX = mapPointX;
    copy->mapPointY = mapPointY;
    copy->componentX = componentX;
    copy->componentY = componentY;
    copy->scaleX = scaleX;
    copy->scaleY = scaleY;
    copy->mode = mode;
    copy->color = color;
    copy->premultipliedColor_ = premultipliedColor_;
    copy->maxX_ = maxX_;
    copy->maxY_ = maxY_;
    copy->maximaComputed_ = maximaComputed_;
    return copy;
}

bool PlayerDisplacementMapFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != DisplacementMap)
        return false;
    const auto& o = static_cast<const PlayerDisplacementMapFilter&>(other);
    return o.mapBitmap_ == mapBitmap_ && o.mapPointX == mapPointX && o.mapPointY == mapPointY &&
           o.componentX == componentX && o.componentY == componentY && o.scaleX == scaleX && o.scaleY == scaleY &&
           o.mode == mode && o.color == color;
}

} // namespace render
