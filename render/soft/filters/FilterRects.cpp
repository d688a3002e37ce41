#include "render/soft/filters/FilterRects.h"

#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapSurface.h"

#include <algorithm>
#include <utility>

namespace render {

using display::SRECT;

SRECT overlap(const SRECT& a, const SRECT& b)
{
    if (a.isEmpty() || b.isEmpty())
        return SRECT();
    const SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
    return hasArea(r) ? r : SRECT();
}

SRECT moved(const SRECT& r, int32_t dx, int32_t dy)
{
    if (r.isEmpty())
        return r;
    return SRECT{r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

SRECT grown(const SRECT& r, int32_t dx, int32_t dy)
{
    if (r.isEmpty())
        return r;
    return SRECT{r.xmin - dx, r.xmax + dx, r.ymin - dy, r.ymax + dy};
}

SRECT surfaceBounds(const BitmapSurface& surface)
{
    return SRECT{0, surface.width(), 0, surface.height()};
}

int32_t rectDifference(const SRECT& outer, const SRECT& inner, SRECT out[4])
{
    if (!hasArea(overlap(outer, inner))) {
        out[0] = inner;
        return hasArea(inner) ? 1 : 0;
    }
    int32_t count = 0;
    auto add = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        out[count++] = SRECT{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
    };
    const int32_t left = std::max(inner.xmin, outer.xmin);
    const int32_t right = std::min(inner.xmax, outer.xmax);
    if (inner.xmin < outer.xmin)
        add(inner.xmin, outer.xmin, inner.ymin, inner.ymax);
    if (inner.xmax > outer.xmax)
        add(outer.xmax, inner.xmax, inner.ymin, inner.ymax);
    if (inner.ymin < outer.ymin)
        add(left, right, inner.ymin, outer.ymin);
    if (inner.ymax > outer.ymax)
        add(left, right, outer.ymax, inner.ymax);
    return count;
}

bool isWordFormat(const BitmapSurface& surface)
{
    return surface.format() == 1 || surface.format() == 2;
}

std::unique_ptr<BitmapSurface> makeWorkSurface(int32_t format, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || int64_t(width) * height > workSurfaceLimit)
        return nullptr;
    auto surface = std::make_unique<BitmapSurface>(format, width, height);
    return surface->isValid() ? std::move(surface) : nullptr;
}

void copySurfaceRect(BitmapSurface& source, const SRECT& sourceRect, BitmapSurface& destination,
                     display::SPOINT destinationPoint)
{
    if (!hasArea(sourceRect))
        return;
    BlitSource from = BlitSource::fromSurface(source);
    blitSurface(from, destination, sourceRect, destinationPoint, nullptr, nullptr, true, nullptr);
}

} // namespace render
