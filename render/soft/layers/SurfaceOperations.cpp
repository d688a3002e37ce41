#include "render/soft/layers/SurfaceOperations.h"

#include "codecs/JobPool.h"
#include "display/ColorTransform.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterServices.h"
#include "render/soft/raster/RasterTables.h"
#include "display/bitmap/SBitmapCore.h"
#include "render/soft/raster/TransformTable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

constexpr int32_t bandThresholdPixels = 65536;
constexpr int maxBandThreads = 15;

// Row converters: destination pointer, source pointer, pixel count, destination row and start column.
using RowConverter = void (*)(uint8_t* destination, const uint8_t* source, int32_t count, int32_t y, int32_t x);

struct PackingTables {
    uint16_t red[33];
    uint16_t green[33];
    uint16_t blue[33];
};

const PackingTables& packing()
{
    static const PackingTables tables = [] {
        PackingTables t{};
        for (int i = 0; i < 33; ++i) {
            int v = std::min(i, 31);
            t.red[i] = uint16_t(v << 10);
            t.green[i] = uint16_t(v << 5);
            t.blue[i] = uint16_t(v);
        }
        return t;
    }();
    return tables;
}

uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

uint32_t expand16(uint16_t p)
{
    const uint8_t* e = rasterTables().expand5;
    return 0xff000000u | uint32_t(e[(p >> 10) & 31]) << 16 | uint32_t(e[(p >> 5) & 31]) << 8 | e[p & 31];
}

uint16_t ditherTo16(uint32_t s, int32_t y, int32_t x)
{
    const PackingTables& t = packing();
    uint32_t v = rasterTables().ditherMatrix[(y & 3) * 4 + (x & 3)];
    return uint16_t(t.red[(((s >> 16) & 0xff) + v) >> 3] | t.green[(((s >> 8) & 0xff) + v) >> 3] |
                    t.blue[((s & 0xff) + v) >> 3]);
}

void copy16(uint8_t* d, const uint8_t* s, int32_t n, int32_t, int32_t)
{
    std::memmove(d, s, std::size_t(n) * 2);
}

void copy32(uint8_t* d, const uint8_t* s, int32_t n, int32_t, int32_t)
{
    std::memmove(d, s, std::size_t(n) * 4);
}

void convert32To16(uint8_t* d, const uint8_t* s, int32_t n, int32_t y, int32_t x)
{
    for (int32_t i = 0; i < n; ++i)
        store16(d + 2 * i, ditherTo16(load32(s + 4 * i), y, x + i));
}

void blend32Into16(uint8_t* d, const uint8_t* s, int32_t n, int32_t y, int32_t x)
{
    const PackingTables& t = packing();
    const uint8_t* e = rasterTables().expand5;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t src = load32(s + 4 * i);
        uint32_t alpha = src >> 24;
        if (alpha == 0)
            continue;
        if (alpha == 255) {
            store16(d + 2 * i, ditherTo16(src, y, x + i));
            continue;
        }
        uint32_t k = 256 - alpha;
        uint32_t v = rasterTables().ditherMatrix[(y & 3) * 4 + ((x + i) & 3)];
        uint16_t dst = load16(d + 2 * i);
        auto channel = [&](int shift5, int shift8) {
            uint32_t d5 = (dst >> shift5) & 31;
            return std::min<uint32_t>((v + ((e[d5] * k) >> 8) + ((src >> shift8) & 0xff)) >> 3, 32);
        };
        store16(d + 2 * i, uint16_t(t.red[channel(10, 16)] | t.green[channel(5, 8)] | t.blue[channel(0, 0)]));
    }
}

void expand16To32(uint8_t* d, const uint8_t* s, int32_t n, int32_t, int32_t)
{
    for (int32_t i = 0; i < n; ++i)
        store32(d + 4 * i, expand16(load16(s + 2 * i)));
}

void copyOpaque32(uint8_t* d, const uint8_t* s, int32_t n, int32_t, int32_t)
{
    for (int32_t i = 0; i < n; ++i)
        store32(d + 4 * i, load32(s + 4 * i) | 0xff000000u);
}

void blend32(uint8_t* d, const uint8_t* s, int32_t n, int32_t, int32_t)
{
    for (int32_t i = 0; i < n; ++i)
        store32(d + 4 * i, sourceOver(load32(s + 4 * i), load32(d + 4 * i)));
}

// [destination format × 3 + source kind].
constexpr RowConverter rowConverters[9] = {
    copy16,       convert32To16, blend32Into16,
    expand16To32, copy32,        blend32,
    expand16To32, copyOpaque32,  blend32,
};

int32_t saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool isEmptyRect(const SRECT& r)
{
    return r.isEmpty() || r.xmax - int64_t(r.xmin) < 1 || r.ymax - int64_t(r.ymin) < 1;
}

// Runs body over rows [0, height) in bands: the background threads take the first bands and the
// caller the last, which holds the remaining rows.
void runBanded(const RasterServices* services, int64_t pixels, int32_t height,
               const std::function<void(int32_t, int32_t)>& body)
{
    int granted = 0;
    int threads[maxBandThreads];
    codecs::JobPool* pool = services ? services->jobPool : nullptr;
    if (pool && services->useWorkerThreads && pixels > bandThresholdPixels)
        granted = std::clamp(pool->reserveThreads(maxBandThreads, threads, false), 0, maxBandThreads);
    struct Band {
        const std::function<void(int32_t, int32_t)>* body;
        int32_t start;
        int32_t end;
    };
    Band bands[maxBandThreads];
    int32_t bandHeight = granted > 0 ? height / (granted + 1) : 0;
    for (int i = 0; i < granted; ++i) {
        bands[i] = {&body, i * bandHeight, (i + 1) * bandHeight};
        pool->startJob(threads[i], [](void* data) {
            auto* band = static_cast<Band*>(data);
            (*band->body)(band->start, band->end);
        }, &bands[i]);
    }
    body(granted * bandHeight, height);
    for (int i = 0; i < granted; ++i)
        pool->waitDone(threads[i]);
}

} // namespace

BlitSource BlitSource::fromSurface(BitmapSurface& surface)
{
    return {surface.width(), surface.height(), surface.format(), &surface, nullptr};
}

BlitSource BlitSource::fromCore(SBitmapCore& core, bool forWrite)
{
    int32_t format = 2;
    if (core.format() == SBitmapCore::Premultiplied32 && !core.hasAlpha())
        format = 1;
    else if (core.format() == SBitmapCore::Rgb555)
        format = 0;
    else if (core.format() != SBitmapCore::Premultiplied32)
        format = 3;
    core.lockBits(forWrite);
    return {core.width(), core.height(), format, nullptr, &core};
}

void BlitSource::release()
{
    if (core)
        core->unlockBits();
}

uint8_t* surfacePixelAddress(BitmapSurface& surface, const SRECT& rect, int32_t* stride)
{
    int32_t bpp = surface.bytesPerPixel();
    if (stride)
        *stride = surface.bottomUp() ? -surface.rowBytes() : surface.rowBytes();
    return surface.rowAddress(rect.ymin) + std::ptrdiff_t(bpp) * rect.xmin;
}

uint8_t* coreBitsAddress(SBitmapCore& core, const SRECT& rect, int32_t* stride)
{
    int32_t bpp = core.format() == SBitmapCore::Indexed8 ? 1 : (core.format() == SBitmapCore::Rgb555 ? 2 : 4);
    if (stride)
        *stride = core.rowBytes();
    return core.pixels() + std::ptrdiff_t(bpp) * rect.xmin + std::ptrdiff_t(core.rowBytes()) * rect.ymin;
}

bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
                   const SRECT& sourceRect, SPOINT point, SRECT& outSource, SRECT& outDestination)
{
    SRECT u{std::min(sourceRect.xmin, sourceRect.xmax), std::max(sourceRect.xmin, sourceRect.xmax),
            std::min(sourceRect.ymin, sourceRect.ymax), std::max(sourceRect.ymin, sourceRect.ymax)};
    SRECT s{std::max(u.xmin, 0), std::min(u.xmax, sourceWidth), std::max(u.ymin, 0), std::min(u.ymax, sourceHeight)};
    if (s.xmax <= s.xmin || s.ymax <= s.ymin)
        return false;
    SRECT d{saturate(int64_t(point.x) + s.xmin - u.xmin), saturate(int64_t(point.x) + s.xmax - u.xmin),
            saturate(int64_t(point.y) + s.ymin - u.ymin), saturate(int64_t(point.y) + s.ymax - u.ymin)};
    SRECT dc{std::max(d.xmin, 0), std::min(d.xmax, destinationWidth), std::max(d.ymin, 0),
             std::min(d.ymax, destinationHeight)};
    if (dc.xmax <= dc.xmin || dc.ymax <= dc.ymin)
        return false;
    s.xmin = saturate(int64_t(s.xmin) + dc.xmin - d.xmin);
    s.xmax = saturate(int64_t(s.xmax) + dc.xmax - d.xmax);
    s.ymin = saturate(int64_t(s.ymin) + dc.ymin - d.ymin);
    s.ymax = saturate(int64_t(s.ymax) + dc.ymax - d.ymax);
    outSource = s;
    outDestination = dc;
    return true;
}

bool alignAlphaRects(SRECT& source, SRECT& destination, SRECT& alphaSource, SRECT& alpha)
{
    auto alignMin = [](int32_t& s, int32_t& d, int32_t& as, int32_t& a) {
        if (s < as) {
            d += as - s;
            s = as;
        } else {
            a += s - as;
            as = s;
        }
    };
    auto alignMax = [](int32_t& s, int32_t& d, int32_t& as, int32_t& a) {
        if (s > as) {
            d -= s - as;
            s = as;
        } else {
            a -= as - s;
            as = s;
        }
    };
    alignMin(source.xmin, destination.xmin, alphaSource.xmin, alpha.xmin);
    alignMax(source.xmax, destination.xmax, alphaSource.xmax, alpha.xmax);
    alignMin(source.ymin, destination.ymin, alphaSource.ymin, alpha.ymin);
    alignMax(source.ymax, destination.ymax, alphaSource.ymax, alpha.ymax);
    return !isEmptyRect(source) && !isEmptyRect(destination) && !isEmptyRect(alphaSource) && !isEmptyRect(alpha);
}

bool clipRectPair(int32_t width, int32_t height, BitmapSurface& surface, SRECT& rect, SRECT& paired)
{
    SRECT r{std::max(rect.xmin, 0), std::min(rect.xmax, width), std::max(rect.ymin, 0), std::min(rect.ymax, height)};
    SRECT p{saturate(int64_t(paired.xmin) + r.xmin - rect.xmin), saturate(int64_t(paired.xmax) + r.xmax - rect.xmax),
            saturate(int64_t(paired.ymin) + r.ymin - rect.ymin), saturate(int64_t(paired.ymax) + r.ymax - rect.ymax)};
    SRECT pc{std::max(p.xmin, 0), std::min(p.xmax, surface.width()), std::max(p.ymin, 0), std::min(p.ymax, surface.height())};
    r.xmin += pc.xmin - p.xmin;
    r.xmax += pc.xmax - p.xmax;
    r.ymin += pc.ymin - p.ymin;
    r.ymax += pc.ymax - p.ymax;
    if (r.xmax <= r.xmin || r.ymax <= r.ymin || pc.xmax <= pc.xmin || pc.ymax <= pc.ymin)
        return false;
    rect = r;
    paired = pc;
    return r.xmax - r.xmin == pc.xmax - pc.xmin && r.ymax - r.ymin == pc.ymax - pc.ymin;
}

void multiplyByAlpha(uint32_t* d, const uint32_t* a, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        uint32_t alpha = a[i] >> 24;
        if (alpha == 255)
            continue;
        if (alpha == 0) {
            d[i] = 0;
            continue;
        }
        d[i] = ((alpha * ((d[i] >> 8) & 0x00ff00ff)) & 0xff00ff00) | (((alpha * (d[i] & 0x00ff00ff)) >> 8) & 0x00ff00ff);
    }
}

void blitSurface(BlitSource& source, BitmapSurface& destination, const SRECT& sourceRect, SPOINT point,
                 BitmapSurface* alphaSurface, const SPOINT* alphaPoint, bool copy, SRECT* changed,
                 const RasterServices* services)
{
    bool useAlpha = alphaSurface && alphaSurface->isValid() && alphaPoint;
    if (isEmptyRect(sourceRect))
        return;
    SRECT src, dst;
    if (!clipCopyRects(source.width, source.height, destination.width(), destination.height(), sourceRect, point, src, dst))
        return;
    SRECT alphaRect;
    if (useAlpha) {
        SRECT alphaSource;
        if (!clipCopyRects(source.width, source.height, alphaSurface->width(), alphaSurface->height(), sourceRect,
                           *alphaPoint, alphaSource, alphaRect))
            return;
        if (!alignAlphaRects(src, dst, alphaSource, alphaRect))
            return;
    }
    int32_t sourceKind = useAlpha ? 2 : source.format;
    if (sourceKind > 2 || source.format > 2 || destination.format() > 2 || destination.format() < 0)
        return;
    if (changed)
        *changed = dst;
    if (source.surface && !source.surface->lockPixels())
        return;
    if (!destination.lockPixels()) {
        if (source.surface)
            source.surface->unlockPixels();
        return;
    }
    if (useAlpha && !alphaSurface->lockPixels()) {
        destination.unlockPixels();
        if (source.surface)
            source.surface->unlockPixels();
        return;
    }
    int32_t dstFormat = destination.format();
    RowConverter row = (copy && dstFormat == 2 && sourceKind == 2) ? copy32 : rowConverters[dstFormat * 3 + sourceKind];
    RowConverter toPremultiplied = source.format == 2 ? copy32 : rowConverters[2 * 3 + source.format];
    int32_t width = dst.xmax - dst.xmin;
    int32_t height = dst.ymax - dst.ymin;
    auto band = [&](int32_t first, int32_t end) {
        int32_t sourceStride, destinationStride, alphaStride = 0;
        SRECT s = src, d = dst, a = alphaRect;
        s.ymin += first;
        d.ymin += first;
        a.ymin += first;
        const uint8_t* sp = source.surface ? surfacePixelAddress(*source.surface, s, &sourceStride)
                                           : coreBitsAddress(*source.core, s, &sourceStride);
        uint8_t* dp = surfacePixelAddress(destination, d, &destinationStride);
        const uint8_t* ap = useAlpha ? surfacePixelAddress(*alphaSurface, a, &alphaStride) : nullptr;
        std::size_t scratchWords = useAlpha ? static_cast<std::size_t>(width) + 1 : 0;
        std::vector<uint32_t> scratch(scratchWords);
        std::vector<uint32_t> alphaRow(scratchWords);
        for (int32_t y = first; y < end; ++y) {
            if (useAlpha) {
                toPremultiplied(reinterpret_cast<uint8_t*>(scratch.data()), sp, width, dst.ymin + y, dst.xmin);
                std::memcpy(alphaRow.data(), ap, std::size_t(width) * 4);
                multiplyByAlpha(scratch.data(), alphaRow.data(), width);
                row(dp, reinterpret_cast<const uint8_t*>(scratch.data()), width, dst.ymin + y, dst.xmin);
                ap += alphaStride;
            } else {
                row(dp, sp, width, dst.ymin + y, dst.xmin);
            }
            sp += sourceStride;
            dp += destinationStride;
        }
    };
    runBanded(services, int64_t(width) * height, height, band);
    if (useAlpha)
        alphaSurface->unlockPixels();
    destination.unlockPixels();
    if (source.surface)
        source.surface->unlockPixels();
}

void fillSurfaceRect(BitmapSurface& surface, const SRECT& rect, uint32_t colour)
{
    if (!surface.isValid() || rect.isEmpty())
        return;
    SRECT r{std::max(rect.xmin, 0), std::min(rect.xmax, surface.width()), std::max(rect.ymin, 0),
            std::min(rect.ymax, surface.height())};
    if (r.xmax <= r.xmin || r.ymax <= r.ymin)
        return;
    if (surface.format() != 1 && surface.format() != 2)
        return;
    if (!surface.lockPixels())
        return;
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        uint8_t* row = surface.rowAddress(y) + std::ptrdiff_t(4) * r.xmin;
        if (colour == 0) {
            std::memset(row, 0, std::size_t(r.xmax - r.xmin) * 4);
            continue;
        }
        for (int32_t x = 0; x < r.xmax - r.xmin; ++x)
            store32(row + 4 * x, colour);
    }
    surface.unlockPixels();
}

void scrollSurface(BitmapSurface& surface, int32_t dx, int32_t dy, int32_t height, int32_t width)
{
    if ((dx == 0 && dy == 0) || height - std::abs(int64_t(dy)) <= 0 || width - std::abs(int64_t(dx)) <= 0)
        return;
    height = std::min(height, surface.height());
    width = std::min(width, surface.width());
    if (height - std::abs(dy) <= 0 || width - std::abs(dx) <= 0 || !surface.lockPixels())
        return;
    int32_t bpp = surface.bytesPerPixel();
    int32_t rows = height - std::abs(dy);
    std::size_t bytes = std::size_t(width - std::abs(dx)) * bpp;
    int32_t destinationColumn = std::max(dx, 0);
    int32_t sourceColumn = std::max(-dx, 0);
    for (int32_t i = 0; i < rows; ++i) {
        int32_t destinationRow = dy < 0 ? i : height - 1 - i;
        int32_t sourceRow = dy < 0 ? i - dy : height - dy - 1 - i;
        std::memmove(surface.rowAddress(destinationRow) + std::ptrdiff_t(destinationColumn) * bpp,
                     surface.rowAddress(sourceRow) + std::ptrdiff_t(sourceColumn) * bpp, bytes);
    }
    surface.unlockPixels();
}

void applyColorTransform(BitmapSurface& surface, const SRECT& rect, const display::ColorTransform& transform,
                         const RasterServices* services)
{
    using display::ColorTransform;
    if (transform.flags == 0 || !surface.isValid() || surface.format() > 2 || rect.isEmpty())
        return;
    SRECT r{std::max(rect.xmin, 0), std::min(rect.xmax, surface.width()), std::max(rect.ymin, 0),
            std::min(rect.ymax, surface.height())};
    if (r.xmax <= r.xmin || r.ymax <= r.ymin || !surface.lockPixels())
        return;
    const int16_t* m = transform.multiplier;
    const int16_t* o = transform.offset;
    bool alphaScale = m[ColorTransform::Red] == 256 && m[ColorTransform::Green] == 256 && m[ColorTransform::Blue] == 256 &&
                      o[ColorTransform::Red] == 0 && o[ColorTransform::Green] == 0 && o[ColorTransform::Blue] == 0 &&
                      o[ColorTransform::Alpha] == 0;
    ColorTransformTable table;
    if (!alphaScale) {
        bool premultiplied = m[ColorTransform::Alpha] < 256 || o[ColorTransform::Alpha] < 0 || surface.format() == 2;
        table.mode = premultiplied ? ColorTransformTable::premultiplied : ColorTransformTable::plain;
        makeChannelTable(m[ColorTransform::Red], o[ColorTransform::Red], table.red);
        makeChannelTable(m[ColorTransform::Green], o[ColorTransform::Green], table.green);
        makeChannelTable(m[ColorTransform::Blue], o[ColorTransform::Blue], table.blue);
        makeChannelTable(m[ColorTransform::Alpha], o[ColorTransform::Alpha], table.alpha);
        table.alpha[0] = 0;
    }
    int32_t width = r.xmax - r.xmin;
    uint32_t k = uint32_t(std::clamp<int32_t>(m[ColorTransform::Alpha], 0, 256));
    auto band = [&](int32_t first, int32_t end) {
        std::vector<LanePixel> lanes(static_cast<std::size_t>(width));
        for (int32_t y = r.ymin + first; y < r.ymin + end; ++y) {
            uint8_t* row = surface.rowAddress(y) + std::ptrdiff_t(surface.bytesPerPixel()) * r.xmin;
            if (surface.format() == 0) {
                for (int32_t x = 0; x < width; ++x)
                    lanes[std::size_t(x)] = unpackX555(load16(row + 2 * x));
                applyTransformTable(table, lanes.data(), width);
                for (int32_t x = 0; x < width; ++x)
                    store16(row + 2 * x, packX555(lanes[std::size_t(x)]));
                continue;
            }
            if (alphaScale) {
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t p = load32(row + 4 * x);
                    store32(row + 4 * x, ((k * ((p >> 8) & 0x00ff00ff)) & 0xff00ff00) |
                                             (((k * (p & 0x00ff00ff)) >> 8) & 0x00ff00ff));
                }
                continue;
            }
            for (int32_t x = 0; x < width; ++x)
                lanes[std::size_t(x)] = LanePixel::fromPacked(load32(row + 4 * x));
            applyTransformTable(table, lanes.data(), width);
            for (int32_t x = 0; x < width; ++x)
                store32(row + 4 * x, lanes[std::size_t(x)].packed());
        }
    };
    if (alphaScale && surface.format() == 0) {
        // A 16-bit surface has no alpha to scale: run it through the table path.
        makeChannelTable(256, 0, table.red);
        makeChannelTable(256, 0, table.green);
        makeChannelTable(256, 0, table.blue);
        makeChannelTable(int32_t(k), 0, table.alpha);
        table.mode = ColorTransformTable::plain;
    }
    runBanded(services, int64_t(width) * (r.ymax - r.ymin), r.ymax - r.ymin, band);
    surface.unlockPixels();
}

uint32_t sourceOver(uint32_t s, uint32_t d)
{
    uint32_t alpha = s >> 24;
    if (alpha == 0)
        return d;
    if (alpha == 255)
        return s;
    uint32_t k = 256 - alpha;
    return ((s & 0x00ff00ff) + ((((d & 0x00ff00ff) * k) >> 8) & 0x00ff00ff)) |
           ((s & 0xff00ff00) + ((((d >> 8) & 0x00ff00ff) * k) & 0xff00ff00));
}

} // namespace render
