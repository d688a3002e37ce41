#include "render/soft/raster/GradientFill.h"

#include "display/ColorTransform.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

namespace {


// The standard 8 × 8 ordered-dither matrix.
constexpr uint8_t bayer8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

uint8_t toLinearByte(uint8_t c)
{
    return uint8_t(linearFromSrgb(float(c) / 255.0f) * 255.0f);
}

uint8_t fromLinearByte(int32_t c)
{
    return uint8_t(std::clamp(int32_t(srgbFromLinear(float(c) / 255.0f) * 255.0f), 0, 255));
}

// Straight-alpha channels B, G, R, A of a stop colour, linearised when asked.
void stopChannels(uint32_t colour, bool linear, int32_t out[4])
{
    uint8_t ch[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
    for (int i = 0; i < 4; ++i)
        out[i] = (linear && i < 3) ? toLinearByte(ch[i]) : ch[i];
}

// Entry i of the ramp by the stops, channel by channel, integer or float interpolation.
template <typename T>
void interpolate(const GradientStops& stops, int32_t i, bool linear, T out[4])
{
    int32_t n = std::max<int32_t>(stops.count, 1);
    int32_t c0[4];
    stopChannels(stops.colours[0], linear, c0);
    if (i <= stops.ratios[0]) {
        for (int k = 0; k < 4; ++k)
            out[k] = T(c0[k]);
        return;
    }
    for (int32_t s = 0; s + 1 < n; ++s) {
        int32_t r0 = stops.ratios[s];
        int32_t r1 = stops.ratios[s + 1];
        if (i > r0 && i <= r1) {
            int32_t a[4], b[4];
            stopChannels(stops.colours[s], linear, a);
            stopChannels(stops.colours[s + 1], linear, b);
            int32_t span = r1 - r0;
            for (int k = 0; k < 4; ++k) {
                if (span < 1)
                    out[k] = T(a[k]);
                else if constexpr (std::is_integral_v<T>)
                    out[k] = T((a[k] * (r1 - i) + b[k] * (i - r0)) / span);
                else
                    out[k] = T((float(a[k]) * float(r1 - i) + float(b[k]) * float(i - r0)) / float(span));
            }
            return;
        }
    }
    int32_t last[4];
    stopChannels(stops.colours[n - 1], linear, last);
    for (int k = 0; k < 4; ++k)
        out[k] = T(last[k]);
}

// floor(sqrt(v)) for v below 2^16, where the correctly rounded single-precision root of an integer
// never reaches the next integer.
int32_t isqrtFloor(uint32_t v)
{
    return int32_t(std::sqrt(float(v)));
}

double focalPosition(const GradientData& data, double x, double y)
{
    double f = data.gradType == gradFocal ? data.focalRatio() : 0.0;
    double c = 1.0 / (1.0 - f * f);
    double w = c * f * (x - f);
    double xf = x - f;
    return w + std::sqrt(c * (xf * xf + y * y) + w * w);
}

double spreadPosition(double s, uint8_t spread)
{
    if (!(s == s))
        return 0.0;
    switch (spread) {
    case spreadRepeat:
        return s - std::floor(s);
    case spreadReflect: {
        double b = std::fabs(s);
        double whole = std::floor(b);
        double u = b - whole;
        return std::fmod(whole, 2.0) != 0.0 ? 1.0 - u : u;
    }
    default:
        return std::clamp(s, 0.0, 1.0);
    }
}

LanePixel floatColourAt(const GradientData& data, int32_t gx, int32_t gy, int32_t x, int32_t y)
{
    double s;
    if (data.gradType == gradLinear)
        s = double(gx) * std::ldexp(1.0, -23) + 0.5;
    else
        s = focalPosition(data, double(gx) * std::ldexp(1.0, -22), double(gy) * std::ldexp(1.0, -22));
    s = spreadPosition(s, data.spread());
    double g = 256.0 * s;
    int32_t k = std::clamp(int32_t(std::floor(g)), 0, 256);
    double frac = g - k;
    int32_t k1 = std::min(k + 1, 256);
    double dither = bayer8[(y & 7) * 8 + (x & 7)] / 64.0;
    const float* c0 = data.rampFloat.data() + 4 * k;
    const float* c1 = data.rampFloat.data() + 4 * k1;
    auto channel = [&](int i) {
        return uint16_t(std::clamp(int32_t(std::floor(dither + c0[i] + frac * (c1[i] - c0[i]))), 0, 255));
    };
    // The float ramp holds R, G, B, A.
    return {channel(2), channel(1), channel(0), channel(3)};
}

// The ramp index of a linear gradient at gradient x, which crosses the ramp from -2^22 to 2^22. Pad
// ends early; the fourth spread value clamps as pad does.
template <uint8_t Spread>
int32_t linearIndexIn(int32_t gx)
{
    if constexpr (Spread == spreadPad) {
        if (gx >= 0x408000)
            return 256;
        if (gx < -0x400000)
            return 0;
    }
    return spreadIndex((gx >> 15) + 128, Spread);
}

int32_t linearIndex(const GradientData& data, int32_t gx)
{
    switch (data.spread()) {
    case spreadReflect:
        return linearIndexIn<spreadReflect>(gx);
    case spreadRepeat:
        return linearIndexIn<spreadRepeat>(gx);
    default:
        return linearIndexIn<spreadPad>(gx);
    }
}

int32_t clampCoord(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// MATRIX::transformPoint of device pixel (x·256, y·256), with the fixed-mode arithmetic that the shape
// builder's inverses use written out here: every span starts with one.
display::SPOINT gradientPoint(const display::MATRIX& m, int32_t x, int32_t y)
{
    const display::SPOINT p{int32_t(int64_t(x) * 256), int32_t(int64_t(y) * 256)};
    if (m.isFloat())
        return m.transformPoint(p);
    auto add = [](int32_t u, int32_t v) { return int32_t(uint32_t(u) + uint32_t(v)); };
    return {add(m.tx, add(display::fixedMul(m.a, p.x), display::fixedMul(m.c, p.y))),
            add(m.ty, add(display::fixedMul(m.d, p.y), display::fixedMul(m.b, p.x)))};
}

// Whether every point of n steps from v stays inside the clamped coordinate range, so that 32-bit
// lanes hold the positions exactly and no clamp changes them.
bool stepsInRange(int64_t v, int32_t step, int32_t n)
{
    const int64_t last = v + int64_t(step) * (n - 1);
    return std::min(v, last) >= INT32_MIN / 2 && std::max(v, last) <= INT32_MAX / 2;
}

#if defined(__SSE2__)
inline __m128i laneSteps(int64_t start, int32_t step)
{
    const auto s = uint32_t(step);
    return _mm_add_epi32(_mm_set1_epi32(int32_t(start)), _mm_set_epi32(int32_t(3 * s), int32_t(2 * s), int32_t(s), 0));
}

// The linear index of four positions, as linearIndexIn gives it.
template <uint8_t Spread>
inline __m128i linearIndexFour(__m128i gx)
{
    const __m128i t = _mm_add_epi32(_mm_srai_epi32(gx, 15), _mm_set1_epi32(128));
    const __m128i low = _mm_set1_epi32(0xff);
    if constexpr (Spread == spreadPad) {
        // Saturating to 16 bits keeps the order, and the clamp to [0, 256] is what the early ends give.
        const __m128i narrow = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(t, t), _mm_setzero_si128()), _mm_set1_epi16(256));
        return _mm_unpacklo_epi16(narrow, _mm_setzero_si128());
    } else if constexpr (Spread == spreadReflect) {
        const __m128i odd = _mm_srai_epi32(_mm_slli_epi32(t, 23), 31);
        return _mm_and_si128(_mm_xor_si128(t, _mm_and_si128(odd, low)), low);
    } else {
        return _mm_and_si128(t, low);
    }
}
#endif

// Whole blocks of four cover the row's last pixels too: out has room for n rounded up to four.
constexpr int32_t wholeBlocks(int32_t n)
{
    return (n + 3) & ~3;
}

template <uint8_t Spread>
void linearIndexes(int64_t gx, int32_t stepX, int32_t n, int32_t* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (stepsInRange(gx, stepX, wholeBlocks(n))) {
        __m128i positions = laneSteps(gx, stepX);
        const __m128i advance = _mm_set1_epi32(int32_t(4 * uint32_t(stepX)));
        for (; i < n; i += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), linearIndexFour<Spread>(positions));
            positions = _mm_add_epi32(positions, advance);
        }
        gx += int64_t(stepX) * i;
    }
#endif
    for (; i < n; ++i, gx += stepX)
        out[i] = linearIndexIn<Spread>(clampCoord(gx));
}

// floor(sqrt(min(x² + y², 65535))) of the positions' whole parts (>> 14). Single precision is exact
// here: under the cap both squares are below 2^16, over it the rounded sum stays over it, and the
// correctly rounded root of an integer below 2^16 never reaches the next integer.
void radialIndexes(int64_t gx, int64_t gy, int32_t stepX, int32_t stepY, int32_t n, int32_t* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (stepsInRange(gx, stepX, wholeBlocks(n)) && stepsInRange(gy, stepY, wholeBlocks(n))) {
        __m128i xs = laneSteps(gx, stepX);
        __m128i ys = laneSteps(gy, stepY);
        const __m128i advanceX = _mm_set1_epi32(int32_t(4 * uint32_t(stepX)));
        const __m128i advanceY = _mm_set1_epi32(int32_t(4 * uint32_t(stepY)));
        const __m128 cap = _mm_set1_ps(65535.0f);
        for (; i < n; i += 4) {
            const __m128 x = _mm_cvtepi32_ps(_mm_srai_epi32(xs, 14));
            const __m128 y = _mm_cvtepi32_ps(_mm_srai_epi32(ys, 14));
            const __m128 squared = _mm_min_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), cap);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvttps_epi32(_mm_sqrt_ps(squared)));
            xs = _mm_add_epi32(xs, advanceX);
            ys = _mm_add_epi32(ys, advanceY);
        }
        gx += int64_t(stepX) * i;
        gy += int64_t(stepY) * i;
    }
#endif
    for (; i < n; ++i, gx += stepX, gy += stepY) {
        const int64_t x = clampCoord(gx) >> 14;
        const int64_t y = clampCoord(gy) >> 14;
        out[i] = isqrtFloor(uint32_t(std::min<int64_t>(x * x + y * y, 65535)));
    }
}

// Walks a row of a gradient from its first pixel, handing out the ramp indexes of its pixels in
// blocks; every pixel's position is the first one's plus whole steps, as one walk of the row gives.
struct RampWalk {
    const GradientData& data;
    int64_t gx, gy;
    int32_t stepX, stepY;

    RampWalk(const GradientData& gradient, int32_t x0, int32_t y)
        : data(gradient)
    {
        display::SPOINT start = gradientPoint(data.inverse, x0, y);
        gx = start.x;
        gy = start.y;
        stepX = data.inverse.a >> 8;
        stepY = data.inverse.b >> 8;
    }

    // A linear gradient that does not change along the row has one index for all of it.
    bool constant() const { return data.gradType == gradLinear && stepX == 0; }
    int32_t constantIndex() const { return linearIndex(data, clampCoord(gx)); }

    // The indexes of the next n pixels, n at most spanChunkPixels; out has room for spanChunkPixels.
    void next(int32_t n, int32_t* out)
    {
        if (data.gradType == gradLinear) {
            if (stepX == 0) {
                std::fill(out, out + n, linearIndex(data, clampCoord(gx)));
            } else {
                switch (data.spread()) {
                case spreadReflect:
                    linearIndexes<spreadReflect>(gx, stepX, n, out);
                    break;
                case spreadRepeat:
                    linearIndexes<spreadRepeat>(gx, stepX, n, out);
                    break;
                default:
                    linearIndexes<spreadPad>(gx, stepX, n, out);
                    break;
                }
            }
        } else if (data.gradType == gradRadial) {
            radialIndexes(gx, gy, stepX, stepY, n, out);
        } else {
            int64_t x = gx, y = gy;
            for (int32_t i = 0; i < n; ++i, x += stepX, y += stepY)
                out[i] = gradientIndex(data, clampCoord(x), clampCoord(y));
        }
        gx += int64_t(stepX) * n;
        gy += int64_t(stepY) * n;
    }
};

// The ramp's colours at the indexes as working pixels.
void rampColours(const uint32_t* ramp, const int32_t* indexes, int32_t n, LanePixel* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i packed = _mm_set_epi32(int32_t(ramp[indexes[i + 3]]), int32_t(ramp[indexes[i + 2]]),
                                             int32_t(ramp[indexes[i + 1]]), int32_t(ramp[indexes[i]]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(packed, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi8(packed, zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = LanePixel::fromPacked(ramp[indexes[i]]);
}

// The ramp's colours at the indexes composited over the pixels (source over, as overSpan does).
void rampOver(const uint32_t* ramp, const int32_t* indexes, int32_t n, LanePixel* dst)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i low = _mm_set1_epi16(0xff);
    auto overTwo = [&](__m128i s, LanePixel* d) {
        const __m128i k = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff));
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(_mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(k, below), 8)), low));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i packed = _mm_set_epi32(int32_t(ramp[indexes[i + 3]]), int32_t(ramp[indexes[i + 2]]),
                                             int32_t(ramp[indexes[i + 1]]), int32_t(ramp[indexes[i]]));
        overTwo(_mm_unpacklo_epi8(packed, zero), dst + i);
        overTwo(_mm_unpackhi_epi8(packed, zero), dst + i + 2);
    }
#endif
    for (; i < n; ++i)
        dst[i] = overPixel(LanePixel::fromPacked(ramp[indexes[i]]), dst[i]);
}

void gradientSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer);

void gradientColours(RColor& fill, int32_t x0, int32_t x1, LanePixel* out)
{
    const auto& data = *static_cast<const GradientData*>(fill.data);
    int32_t y = rasterContextOf(fill).pixelRow;
    if (data.floatRamp) {
        display::SPOINT start = data.inverse.transformPoint({int32_t(int64_t(x0) * 256), int32_t(int64_t(y) * 256)});
        int64_t gx = start.x;
        int64_t gy = start.y;
        int32_t stepX = data.inverse.a >> 8;
        int32_t stepY = data.inverse.b >> 8;
        for (int32_t i = 0; i < x1 - x0; ++i, gx += stepX, gy += stepY)
            out[i] = floatColourAt(data, clampCoord(gx), clampCoord(gy), x0 + i, y);
        return;
    }
    RampWalk walk(data, x0, y);
    if (walk.constant()) {
        std::fill(out, out + (x1 - x0), LanePixel::fromPacked(data.ramp[walk.constantIndex()]));
        return;
    }
    int32_t indexes[spanChunkPixels];
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        const int32_t n = std::min(x1 - x, spanChunkPixels);
        walk.next(n, indexes);
        rampColours(data.ramp, indexes, n, out + (x - x0));
    }
}

void gradientSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    gradientColours(fill, x0, x1, buffer);
}

void gradientSpanBlend(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    const auto& data = *static_cast<const GradientData*>(fill.data);
    if (!data.floatRamp && (fill.blend < BlendMultiply || fill.blend > BlendHardLight)) {
        // Plain source over: the ramp entries go over the pixels without a buffer of their own.
        const int32_t y = rasterContextOf(fill).pixelRow;
        int32_t indexes[spanChunkPixels];
        for (int32_t x = x0; x < x1; x += spanChunkPixels) {
            const int32_t n = std::min(x1 - x, spanChunkPixels);
            RampWalk walk(data, x, y);
            if (walk.constant()) {
                overSolid(LanePixel::fromPacked(data.ramp[walk.constantIndex()]), buffer + (x - x0), n);
                continue;
            }
            walk.next(n, indexes);
            rampOver(data.ramp, indexes, n, buffer + (x - x0));
        }
        return;
    }
    SpanBuffer colours;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        gradientColours(fill, x, end, colours);
        blendSpan(colours, buffer + (x - x0), end - x, fill.blend, false);
    }
}

void gradientDirect(RColor& fill, int32_t x0, int32_t x1, bool opaque)
{
    RasterContext& context = rasterContextOf(fill);
    const auto& data = *static_cast<const GradientData*>(fill.data);
    if (!data.floatRamp && context.format != FormatX555) {
        // Ramp entries are already the 32-bit targets' packed pixels.
        const uint32_t alphaBits = opaque ? 0xff000000u : 0;
        RampWalk walk(data, x0, context.pixelRow);
        if (walk.constant()) {
            auto* pixels = reinterpret_cast<uint32_t*>(context.destRow);
            std::fill(pixels + x0, pixels + x1, data.ramp[walk.constantIndex()] | alphaBits);
            return;
        }
        uint8_t* row = context.destRow + 4 * std::ptrdiff_t(x0);
        int32_t indexes[spanChunkPixels];
        for (int32_t x = x0; x < x1; x += spanChunkPixels) {
            const int32_t n = std::min(x1 - x, spanChunkPixels);
            walk.next(n, indexes);
            for (int32_t i = 0; i < n; ++i, row += 4) {
                const uint32_t v = data.ramp[indexes[i]] | alphaBits;
                std::memcpy(row, &v, 4);
            }
        }
        return;
    }
    SpanBuffer colours;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        gradientColours(fill, x, end, colours);
        rasterContextOf(fill).writeSpan(rasterContextOf(fill), x, end, colours, opaque ? 1 : 0);
    }
}

void gradientPixel(RColor& fill, int32_t x)
{
    const auto& data = *static_cast<const GradientData*>(fill.data);
    if (data.gradType == gradRadial && !data.floatRamp) {
        int32_t y = rasterContextOf(fill).pixelRow;
        display::SPOINT g = data.inverse.transformPoint({int32_t(int64_t(x) * 256), int32_t(int64_t(y) * 256)});
        int32_t t = std::clamp(display::pointLength(g) >> 14, 0, 256);
        fill.colour = LanePixel::fromPacked(data.ramp[t]);
        return;
    }
    if (!data.floatRamp) {
        // The first index of a walk from this pixel, without setting the walk up: partly covered
        // pixels at shape borders come here one by one.
        const display::SPOINT g = gradientPoint(data.inverse, x, rasterContextOf(fill).pixelRow);
        fill.colour = LanePixel::fromPacked(data.ramp[gradientIndex(data, clampCoord(g.x), clampCoord(g.y))]);
        return;
    }
    gradientColours(fill, x, x + 1, &fill.colour);
}

// A chunk's colours of one fill of a stack as ramp entries at indexes; a fill of one colour reads its
// one entry at index 0 throughout.
struct ChunkColours {
    const uint32_t* ramp;
    const int32_t* indexes;
    uint32_t single;
};

constexpr int32_t zeroIndexes[spanChunkPixels] = {};

void singleColour(ChunkColours& colours, uint32_t packed)
{
    colours.single = packed;
    colours.ramp = &colours.single;
    colours.indexes = zeroIndexes;
}

// Whether the working pixel survives packing unchanged.
bool packable(const LanePixel& c)
{
    return c.b <= 255 && c.g <= 255 && c.r <= 255 && c.a <= 255;
}

// A gradient's colours for n pixels from x of row y, walked from x as a span starting there is.
void chunkColours(ChunkColours& colours, const GradientData& data, int32_t x, int32_t y, int32_t n, int32_t* indexes)
{
    RampWalk walk(data, x, y);
    if (walk.constant()) {
        singleColour(colours, data.ramp[walk.constantIndex()]);
        return;
    }
    walk.next(n, indexes);
    // The last block of four reads whole: its pixels past n take entry 0 and are not stored.
    std::fill(indexes + n, indexes + wholeBlocks(n), 0);
    colours.ramp = data.ramp;
    colours.indexes = indexes;
}

#if defined(__SSE2__)
// A layer's next four pixels as two pairs of working pixels; a single colour stays in its lanes.
struct FourColours {
    const ChunkColours* colours;
    __m128i lanes;

    void set(const ChunkColours& c)
    {
        colours = c.indexes == zeroIndexes ? nullptr : &c;
        lanes = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(c.ramp[0])), _mm_setzero_si128());
    }
    void at(int32_t i, __m128i& low, __m128i& high) const
    {
        if (!colours) {
            low = high = lanes;
            return;
        }
        const uint32_t* ramp = colours->ramp;
        const int32_t* indexes = colours->indexes;
        const __m128i packed = _mm_set_epi32(int32_t(ramp[indexes[i + 3]]), int32_t(ramp[indexes[i + 2]]),
                                             int32_t(ramp[indexes[i + 1]]), int32_t(ramp[indexes[i]]));
        low = _mm_unpacklo_epi8(packed, _mm_setzero_si128());
        high = _mm_unpackhi_epi8(packed, _mm_setzero_si128());
    }
};

// Source over in 16-bit lanes as overSolid and rampOver compute it.
inline __m128i overLanesTwo(__m128i s, __m128i d)
{
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(256), _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff));
    return _mm_and_si128(_mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(k, d), 8)), _mm_set1_epi16(0xff));
}

// Pixels [0, n): below, then the layers over it bottom first, four at a time.
template <int32_t Layers>
void compositeFours(const FourColours& below, const FourColours* layers, int32_t layerCount, int32_t n, uint32_t* out)
{
    const int32_t count = Layers > 0 ? Layers : layerCount;
    for (int32_t i = 0; i < n; i += 4) {
        __m128i dLow, dHigh;
        below.at(i, dLow, dHigh);
        for (int32_t l = 0; l < count; ++l) {
            __m128i sLow, sHigh;
            layers[l].at(i, sLow, sHigh);
            dLow = overLanesTwo(sLow, dLow);
            dHigh = overLanesTwo(sHigh, dHigh);
        }
        const __m128i packed = _mm_packus_epi16(dLow, dHigh);
        if (i + 4 <= n) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        } else {
            alignas(16) uint32_t last[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), packed);
            std::memcpy(out + i, last, 4 * std::size_t(n - i));
        }
    }
}
#endif

} // namespace

bool overFromRamp(const RColor& fill)
{
    if (fill.kind != RColor::kindGradient || fill.blend == 0 || (fill.blend >= BlendMultiply && fill.blend <= BlendHardLight) ||
        fill.spanProc != gradientSpanBlend)
        return false;
    const auto& data = *static_cast<const GradientData*>(fill.data);
    return data.ramp && !data.floatRamp;
}

bool compositeOverOpaque(RasterContext& context, RColor* const* stack, int32_t depth, int32_t x0, int32_t x1)
{
    constexpr int32_t maxLayers = 6;
    if (depth < 2 || depth > maxLayers + 1 || context.format == FormatX555 || !context.destRow)
        return false;
    RColor& bottom = *stack[depth - 1];
    if (bottom.blend != 0 || bottom.groupStack)
        return false;
    const GradientData* under = nullptr;
    if (bottom.kind == RColor::kindGradient) {
        under = static_cast<const GradientData*>(bottom.data);
        if (bottom.spanProc != gradientSpan || !under->ramp || under->floatRamp)
            return false;
    } else if (bottom.kind != RColor::kindSolid) {
        return false;
    }
    for (int32_t i = 0; i + 1 < depth; ++i) {
        const RColor& fill = *stack[i];
        if (fill.groupStack ||
            (fill.kind == RColor::kindSolid ? fill.blend >= 2 || !packable(fill.colour) : !overFromRamp(fill)))
            return false;
    }
    // As compositeStack does: a solid bottom takes the solids right over it into its colour
    // (unmasked); the fills above go over one by one.
    LanePixel base = bottom.colour;
    int32_t first = depth - 2;
    if (!under) {
        for (; first >= 0 && stack[first]->kind == RColor::kindSolid; --first) {
            const LanePixel& c = stack[first]->colour;
            const uint32_t keep = 256 - c.a;
            base = {uint16_t(c.b + ((base.b * keep) >> 8)), uint16_t(c.g + ((base.g * keep) >> 8)),
                    uint16_t(c.r + ((base.r * keep) >> 8)), uint16_t(c.a + ((base.a * keep) >> 8))};
        }
        if (!packable(base))
            return false;
    }
    const int32_t y = context.pixelRow;
    const int32_t layerCount = first + 1;
    int32_t layerIndexes[maxLayers][spanChunkPixels];
    int32_t underIndexes[spanChunkPixels];
    ChunkColours layers[maxLayers];
    ChunkColours below;
    for (int32_t k = first, l = 0; k >= 0; --k, ++l)
        if (stack[k]->kind == RColor::kindSolid)
            singleColour(layers[l], stack[k]->colour.packed());
    if (!under)
        singleColour(below, base.packed());
    auto* row = reinterpret_cast<uint32_t*>(context.destRow);
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        const int32_t n = std::min(x1 - x, spanChunkPixels);
        if (under)
            chunkColours(below, *under, x, y, n, underIndexes);
        // Bottom-most layer first, as the fills are painted.
        for (int32_t k = first, l = 0; k >= 0; --k, ++l)
            if (stack[k]->kind != RColor::kindSolid)
                chunkColours(layers[l], *static_cast<const GradientData*>(stack[k]->data), x, y, n, layerIndexes[l]);
        uint32_t* out = row + x;
        int32_t i = 0;
#if defined(__SSE2__)
        FourColours belowFours;
        FourColours layerFours[maxLayers];
        belowFours.set(below);
        for (int32_t l = 0; l < layerCount; ++l)
            layerFours[l].set(layers[l]);
        switch (layerCount) {
        case 1:
            compositeFours<1>(belowFours, layerFours, layerCount, n, out);
            break;
        case 2:
            compositeFours<2>(belowFours, layerFours, layerCount, n, out);
            break;
        default:
            compositeFours<0>(belowFours, layerFours, layerCount, n, out);
            break;
        }
        i = n;
#endif
        for (; i < n; ++i) {
            LanePixel d = LanePixel::fromPacked(below.ramp[below.indexes[i]]);
            for (int32_t l = 0; l < layerCount; ++l)
                d = overPixel(LanePixel::fromPacked(layers[l].ramp[layers[l].indexes[i]]), d);
            const uint32_t v = d.packed();
            std::memcpy(out + i, &v, 4);
        }
    }
    return true;
}

double GradientData::focalRatio() const
{
    if (focal >= -250 && focal <= 250)
        return focal / 256.0;
    return focal < 0 ? -250.0 / 256.0 : 250.0 / 256.0;
}

void makeGradientStops(GradientStops& out, int32_t count, const uint8_t* ratios, const uint32_t* colours,
                       const double* alphas)
{
    out.count = uint8_t(std::clamp(count, 0, 16));
    for (int32_t i = 0; i < out.count; ++i) {
        out.ratios[i] = ratios[i];
        auto alpha = uint32_t(std::clamp(int32_t(alphas[i] / 100.0 * 255.0), 0, 255));
        out.colours[i] = (colours[i] & 0xffffff) | (alpha << 24);
    }
}

GradRampCache::GradRampCache() = default;
GradRampCache::~GradRampCache() = default;

bool GradRampCache::Key::operator<(const Key& other) const
{
    if (mode != other.mode)
        return mode < other.mode;
    if (stops.count != other.stops.count)
        return stops.count < other.stops.count;
    for (int32_t i = 0; i < stops.count; ++i) {
        if (stops.ratios[i] != other.stops.ratios[i])
            return stops.ratios[i] < other.stops.ratios[i];
        if (stops.colours[i] != other.stops.colours[i])
            return stops.colours[i] < other.stops.colours[i];
    }
    return false;
}

const uint32_t* GradRampCache::acquire(const GradientStops& stops, uint8_t mode)
{
    Key key{stops, mode};
    Entry& entry = entries_[key];
    if (!entry.ramp) {
        entry.ramp.reset(new uint32_t[257]);
        buildRamp(stops, entry.ramp.get(), mode);
    }
    ++entry.references;
    return entry.ramp.get();
}

void GradRampCache::release(const uint32_t* ramp)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.ramp.get() == ramp) {
            if (--it->second.references <= 0)
                entries_.erase(it);
            return;
        }
    }
}

void buildRamp(const GradientStops& stops, uint32_t out[257], uint8_t mode)
{
    bool linear = (mode & 3) == 1;
    for (int32_t i = 0; i <= 256; ++i) {
        int32_t c[4];
        interpolate(stops, i, linear, c);
        if (linear)
            for (int k = 0; k < 3; ++k)
                c[k] = fromLinearByte(c[k]);
        uint32_t a = uint32_t(c[3]);
        if (a == 0) {
            out[i] = 0;
            continue;
        }
        if (a < 255)
            for (int k = 0; k < 3; ++k)
                c[k] = int32_t(((a + 1) * uint32_t(c[k])) >> 8);
        out[i] = (a << 24) | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[0]);
    }
}

void buildRampFloat(const GradientStops& stops, float out[257 * 4], uint8_t mode)
{
    bool linear = (mode & 3) == 1;
    for (int32_t i = 0; i <= 256; ++i) {
        float c[4];
        interpolate(stops, i, linear, c);
        if (linear)
            for (int k = 0; k < 3; ++k)
                c[k] = srgbFromLinear(c[k] / 255.0f) * 255.0f;
        float* entry = out + 4 * i;
        if (c[3] == 0) {
            std::fill(entry, entry + 4, 0.0f);
            continue;
        }
        float scale = c[3] < 255 ? (c[3] + 1) * 0.00392156862745098f : 1.0f;
        entry[0] = c[2] * scale;
        entry[1] = c[1] * scale;
        entry[2] = c[0] * scale;
        entry[3] = c[3];
    }
}

int32_t spreadIndex(int32_t t, uint8_t spread)
{
    switch (spread) {
    case spreadReflect:
        if (t & 0x100)
            t ^= 0xff;
        return t & 0xff;
    case spreadRepeat:
        return t & 0xff;
    default:
        return std::clamp(t, 0, 256);
    }
}

int32_t gradientIndex(const GradientData& data, int32_t gx, int32_t gy)
{
    switch (data.gradType) {
    case gradLinear:
        return linearIndex(data, gx);
    case gradRadial: {
        int64_t x = gx >> 14;
        int64_t y = gy >> 14;
        return isqrtFloor(uint32_t(std::min<int64_t>(x * x + y * y, 65535)));
    }
    default: {
        double s = focalPosition(data, double(gx) * std::ldexp(1.0, -22), double(gy) * std::ldexp(1.0, -22));
        return spreadIndex(roundToInt(s * 256.0), data.spread());
    }
    }
}

void setGradientFill(RColor& fill, const display::ColorTransform* transform, bool linear, uint8_t gradFlags,
                     int32_t focal9, const display::MATRIX& matrix, const GradientStops& stops)
{
    fill.colour = {0, 0, 255, 255};
    setKind(fill, RColor::kindGradient);
    auto& data = *static_cast<GradientData*>(fill.data);
    data.gradFlags = gradFlags;
    int32_t focal = focal9 & 0x1ff;
    data.focal = int16_t(focal >= 256 ? focal - 512 : focal);
    uint8_t spread = gradFlags & 0x0c;
    if (data.focal != 0 || (!linear && spread != spreadPad))
        data.gradType = gradFocal;
    else
        data.gradType = linear ? gradLinear : gradRadial;
    data.ramp = nullptr;
    data.rampFloat.clear();
    data.matrix = matrix;
    data.stops = stops;
    data.stops.count = uint8_t(std::min<int32_t>(stops.count, 16));
    bool translucent = false;
    for (int32_t i = 0; i < data.stops.count; ++i) {
        if (transform && transform->flags != 0) {
            uint32_t c = data.stops.colours[i];
            uint16_t lanes[4] = {uint16_t(c & 0xff), uint16_t((c >> 8) & 0xff), uint16_t((c >> 16) & 0xff),
                                 uint16_t(c >> 24)};
            transform->applyToLanes(lanes, 1);
            data.stops.colours[i] = (uint32_t(lanes[3]) << 24) | (uint32_t(lanes[2]) << 16) |
                                    (uint32_t(lanes[1]) << 8) | lanes[0];
        }
        translucent |= (data.stops.colours[i] >> 24) != 255;
    }
    fill.blend = translucent ? 1 : 0;
}

bool prepareGradientFill(RColor& fill, RasterContext& context)
{
    auto& data = *static_cast<GradientData*>(fill.data);
    if (data.stops.count == 0)
        return false;
    data.ramp = context.rampCache().acquire(data.stops, data.gradFlags & 3);
    if (!data.ramp)
        return false;
    data.floatRamp = context.factor >= 8;
    if (data.floatRamp) {
        data.rampFloat.assign(257 * 4, 0.0f);
        buildRampFloat(data.stops, data.rampFloat.data(), data.gradFlags & 3);
    }
    fill.directProc = gradientDirect;
    fill.spanProc = fill.blend != 0 ? gradientSpanBlend : gradientSpan;
    fill.pixelProc = gradientPixel;
    return true;
}

void releaseGradientFill(RColor& fill)
{
    auto& data = *static_cast<GradientData*>(fill.data);
    if (data.ramp && fill.context)
        rasterContextOf(fill).rampCache().release(data.ramp);
    data.ramp = nullptr;
    data.rampFloat.clear();
    data.rampFloat.shrink_to_fit();
}

} // namespace render
