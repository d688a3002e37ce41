#include "render/soft/bitmapdata/PixelLock.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

// Taps of a maximal-length Galois shift register per bit count.
constexpr uint32_t dissolveTaps[33] = {
    0,         0,         0x3,       0x6,       0xC,       0x14,      0x30,      0x60,      0xB8,
    0x110,     0x240,     0x500,     0xCA0,     0x1B00,    0x3500,    0x6000,    0xB400,    0x12000,
    0x20400,   0x72000,   0x90000,   0x140000,  0x300000,  0x420000,  0xD80000,  0x1200000, 0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

constexpr int32_t latticeSize = 256;
constexpr int32_t latticeEntries = 2 * latticeSize + 2;
constexpr double latticeOffset = 4096.0;

struct Gradient {
    double x = 0;
    double y = 0;
};

// The lattice of the reference turbulence: a permutation and four channels of unit gradients.
struct NoiseLattice {
    int32_t permutation[latticeEntries];
    Gradient gradients[4][latticeEntries];

    explicit NoiseLattice(uint32_t seed)
    {
        for (int32_t k = 0; k < 4; ++k) {
            for (int32_t i = 0; i < latticeSize; ++i) {
                permutation[i] = i;
                Gradient& g = gradients[k][i];
                seed = PlayerBitmapData::nextRandom(seed);
                g.x = double(int32_t(seed % (2 * latticeSize)) - latticeSize) / latticeSize;
                seed = PlayerBitmapData::nextRandom(seed);
                g.y = double(int32_t(seed % (2 * latticeSize)) - latticeSize) / latticeSize;
                const double length = std::sqrt(g.x * g.x + g.y * g.y);
                // Both components 0 would divide by zero; the zero gradient is kept instead.
                if (length > 0) {
                    g.x /= length;
                    g.y /= length;
                }
            }
        }
        for (int32_t i = latticeSize - 1; i > 0; --i) {
            seed = PlayerBitmapData::nextRandom(seed);
            std::swap(permutation[i], permutation[seed % latticeSize]);
        }
        for (int32_t i = 0; i < latticeSize + 2; ++i) {
            permutation[latticeSize + i] = permutation[i];
            for (int32_t k = 0; k < 4; ++k)
                gradients[k][latticeSize + i] = gradients[k][i];
        }
    }
};

// 64-bit, and doubled only up to a bound: the reference's 32-bit doubling overflows after 31 octaves.
struct StitchState {
    int64_t width = 0;
    int64_t height = 0;
    int64_t wrapX = 0;
    int64_t wrapY = 0;
};

constexpr int64_t stitchLimit = int64_t(1) << 40;

int64_t doubled(int64_t value)
{
    return std::clamp<int64_t>(value * 2, -stitchLimit, stitchLimit);
}

// lrint, with values beyond any lattice use (and NaN) held within 2^52.
int64_t roundedWithin(double t)
{
    constexpr double bound = 4503599627370496.0;
    if (!(t > -bound))
        t = -bound;
    else if (t > bound)
        t = bound;
    return std::lrint(t);
}

// The lattice cell of t, rounding t - 0.5 to nearest even.
int64_t latticeCell(double t)
{
    return roundedWithin(t - 0.5);
}

double lerp(double t, double p, double q)
{
    return p + t * (q - p);
}

double sCurve(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// The stitched base frequency: whichever of the neighbouring tile-fitting frequencies is relatively closer.
double stitchFrequency(double frequency, int32_t size)
{
    if (frequency == 0)
        return frequency;
    const double lo = std::floor(frequency * size) / size;
    const double hi = std::ceil(frequency * size) / size;
    return frequency / lo < hi / frequency ? lo : hi;
}

int32_t bitsFor(int32_t value)
{
    return value <= 0 ? 0 : 32 - std::countl_zero(uint32_t(value));
}

} // namespace

uint32_t PlayerBitmapData::nextRandom(uint32_t x)
{
    // Schrage's decomposition of 16807 x mod (2^31 - 1), free of overflow.
    const int32_t value = int32_t(x);
    int32_t next = 16807 * (value % 127773) - 2836 * (value / 127773);
    if (next < 1)
        next += 2147483647;
    return uint32_t(next);
}

void PlayerBitmapData::noise(const SRECT& rect, int32_t seed, int32_t low, int32_t high, int32_t channels,
                             bool grayScale)
{
    // A range of 2^32 values or more cannot be drawn from 32 bits; callers keep it within a byte.
    const int64_t span = int64_t(high) - low + 1;
    if (span < 1 || span > int64_t(UINT32_MAX) || rect.isEmpty())
        return;
    const SRECT area{std::max(rect.xmin, 0), std::min(rect.xmax, width()), std::max(rect.ymin, 0),
                     std::min(rect.ymax, height())};
    PixelLock lock(*this);
    if (!surface_ || !lock.held() || area.xmax <= area.xmin || area.ymax <= area.ymin)
        return;
    uint32_t x = uint32_t(seed);
    if (x == 0)
        x = 1;
    x = std::min(x, 2147483646u);
    const uint32_t range = uint32_t(span);
    auto value = [&] {
        x = nextRandom(x);
        return uint32_t(low) + x % range;
    };
    const bool withAlpha = transparent();
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        uint32_t* row = pixelRow(y);
        for (int32_t column = area.xmin; column < area.xmax; ++column) {
            uint32_t red = 0, green = 0, blue = 0;
            if (grayScale) {
                red = green = blue = value();
            } else {
                if (channels & 1)
                    red = value();
                if (channels & 2)
                    green = value();
                if (channels & 4)
                    blue = value();
            }
            const uint32_t colour = red << 16 | green << 8 | blue | 0xFF000000u;
            if (withAlpha)
                row[column] = display::scalePixelByAlpha(colour, (channels & 8) ? value() : 255);
            else
                row[column] = colour;
        }
    }
}

bool PlayerBitmapData::perlinNoise(const SRECT& rect, int32_t octaves, int32_t seed, bool stitch, bool fractalNoise,
                                   int32_t channels, bool grayScale, double baseX, double baseY,
                                   const double* xOffsets, const double* yOffsets)
{
    double fx = baseX == 0 ? 0 : 1.0 / std::fabs(baseX);
    double fy = baseY == 0 ? 0 : 1.0 / std::fabs(baseY);
    PixelLock lock(*this);
    if (!surface_ || !lock.held() || rect.isEmpty())
        return false;
    const SRECT area{std::max(rect.xmin, 0), std::min(rect.xmax, width()), std::max(rect.ymin, 0),
                     std::min(rect.ymax, height())};
    if (area.xmax <= area.xmin || area.ymax <= area.ymin)
        return true;
    int64_t s = seed;
    if (s < 1)
        s = 1 - (s % 2147483646);
    else if (s >= 2147483647)
        s = 2147483646;
    auto lattice = std::make_unique<NoiseLattice>(uint32_t(s));

    const int32_t w = area.xmax - area.xmin;
    const int32_t h = area.ymax - area.ymin;
    StitchState baseStitch;
    if (stitch) {
        fx = stitchFrequency(fx, w);
        fy = stitchFrequency(fy, h);
        baseStitch.width = roundedWithin(w * fx);
        baseStitch.height = roundedWithin(h * fy);
        baseStitch.wrapX = baseStitch.width + int64_t(latticeOffset);
        baseStitch.wrapY = baseStitch.height + int64_t(latticeOffset);
    }
    const bool alphaComputed = (channels & 8) && transparent();
    const int32_t colourChannels = grayScale ? 1 : std::popcount(uint32_t(channels & 7));
    const int32_t computed = colourChannels + (alphaComputed ? 1 : 0);

    for (int32_t j = 0; j < h; ++j) {
        uint32_t* row = pixelRow(area.ymin + j) + area.xmin;
        for (int32_t i = 0; i < w; ++i) {
            double sums[4] = {0, 0, 0, 0};
            StitchState st = baseStitch;
            double amplitude = 255.0;
            double fxo = fx;
            double fyo = fy;
            for (int32_t o = 0; o < octaves; ++o) {
                const double tx = fxo * (i + (xOffsets ? xOffsets[o] : 0)) + latticeOffset;
                const double ty = fyo * (j + (yOffsets ? yOffsets[o] : 0)) + latticeOffset;
                int64_t bx0 = latticeCell(tx);
                int64_t by0 = latticeCell(ty);
                int64_t bx1 = bx0 + 1;
                int64_t by1 = by0 + 1;
                const double rx0 = tx - bx0;
                const double ry0 = ty - by0;
                const double rx1 = rx0 - 1.0;
                const double ry1 = ry0 - 1.0;
                if (stitch) {
                    if (bx0 >= st.wrapX)
                        bx0 -= st.width;
                    if (bx1 >= st.wrapX)
                        bx1 -= st.width;
                    if (by0 >= st.wrapY)
                        by0 -= st.height;
                    if (by1 >= st.wrapY)
                        by1 -= st.height;
                }
                bx0 &= latticeSize - 1;
                bx1 &= latticeSize - 1;
                by0 &= latticeSize - 1;
                by1 &= latticeSize - 1;
                const int32_t* perm = lattice->permutation;
                const int32_t i0 = perm[bx0];
                const int32_t i1 = perm[bx1];
                const int32_t b00 = perm[i0 + by0];
                const int32_t b10 = perm[i1 + by0];
                const int32_t b01 = perm[i0 + by1];
                const int32_t b11 = perm[i1 + by1];
                const double sx = sCurve(rx0);
                const double sy = sCurve(ry0);
                for (int32_t c = 0; c < computed; ++c) {
                    const Gradient* g = lattice->gradients[c];
                    const double a = lerp(sx, rx0 * g[b00].x + ry0 * g[b00].y, rx1 * g[b10].x + ry0 * g[b10].y);
                    const double b = lerp(sx, rx0 * g[b01].x + ry1 * g[b01].y, rx1 * g[b11].x + ry1 * g[b11].y);
                    const double n = lerp(sy, a, b);
                    sums[c] += amplitude * (fractalNoise ? n : std::fabs(n));
                }
                if (stitch) {
                    st.width = doubled(st.width);
                    st.wrapX = doubled(st.wrapX) - int64_t(latticeOffset);
                    st.height = doubled(st.height);
                    st.wrapY = doubled(st.wrapY) - int64_t(latticeOffset);
                }
                amplitude /= 2;
                fxo *= 2;
                fyo *= 2;
            }
            int32_t values[4] = {0, 0, 0, 0};
            for (int32_t c = 0; c < computed; ++c)
                values[c] = fractalNoise ? int32_t(std::lrint(sums[c] + 255.0)) >> 1 : int32_t(std::lrint(sums[c]));
            int32_t red = 0, green = 0, blue = 0, alpha = 255;
            int32_t next = 0;
            if (grayScale) {
                red = green = blue = values[next++];
            } else {
                if (channels & 1)
                    red = values[next++];
                if (channels & 2)
                    green = values[next++];
                if (channels & 4)
                    blue = values[next++];
            }
            if (alphaComputed)
                alpha = values[next];
            alpha = std::clamp(alpha, 0, 255);
            red = std::clamp(red, 0, alpha);
            green = std::clamp(green, 0, alpha);
            blue = std::clamp(blue, 0, alpha);
            row[i] = uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
        }
    }
    return true;
}

int32_t PlayerBitmapData::pixelDissolve(PlayerBitmapData& source, const SRECT& sourceRect, PlayerBitmapData& destination,
                                        SPOINT point, int32_t seed, int32_t count, uint32_t fillColor)
{
    SRECT from, to;
    if (!source.surface() || !destination.surface() ||
        !clipCopyRects(source.width(), source.height(), destination.width(), destination.height(), sourceRect, point,
                       from, to))
        return seed;
    const int32_t w = from.xmax - from.xmin;
    const int32_t h = from.ymax - from.ymin;
    const int32_t bitsW = bitsFor(w - 1);
    const int32_t bitsH = bitsFor(h - 1);
    if (bitsW == 0 || bitsH == 0 || bitsW + bitsH > 32)
        return seed;
    const bool same = &source == &destination;
    // A source of the other kind is read through a converted copy of its rectangle.
    std::unique_ptr<BitmapSurface> converted;
    BitmapSurface* readSurface = source.surface();
    if (!same && source.transparent() != destination.transparent()) {
        converted = std::make_unique<BitmapSurface>(destination.surface()->format(), w, h);
        BlitSource blit = BlitSource::fromSurface(*source.surface());
        blitSurface(blit, *converted, from, SPOINT{0, 0}, nullptr, nullptr, true, nullptr);
        readSurface = converted.get();
        from = SRECT{0, w, 0, h};
    }
    PixelLock sourceLock(source);
    PixelLock destinationLock(destination);
    if (!sourceLock.held() || !destinationLock.held())
        return seed;
    const uint32_t fill = destination.transparent() ? fillColor : fillColor | 0xFF000000u;
    auto process = [&](int32_t x, int32_t y) {
        if (same) {
            source.pixelRow(from.ymin + y)[from.xmin + x] = fill;
            return;
        }
        destination.pixelRow(to.ymin + y)[to.xmin + x] = readSurface->pixel(from.xmin + x, from.ymin + y);
    };
    const uint32_t taps = dissolveTaps[bitsW + bitsH];
    const uint32_t columnMask = (1u << bitsW) - 1;
    process(0, 0);
    uint32_t state = seed == 0 ? taps : uint32_t(seed);
    // One register period (plus the steps that shift a wider seed's high bits out) reaches every
    // position: a larger count stops there instead of cycling for ever.
    const uint64_t maxSteps = (uint64_t(1) << (bitsW + bitsH)) - 1 + 32;
    int64_t processed = 0;
    for (uint64_t steps = 0; processed < count && steps < maxSteps; ++steps) {
        const uint32_t x = state & columnMask;
        const uint32_t y = state >> bitsW;
        if (x < uint32_t(w) && y < uint32_t(h)) {
            process(int32_t(x), int32_t(y));
            ++processed;
        }
        state = (state >> 1) ^ ((state & 1) ? taps : 0);
    }
    return int32_t(state);
}

} // namespace render
