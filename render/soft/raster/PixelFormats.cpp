#include "render/soft/raster/PixelFormats.h"

#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

namespace {

#if defined(__SSE2__)
// Two working pixels to a vector: eight 16-bit lanes in memory order.
inline __m128i loadTwo(const LanePixel* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void storeTwo(LanePixel* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// overPixel of two pixels given k = 256 - sA in each pixel's lanes: only bits 8..15 of k·d reach the
// masked result, and the low 16 bits of the product hold them.
inline __m128i overTwo(__m128i s, __m128i k, __m128i d)
{
    return _mm_and_si128(_mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(k, d), 8)), _mm_set1_epi16(0xff));
}
#endif

inline uint32_t div255(uint32_t x)
{
    return (x + (x >> 8) + 1) >> 8;
}

// The overlay and hard-light division: (x + ((x + 255) >> 8) + 256) >> 8.
inline int32_t divOverlay(int32_t x)
{
    return (x + ((x + 255) >> 8) + 256) >> 8;
}

inline uint8_t saturate5(uint32_t v)
{
    return uint8_t(v > 31 ? 31 : v);
}

void writeSpanX555(RasterContext& context, int32_t x0, int32_t x1, const LanePixel* pixels, uint32_t)
{
    auto* row = reinterpret_cast<uint16_t*>(context.destRow);
    for (int32_t x = x0; x < x1; ++x) {
        const LanePixel& p = pixels[x - x0];
        uint16_t v = context.dither ? packX555Dithered(p, x, context.pixelRow) : packX555(p);
        std::memcpy(row + x, &v, 2);
    }
}

void writeSpan32(RasterContext& context, int32_t x0, int32_t x1, const LanePixel* pixels, uint32_t flags)
{
    uint32_t alphaBits = (flags & 1) ? 0xff000000u : 0;
    auto* row = reinterpret_cast<uint32_t*>(context.destRow);
    int32_t x = x0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xff);
    const __m128i alpha = _mm_set1_epi32(int32_t(alphaBits));
    for (; x + 4 <= x1; x += 4) {
        const LanePixel* p = pixels + (x - x0);
        const __m128i packed = _mm_packus_epi16(_mm_and_si128(loadTwo(p), low), _mm_and_si128(loadTwo(p + 2), low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(packed, alpha));
    }
#endif
    for (; x < x1; ++x) {
        uint32_t v = pixels[x - x0].packed() | alphaBits;
        std::memcpy(row + x, &v, 4);
    }
}

void readSpanX555(RasterContext& context, int32_t x0, int32_t x1, LanePixel* out)
{
    auto* row = reinterpret_cast<const uint16_t*>(context.destRow);
    for (int32_t x = x0; x < x1; ++x) {
        uint16_t v;
        std::memcpy(&v, row + x, 2);
        out[x - x0] = unpackX555(v);
    }
}

void readSpan32(RasterContext& context, int32_t x0, int32_t x1, LanePixel* out)
{
    bool forceOpaque = context.readOpaque && context.format == FormatOpaque32;
    auto* row = reinterpret_cast<const uint32_t*>(context.destRow);
    int32_t x = x0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(forceOpaque ? int32_t(0xff000000u) : 0);
    for (; x + 4 <= x1; x += 4) {
        const __m128i packed = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), alpha);
        storeTwo(out + (x - x0), _mm_unpacklo_epi8(packed, zero));
        storeTwo(out + (x - x0) + 2, _mm_unpackhi_epi8(packed, zero));
    }
#endif
    for (; x < x1; ++x) {
        uint32_t v;
        std::memcpy(&v, row + x, 4);
        out[x - x0] = LanePixel::fromPacked(forceOpaque ? (v | 0xff000000u) : v);
    }
}

void solidSpanX555(RColor& fill, int32_t x0, int32_t x1, bool)
{
    RasterContext& context = rasterContextOf(fill);
    const auto* data = static_cast<const SolidData*>(fill.data);
    const uint16_t* pattern = data->dither + 4 * (context.pixelRow & 3);
    auto* row = reinterpret_cast<uint16_t*>(context.destRow);
    for (int32_t x = x0; x < x1; ++x)
        std::memcpy(row + x, pattern + (x & 3), 2);
}

void solidSpan32(RColor& fill, int32_t x0, int32_t x1, bool opaque)
{
    const auto* data = static_cast<const SolidData*>(fill.data);
    uint32_t v = data->packed | (opaque ? 0xff000000u : 0);
    auto* row = reinterpret_cast<uint32_t*>(rasterContextOf(fill).destRow);
    std::fill(row + x0, row + x1, v);
}

} // namespace

FormatRoutines formatRoutines(int32_t format)
{
    switch (format) {
    case FormatX555:
        return {writeSpanX555, readSpanX555, solidSpanX555};
    case FormatOpaque32:
    case FormatAlpha32:
        return {writeSpan32, readSpan32, solidSpan32};
    default:
        return {};
    }
}

void whiteBackdrop(RasterContext&, int32_t x0, int32_t x1, LanePixel* out)
{
    std::fill(out, out + (x1 - x0), LanePixel{255, 255, 255, 255});
}

void zeroBackdrop(RasterContext&, int32_t x0, int32_t x1, LanePixel* out)
{
    std::fill(out, out + (x1 - x0), LanePixel{});
}

LanePixel unpackX555(uint16_t p)
{
    const uint8_t* e = rasterTables().expand5;
    return {e[p & 31], e[(p >> 5) & 31], e[(p >> 10) & 31], 255};
}

uint16_t packX555(const LanePixel& p)
{
    return uint16_t(((p.r << 7) & 0x7c00) | ((p.g << 2) & 0x3e0) | ((p.b & 0xff) >> 3));
}

uint16_t packX555Dithered(const LanePixel& p, int32_t x, int32_t y)
{
    uint32_t d = rasterTables().ditherMatrix[(x & 3) + 4 * (y & 3)];
    uint32_t r5 = saturate5(((p.r & 0xff) + d) >> 3);
    uint32_t g5 = saturate5(((p.g & 0xff) + d) >> 3);
    uint32_t b5 = saturate5(((p.b & 0xff) + d) >> 3);
    return uint16_t((r5 << 10) | (g5 << 5) | b5);
}

void overSpan(const LanePixel* src, LanePixel* dst, int32_t count)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi16(256);
    for (; i + 2 <= count; i += 2) {
        const __m128i s = loadTwo(src + i);
        // Each pixel's alpha lane spread over its four lanes.
        const __m128i alphas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
        storeTwo(dst + i, overTwo(s, _mm_sub_epi16(full, alphas), loadTwo(dst + i)));
    }
#endif
    for (; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

void overSolid(const LanePixel& colour, LanePixel* dst, int32_t count)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i s = _mm_set_epi16(int16_t(colour.a), int16_t(colour.r), int16_t(colour.g), int16_t(colour.b), int16_t(colour.a),
                                    int16_t(colour.r), int16_t(colour.g), int16_t(colour.b));
    const __m128i k = _mm_set1_epi16(int16_t(uint16_t(256u - colour.a)));
    for (; i + 2 <= count; i += 2)
        storeTwo(dst + i, overTwo(s, k, loadTwo(dst + i)));
#endif
    for (; i < count; ++i)
        dst[i] = overPixel(colour, dst[i]);
}

LanePixel blendPixel(const LanePixel& sp, const LanePixel& dp, uint8_t mode)
{
    const int32_t s[3] = {sp.b & 0xff, sp.g & 0xff, sp.r & 0xff};
    const int32_t d[3] = {dp.b & 0xff, dp.g & 0xff, dp.r & 0xff};
    const int32_t sa = sp.a & 0xff;
    const int32_t da = dp.a & 0xff;
    const int32_t overAlpha = da == 255 ? 255 : sa + int32_t(div255(uint32_t(da * (255 - sa))));
    int32_t out[3];
    int32_t alpha = overAlpha;
    switch (mode) {
    case BlendMultiply:
        for (int i = 0; i < 3; ++i)
            out[i] = int32_t(div255(uint32_t((d[i] - da + 255) * s[i] + d[i] * (255 - sa))));
        break;
    case BlendScreen:
        for (int i = 0; i < 3; ++i)
            out[i] = int32_t(div255(uint32_t(255 * s[i] + d[i] * (255 - s[i]))));
        break;
    case BlendLighten:
    case BlendDarken:
        for (int i = 0; i < 3; ++i) {
            int32_t first = s[i] + int32_t(div255(uint32_t(d[i] * (255 - sa))));
            int32_t second = d[i] + int32_t(div255(uint32_t(s[i] * (255 - da))));
            out[i] = mode == BlendLighten ? std::max(first, second) : std::min(first, second);
        }
        break;
    case BlendDifference:
        for (int i = 0; i < 3; ++i)
            out[i] = int32_t(div255(uint32_t(255 * (s[i] + d[i]) - 2 * std::min(s[i] * da, d[i] * sa))));
        break;
    case BlendAdd:
        for (int i = 0; i < 3; ++i)
            out[i] = std::min(s[i] + d[i], 255);
        alpha = std::min(sa + da, 255);
        break;
    case BlendSubtract:
        for (int i = 0; i < 3; ++i)
            out[i] = std::max(d[i] - s[i], 0);
        alpha = std::min(sa + da, 255);
        break;
    case BlendInvert:
        for (int i = 0; i < 3; ++i)
            out[i] = int32_t(div255(uint32_t(255 * (d[i] + sa) - 2 * sa * d[i])));
        break;
    case BlendAlpha:
    case BlendErase: {
        int32_t k = mode == BlendAlpha ? sa : 255 - sa;
        for (int i = 0; i < 3; ++i)
            out[i] = int32_t(div255(uint32_t(k * d[i])));
        alpha = int32_t(div255(uint32_t(k * da)));
        break;
    }
    case BlendOverlay:
    case BlendHardLight:
        for (int i = 0; i < 3; ++i) {
            bool screenSide = mode == BlendOverlay ? d[i] > (da >> 1) : s[i] > (sa >> 1);
            if (screenSide)
                out[i] = d[i] + s[i] - divOverlay(d[i] * (2 * s[i] - sa) + (sa - s[i]) * da);
            else
                out[i] = int32_t(div255(uint32_t(std::max(0, s[i] * (2 * d[i] - da + 255) + d[i] * (255 - sa)))));
        }
        break;
    default:
        return overPixel(sp, dp);
    }
    return {uint16_t(std::clamp(out[0], 0, 255)), uint16_t(std::clamp(out[1], 0, 255)),
            uint16_t(std::clamp(out[2], 0, 255)), uint16_t(std::clamp(alpha, 0, 255))};
}

void blendSpan(const LanePixel* src, LanePixel* dst, int32_t count, uint8_t mode, bool singleSource)
{
    if (mode < BlendMultiply || mode > BlendHardLight) {
        if (singleSource)
            overSolid(src[0], dst, count);
        else
            overSpan(src, dst, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        dst[i] = blendPixel(singleSource ? src[0] : src[i], dst[i], mode);
}

void packPixels(const LanePixel* in, uint32_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = in[i].packed();
}

void unpackPixels(const uint32_t* in, LanePixel* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = LanePixel::fromPacked(in[i]);
}

float linearFromSrgb(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float srgbFromLinear(float v)
{
    return v <= 0.003130805f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

LanePixel toLinearLight(const LanePixel& p)
{
    if (p.a == 0)
        return p;
    float a = float(p.a);
    auto convert = [a](uint16_t c) { return uint16_t(roundToInt(linearFromSrgb(float(c) / a) * a)); };
    return {convert(p.b), convert(p.g), convert(p.r), p.a};
}

LanePixel fromLinearLight(const LanePixel& sum, int shift)
{
    uint32_t alpha = (uint32_t(sum.a) >> shift) & 0xff;
    if (alpha == 0)
        return {};
    float k = 1.0f / (float(1u << shift) * float(alpha));
    auto convert = [k, alpha](uint16_t c) {
        return uint16_t(roundToInt(srgbFromLinear(k * float(c)) * float(alpha)) & 0xff);
    };
    return {convert(sum.b), convert(sum.g), convert(sum.r), uint16_t(alpha)};
}

int32_t roundToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 0x7fffff80;
    if (v <= -2147483520.0f)
        return -0x7fffff80;
    return int32_t(std::lrintf(v));
}

int32_t roundToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 0x7fffffff;
    if (v <= -2147483647.0)
        return -0x7fffffff;
    return int32_t(std::lrint(v));
}

} // namespace render
