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
    std::unique_ptr<uint8_t[]> plane(new (std::nothrow) uint8_t[std::size_t(W) * std::size_t(H)]);
    if (!plane)
        return fail();

    if ((inner || onTop) && compositeSource && !knockout)
        composeSourceBand(source, sourceBand, destination, destinationBand, false);

    const uint32_t c1 = display::scalePixelByAlpha(color | 0xFF000000, color >> 24);
    const uint32_t c2 = display::scalePixelByAlpha(secondColor | 0xFF000000, secondColor >> 24);

    // The source alpha, inverted for inner shadows and glows, where the effect grows in from the outside.
    extractAlphaPlane(source, sourceBounds, SRECT{planeX, planeX + W, planeY, planeY + H}, inner && isSolidKind(), plane.get());
    if (ax > 1.00001 || ay > 1.00001) {
        std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[std::size_t(W) * std::size_t(H)]);
        if (!scratch)
            return fail();
        if (!blurAlphaRows(plane.get(), W, scratch.get(), H, W, H, quality, std::max(ax, 1.0)) ||
            !blurAlphaRows(scratch.get(), H, plane.get(), W, H, W, quality, std::max(ay, 1.0)))
            return fail();
    }

    const int32_t w00 = (256 - o.fx) * (256 - o.fy) / 256;
    const int32_t w01 = o.fx * (256 - o.fy) / 256;
    const int32_t w10 = (256 - o.fx) * o.fy / 256;
    const int32_t w11 = 256 - w00 - w01 - w10;
    auto value = [&](int32_t px, int32_t py) -> int32_t {
        return plane[std::size_t(py) * std::size_t(W) + std::size_t(px)];
    };
    // The 2x2 block with its top-left at (bx, by) in source coordinates; 0 outside the plane.
    auto sample = [&](int32_t bx, int32_t by, int32_t tl, int32_t tr, int32_t bl, int32_t br) -> int32_t {
        const int32_t px = bx - planeX;
        const int32_t py = by - planeY;
        if (px < 0 || py < 0 || px + 1 >= W || py + 1 >= H)
            return 0;
        const int32_t a = value(px, py), b = value(px + 1, py), c = value(px, py + 1), d = value(px + 1, py + 1);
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
            const int32_t behind = sample(sx - o.ix - 1, sy - o.iy - 1, w11, w10, w01, w00);
            const int32_t v = twoSided ? sample(sx + o.ix, sy + o.iy, w00, w01, w10, w11) - behind : behind;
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
