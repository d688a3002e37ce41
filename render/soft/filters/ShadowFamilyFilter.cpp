#include "render/soft/filters/ShadowFamilyFilter.h"

#include "display/SwfReader.h"
#include "render/soft/filters/BoxBlur.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

// Shared by the bands of one apply: a band whose plane cannot be had fails the whole filter.
struct BandOutcome {
    std::atomic<bool> failed{false};
};

uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// E + P * (256 - alpha(E)) / 256 per channel, each product floored.
uint32_t overPixel(uint32_t effect, uint32_t pixel)
{
    const uint32_t e = 256 - channel(effect, 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>(255, channel(effect, shift) + channel(pixel, shift) * e / 256) << shift;
    return out;
}

// The effect over a destination pixel whose alpha it keeps.
uint32_t overKeepingAlpha(uint32_t effect, uint32_t pixel)
{
    const uint32_t alpha = pixel >> 24;
    if (alpha == 255)
        return overPixel(effect, pixel) | 0xFF000000;
    const uint32_t opaque = display::unpremultiplyPixel(pixel) | 0xFF000000;
    return display::scalePixelByAlpha(overPixel(effect, opaque) | 0xFF000000, alpha);
}

// Copies (or draws over) the source band into the destination band, row by row without taking the surfaces'
// locks: bands on other threads work on the same surfaces at the same time.
void composeSourceBand(BitmapSurface& source, const SRECT& sourceBand, BitmapSurface& destination,
                       const SRECT& destinationBand, bool over)
{
    const SRECT readable = overlap(sourceBand, surfaceBounds(source));
    if (!hasArea(readable))
        return;
    const int32_t dx = destinationBand.xmin - sourceBand.xmin;
    const int32_t dy = destinationBand.ymin - sourceBand.ymin;
    const SRECT target = overlap(overlap(moved(readable, dx, dy), destinationBand), surfaceBounds(destination));
    const bool opaque = source.format() != 2;
    for (int32_t y = target.isEmpty() ? 0 : target.ymin; !target.isEmpty() && y < target.ymax; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(source.rowAddress(y - dy));
        uint32_t* out = reinterpret_cast<uint32_t*>(destination.rowAddress(y));
        for (int32_t x = target.xmin; x < target.xmax; ++x) {
            const uint32_t pixel = opaque ? in[x - dx] | 0xFF000000 : in[x - dx];
            out[x] = over ? sourceOver(pixel, out[x]) : pixel;
        }
    }
}

// The plane covers planeRect in source coordinates; inside sourceBounds it takes the source's alpha.
void extractAlphaPlane(BitmapSurface& source, const SRECT& sourceBounds, const SRECT& planeRect, bool invert,
                       uint8_t* plane)
{
    const int32_t W = rectWidth(planeRect);
    std::fill(plane, plane + std::size_t(W) * std::size_t(rectHeight(planeRect)), uint8_t(invert ? 255 : 0));
    const SRECT readable = overlap(overlap(sourceBounds, surfaceBounds(source)), planeRect);
    for (int32_t y = readable.isEmpty() ? 0 : readable.ymin; !readable.isEmpty() && y < readable.ymax; ++y) {
        uint8_t* row = plane + std::size_t(y - planeRect.ymin) * std::size_t(W);
        const uint8_t* pixels = source.rowAddress(y);
        for (int32_t x = readable.xmin; x < readable.xmax; ++x) {
            uint8_t alpha = 255;
            if (source.format() == 2)
                alpha = pixels[std::size_t(x) * 4 + 3];
            else if (invert)
                alpha = 0;
            if (invert && source.format() == 2)
                alpha = uint8_t(255 - alpha);
            row[x - planeRect.xmin] = alpha;
        }
    }
}

// The blurred plane of a band over the window of it that the samples read. Away from the
// source's alpha the plane holds one value, which a box pass keeps, so the blur runs only where the
// alpha lies within its reach of the window: its cost follows the image, the window and the
// passes, not the size that wide blurs and long offsets give the plane.
struct PlaneWindow {
    SRECT rect;
    int32_t stride = 0;
    std::unique_ptr<uint8_t[]> values;
    const uint8_t* at(int32_t x, int32_t y) const
    {
        return values.get() + std::size_t(y - rect.ymin) * std::size_t(stride) + std::size_t(x - rect.xmin);
    }
};

// How far passes box passes over rows of length carry a value: 0 when they do not blur.
int32_t blurReach(int32_t length, double amount, int32_t passes)
{
    BoxBlurParameters box;
    return passes > 0 && computeBoxParameters(length, amount, box) ? passes * int32_t(box.half) : 0;
}

struct Span {
    int32_t low, high;
    int32_t length() const { return std::max(0, high - low); }
};

// The window of the plane (rows of W = rectWidth(plane), columns of H) blurred with passes passes of ax
// along the rows, then of ay along the columns; what the whole plane blurred would hold there. Each
// stage computes a span that reaches as far as its passes carry beyond what the next stage reads and
// beyond the alpha, or ends at the plane's edge: its replicated ends then hold the plane's own values
// wherever they still reach the result.
bool blurWindow(BitmapSurface& source, const SRECT& sourceBounds, const SRECT& plane, bool invert, int32_t passes,
                double ax, double ay, PlaneWindow& window)
{
    const std::size_t area = std::size_t(rectWidth(window.rect)) * std::size_t(rectHeight(window.rect));
    window.stride = rectWidth(window.rect);
    window.values.reset(new (std::nothrow) uint8_t[std::max<std::size_t>(area, 1)]);
    if (!window.values)
        return false;
    if (area == 0)
        return true;
    const SRECT alpha = overlap(overlap(sourceBounds, surfaceBounds(source)), plane);
    if (passes <= 0 || !hasArea(alpha) || !(ax > 1.00001 || ay > 1.00001)) {
        extractAlphaPlane(source, sourceBounds, window.rect, invert, window.values.get());
        return true;
    }
    const uint8_t fill = invert ? 255 : 0;
    std::fill(window.values.get(), window.values.get() + area, fill);
    const int32_t W = rectWidth(plane);
    const int32_t H = rectHeight(plane);
    const int32_t rx = blurReach(W, ax, passes);
    const int32_t ry = blurReach(H, ay, passes);
    // Columns of the window the alpha reaches, and the rows the column passes run over.
    const Span columns{std::max(window.rect.xmin, alpha.xmin - rx), std::min(window.rect.xmax, alpha.xmax + rx)};
    const Span rows{std::max({plane.ymin, alpha.ymin - ry, window.rect.ymin - ry}),
                    std::min({plane.ymax, alpha.ymax + ry, window.rect.ymax + ry})};
    // The rows with alpha among them, and the columns the row passes run over.
    const Span alphaRows{std::max(rows.low, alpha.ymin), std::min(rows.high, alpha.ymax)};
    const Span rowSpan{std::max({plane.xmin, alpha.xmin - rx, columns.low - rx}),
                       std::min({plane.xmax, alpha.xmax + rx, columns.high + rx})};
    if (columns.length() == 0 || alphaRows.length() == 0)
        return true;

    const int32_t rowLength = rowSpan.length();
    const int32_t rowCount = alphaRows.length();
    const int32_t columnLength = rows.length();
    const int32_t columnCount = columns.length();
    std::unique_ptr<uint8_t[]> rowsIn(new (std::nothrow) uint8_t[std::size_t(rowLength) * std::size_t(rowCount)]);
    std::unique_ptr<uint8_t[]> rowsOut(new (std::nothrow) uint8_t[std::size_t(rowLength) * std::size_t(rowCount)]);
    std::unique_ptr<uint8_t[]> columnsIn(new (std::nothrow) uint8_t[std::size_t(columnLength) * std::size_t(columnCount)]);
    std::unique_ptr<uint8_t[]> columnsOut(new (std::nothrow) uint8_t[std::size_t(columnLength) * std::size_t(columnCount)]);
    if (!rowsIn || !rowsOut || !columnsIn || !columnsOut)
        return false;
    extractAlphaPlane(source, sourceBounds, SRECT{rowSpan.low, rowSpan.high, alphaRows.low, alphaRows.high}, invert,
                      rowsIn.get());
    if (!blurAlphaRows(rowsIn.get(), rowLength, rowsOut.get(), rowCount, rowLength, rowCount, passes, ax, W))
        return false;
    // Column x of the row passes' result, between rows without alpha, which stay as they are.
    std::fill(columnsIn.get(), columnsIn.get() + std::size_t(columnLength) * std::size_t(columnCount), fill);
    for (int32_t x = columns.low; x < columns.high; ++x) {
        const uint8_t* from = rowsOut.get() + std::size_t(x - rowSpan.low) * std::size_t(rowCount);
        uint8_t* to = columnsIn.get() + std::size_t(x - columns.low) * std::size_t(columnLength) + (alphaRows.low - rows.low);
        std::copy(from, from + rowCount, to);
    }
    if (!blurAlphaRows(columnsIn.get(), columnLength, columnsOut.get(), columnCount, columnLength, columnCount, passes,
                       ay, H))
        return false;
    for (int32_t y = std::max(rows.low, window.rect.ymin); y < std::min(rows.high, window.rect.ymax); ++y) {
        const uint8_t* from = columnsOut.get() + std::size_t(y - rows.low) * std::size_t(columnCount);
        uint8_t* to = window.values.get() + std::size_t(y - window.rect.ymin) * std::size_t(window.stride);
        std::copy(from, from + columnCount, to + (columns.low - window.rect.xmin));
    }
    return true;
}

} // namespace

ShadowFamilyFilter::ShadowFamilyFilter(Kind kind) : kind_(kind)
{
    switch (kind) {
    case Glow:
        color = 0xFFFF0000;
        blurX = blurY = 6.0;
        strength = 512;
        angle = 0;
        distance = 0;
        break;
    case Bevel:
        color = 0xFFFFFFFF;
        inner = true;
        twoSided = true;
        break;
    default:
        kind_ = DropShadow;
        break;
    }
}

ShadowFamilyFilter::ShadowFamilyFilter(Kind kind, bool gradient) : kind_(kind)
{
    inner = gradient;
    twoSided = kind == GradientBevel;
}

ShadowFamilyFilter::ShadowFamilyFilter(Kind kind, display::SwfReader& reader) : ShadowFamilyFilter(kind)
{
    color = reader.readColor(true);
    if (kind_ == Bevel)
        secondColor = reader.readColor(true);
    readTail(reader, kind_ != Glow, kind_ == Bevel);
}

void ShadowFamilyFilter::readTail(display::SwfReader& reader, bool withOffset, bool withOnTop)
{
    blurX = reader.readU32() / 65536.0;
    blurY = reader.readU32() / 65536.0;
    angle = withOffset ? int32_t(reader.readU32()) / 65536.0 : 0;
    distance = withOffset ? int32_t(reader.readU32()) / 65536.0 : 0;
    strength = reader.readU16();
    reader.resetBits();
    inner = reader.getBit() != 0;
    knockout = reader.getBit() != 0;
    compositeSource = reader.getBit() != 0;
    if (withOnTop) {
        onTop = reader.getBit() != 0;
        quality = int32_t(reader.getBits(4));
    } else {
        quality = int32_t(reader.getBits(5));
    }
    reader.syncBits();
    reader.resetBits();
}

const char* ShadowFamilyFilter::scriptClassName() const
{
    switch (kind_) {
    case Glow: return "skellan.filters.GlowFilter";
    case Bevel: return "skellan.filters.BevelFilter";
    default: return "skellan.filters.DropShadowFilter";
    }
}

ShadowFamilyFilter::Offset ShadowFamilyFilter::offset(const Scale& scale) const
{
    const double length = std::isnan(distance) ? 0 : distance;
    const double direction = std::isnan(angle) ? 0 : angle;
    const double dx = length * std::cos(direction) * scale.x;
    const double dy = length * std::sin(direction) * scale.y;
    // In 1/256 pixel; the whole part floors, so that the fraction is never negative. Offsets beyond any
    // plane the filter could allocate are held at a bound instead of overflowing.
    auto fixed = [](double v) { return int64_t(std::nearbyint(std::clamp(v * 256, -1073741824.0, 1073741824.0))); };
    const int64_t x = fixed(dx);
    const int64_t y = fixed(dy);
    auto whole = [](int64_t v) { return int32_t(v >= 0 ? v / 256 : -((-v + 255) / 256)); };
    return Offset{whole(x), whole(y), int32_t(x - int64_t(whole(x)) * 256), int32_t(y - int64_t(whole(y)) * 256)};
}

void ShadowFamilyFilter::radii(const Scale& scale, int32_t& rx, int32_t& ry) const
{
    const float factor = passFactor(quality);
    const double ax = std::max(scaledBlurAmount(blurX, scale.x), 1.0);
    const double ay = std::max(scaledBlurAmount(blurY, scale.y), 1.0);
    rx = roundToInt((ax * factor + 1) * 0.5);
    ry = roundToInt((ay * factor + 1) * 0.5);
}

void ShadowFamilyFilter::growBounds(const SRECT& sourceBounds, const SRECT& rect, SRECT& out, int32_t unitsPerPixel,
                                    const Scale& scale) const
{
    out = rect;
    if (rect.isEmpty())
        return;
    const Offset o = offset(scale);
    int32_t rx, ry;
    radii(scale, rx, ry);
    const int32_t u = unitsPerPixel;
    if (twoSided) {
        out = grown(rect, (rx + std::abs(o.ix)) * u, (ry + std::abs(o.iy)) * u);
    } else {
        out.xmin += std::min(0, (o.ix - rx) * u);
        out.xmax += std::max(0, (o.ix + rx) * u);
        out.ymin += std::min(0, (o.iy - ry) * u);
        out.ymax += std::max(0, (o.iy + ry) * u);
    }
    if (inner) {
        const SRECT limited = overlap(out, sourceBounds);
        out = limited;
    }
}

bool ShadowFamilyFilter::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                               const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                               const RasterServices* services)
{
    // The kernel reads source pixels as 32-bit words.
    if (!source || !destination || destination->format() != 2 || !isWordFormat(*source))
        return false;
    int32_t lx = 0, ty = 0;
    if (!inner) {
        SRECT reference;
        growBounds(sourceBounds, SRECT{0, 100, 0, 100}, reference, 1, scale);
        lx = -reference.xmin;
        ty = -reference.ymin;
    }
    SRECT g;
    growBounds(sourceBounds, sourceRect, g, 1, scale);
    if (g.isEmpty())
        return true;
    const SRECT e{g.xmin, g.xmin + rectWidth(destinationRect), g.ymin, g.ymin + rectHeight(destinationRect)};
    const SRECT d = moved(destinationRect, lx, ty);
    const SRECT dc = overlap(d, surfaceBounds(*destination));
    if (!hasArea(dc))
        return true;
    const SRECT clippedSource{e.xmin + (dc.xmin - d.xmin), e.xmax + (dc.xmax - d.xmax), e.ymin + (dc.ymin - d.ymin),
                              e.ymax + (dc.ymax - d.ymax)};
    if (clippedSource.xmax < clippedSource.xmin || clippedSource.ymax < clippedSource.ymin)
        return false;
    const int32_t version = services ? services->contentVersion : 10;
    const SRECT origin = version >= 10 ? clippedSource : e;
    // Every destination pixel of the band is written, so the work surface needs no copy of the destination; it
    // also keeps a source that is the destination unchanged while the bands read it.
    std::unique_ptr<BitmapSurface> work = makeWorkSurface(2, rectWidth(dc), rectHeight(dc));
    if (!work)
        return false;
    BandOutcome outcome;
    const bool answer = applyInBands(*source, clippedSource, *work, surfaceBounds(*work), sourceBounds, scale,
                                     &outcome, &origin, services);
    if (!answer || outcome.failed)
        return false;
    copySurfaceRect(*work, surfaceBounds(*work), *destination, SPOINT{dc.xmin, dc.ymin});
    return true;
}

uint32_t ShadowFamilyFilter::effectColor(int32_t v, uint32_t c1, uint32_t c2) const
{
    const uint32_t colour = v >= 0 ? c1 : c2;
    const int64_t amount = std::min<int64_t>(255, int64_t(std::abs(v)) * strength / 256);
    return display::scalePixelByAlpha(colour, uint32_t(std::max<int64_t>(0, amount)));
}

bool ShadowFamilyFilter::applyBand(BitmapSurface& source, const SRECT& sourceBand, BitmapSurface& destination,
                                   const SRECT& destinationBand, const SRECT& sourceBounds, const Scale& scale,
                                   void* extra, const SRECT* originBand)
{
    auto* outcome = static_cast<BandOutcome*>(extra);
    auto fail = [outcome] {
        if (outcome)
            outcome->failed = true;
        return false;
    };
    if (!hasArea(sourceBand) || !hasArea(destinationBand))
        return true;
    const Offset o = offset(scale);
    int32_t rx, ry;
    radii(scale, rx, ry);
    const SRECT sampling = twoSided ? grown(sourceBand, std::abs(o.ix), std::abs(o.iy)) : moved(sourceBand, -o.ix, -o.iy);
    const int32_t gx = std::max(0, rx + 1);
    const int32_t gy = std::max(0, ry + 1);
    const int64_t width = int64_t(rectWidth(sampling)) + 2 * gx + 1;
    int64_t height = int64_t(rectHeight(sampling)) + 2 * gy + 1;
    const double ax = scaledBlurAmount(blurX, scale.x);
    const double ay = scaledBlurAmount(blurY, scale.y);
    int64_t extraRows = 0;
    if (ay > double(height / 2))
        extraRows = roundToInt(std::min(ay - double(height / 2), 1e6));
    height += 2 * extraRows;
    if (width > 32767 || height > 32767 || width * height > workSurfaceLimit)
        return fail();
    const int32_t planeX = sampling.xmin - gx - 1;
    const int32_t planeY = sampling.ymin - gy - 1 - int32_t(extraRows);
    const int32_t W = int32_t(width);
    const int32_t H = int32_t(height);
    const SRECT plane{planeX, planeX + W, planeY, planeY + H};

    if ((inner || onTop) && compositeSource && !knockout)
        composeSourceBand(source, sourceBand, destination, destinationBand, false);

    const uint32_t c1 = display::scalePixelByAlpha(color | 0xFF000000, color >> 24);
    const uint32_t c2 = display::scalePixelByAlpha(secondColor | 0xFF000000, secondColor >> 24);

    // The source alpha, inverted for inner shadows and glows, where the effect grows in from the outside,
    // blurred where the samples read it: the 2x2 blocks behind each pixel and, for bevels, in front of it.
    const int32_t bandWidth = rectWidth(destinationBand);
    const int32_t bandHeight = rectHeight(destinationBand);
    const SRECT behindRect = overlap(SRECT{sourceBand.xmin - o.ix - 1, sourceBand.xmin + bandWidth - o.ix,
                                           sourceBand.ymin - o.iy - 1, sourceBand.ymin + bandHeight - o.iy}, plane);
    const SRECT frontRect = twoSided ? overlap(SRECT{sourceBand.xmin + o.ix, sourceBand.xmin + bandWidth + o.ix + 1,
                                                     sourceBand.ymin + o.iy, sourceBand.ymin + bandHeight + o.iy + 1}, plane)
                                     : SRECT{};
    const bool invert = inner && isSolidKind();
    const double blurAmountX = std::max(ax, 1.0);
    const double blurAmountY = std::max(ay, 1.0);
    PlaneWindow behind;
    PlaneWindow front;
    behind.rect = behindRect;
    if (hasArea(frontRect)) {
        // Windows that overlap much are blurred as one.
        SRECT both = frontRect;
        if (hasArea(behindRect)) {
            both = SRECT{std::min(behindRect.xmin, frontRect.xmin), std::max(behindRect.xmax, frontRect.xmax),
                         std::min(behindRect.ymin, frontRect.ymin), std::max(behindRect.ymax, frontRect.ymax)};
        }
        auto area = [](const SRECT& r) { return int64_t(rectWidth(r)) * rectHeight(r); };
        if (area(both) <= area(behindRect) + area(frontRect))
            behind.rect = both;
        else
            front.rect = frontRect;
    }
    if (!blurWindow(source, sourceBounds, plane, invert, quality, blurAmountX, blurAmountY, behind) ||
        (hasArea(front.rect) &&
         !blurWindow(source, sourceBounds, plane, invert, quality, blurAmountX, blurAmountY, front)))
        return fail();
    const PlaneWindow& inFront = hasArea(front.rect) ? front : behind;

    const int32_t w00 = (256 - o.fx) * (256 - o.fy) / 256;
    const int32_t w01 = o.fx * (256 - o.fy) / 256;
    const int32_t w10 = (256 - o.fx) * o.fy / 256;
    const int32_t w11 = 256 - w00 - w01 - w10;
    // The 2x2 block with its top-left at (bx, by) in source coordinates; 0 outside the plane.
    auto sample = [&](const PlaneWindow& window, int32_t bx, int32_t by, int32_t tl, int32_t tr, int32_t bl,
                      int32_t br) -> int32_t {
        const int32_t px = bx - planeX;
        const int32_t py = by - planeY;
        if (px < 0 || py < 0 || px + 1 >= W || py + 1 >= H)
            return 0;
        const uint8_t* at = window.at(bx, by);
        const int32_t a = at[0], b = at[1], c = at[window.stride], d = at[window.stride + 1];
        if (a == b && a == c && a == d)
            return a;
        return (a * tl + b * tr + c * bl + d * br) >> 8;
    };

    const bool shapedKind = !isSolidKind();
    const int32_t insideWidth = inner ? source.width() : rectWidth(sourceBounds);
    const int32_t insideHeight = inner ? source.height() : rectHeight(sourceBounds);
    const SRECT origin = originBand ? *originBand : sourceBand;
    const SRECT sourceSurface = surfaceBounds(source);
    // Every effect colour the band can meet, made once.
    uint32_t effects[511];
    for (int32_t v = -255; v <= 255; ++v)
        effects[v + 255] = twoSided || v >= 0 ? effectColor(v, c1, c2) : 0;
    for (int32_t y = 0; y < rectHeight(destinationBand); ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(destination.rowAddress(destinationBand.ymin + y)) + destinationBand.xmin;
        const int32_t sy = sourceBand.ymin + y;
        const int32_t oy = origin.ymin + y;
        for (int32_t x = 0; x < rectWidth(destinationBand); ++x) {
            const int32_t sx = sourceBand.xmin + x;
            const int32_t back = sample(behind, sx - o.ix - 1, sy - o.iy - 1, w11, w10, w01, w00);
            const int32_t v = twoSided ? sample(inFront, sx + o.ix, sy + o.iy, w00, w01, w10, w11) - back : back;
            const uint32_t effect = effects[std::clamp(v, -255, 255) + 255];
            const int32_t ox = origin.xmin + x;
            const bool outside = ox < 0 || oy < 0 || ox >= insideWidth || oy >= insideHeight;
            uint32_t sourcePixel = 0;
            if (!outside && ox < sourceSurface.xmax && oy < sourceSurface.ymax)
                sourcePixel = reinterpret_cast<const uint32_t*>(source.rowAddress(oy))[ox];
            const uint32_t sourceAlpha = source.format() == 2 ? sourcePixel >> 24 : 255;
            uint32_t& pixel = out[x];
            if (inner) {
                if (outside)
                    pixel = 0;
                else if (!compositeSource || knockout)
                    pixel = display::scalePixelByAlpha(effect, sourceAlpha);
                else
                    pixel = overKeepingAlpha(effect, pixel);
            } else if (knockout) {
                if (outside || (shapedKind && onTop))
                    pixel = effect;
                else
                    pixel = display::scalePixelByAlpha(effect, 255 - sourceAlpha);
            } else if (shapedKind && onTop && !outside) {
                pixel = overPixel(effect, pixel);
            } else {
                pixel = effect;
            }
        }
    }

    if (!knockout && !inner && !onTop && compositeSource)
        composeSourceBand(source, sourceBand, destination, destinationBand, true);
    return true;
}

void ShadowFamilyFilter::copyHeadTo(ShadowFamilyFilter& other) const
{
    other.color = color;
    other.secondColor = secondColor;
    other.blurX = blurX;
    other.blurY = blurY;
    other.quality = quality;
    other.strength = strength;
    other.angle = angle;
    other.distance = distance;
    other.inner = inner;
    other.knockout = knockout;
    other.compositeSource = compositeSource;
    other.twoSided = twoSided;
    other.onTop = onTop;
}

bool ShadowFamilyFilter::headEquals(const ShadowFamilyFilter& other) const
{
    return color == other.color && secondColor == other.secondColor && blurX == other.blurX &&
           blurY == other.blurY && quality == other.quality && strength == other.strength && angle == other.angle &&
           distance == other.distance && inner == other.inner && knockout == other.knockout &&
           compositeSource == other.compositeSource && twoSided == other.twoSided && onTop == other.onTop;
}

std::unique_ptr<PlayerFilter> ShadowFamilyFilter::clone() const
{
    auto copy = std::make_unique<ShadowFamilyFilter>(kind_);
    copyHeadTo(*copy);
    return copy;
}

bool ShadowFamilyFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != kind())
        return false;
    return headEquals(static_cast<const ShadowFamilyFilter&>(other));
}

} // namespace render
