#include "render/soft/raster/BitmapFill.h"

#include "platform/host/core/ProcessorFeatures.h"

#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "display/bitmap/SBitmapCore.h"
#include "render/soft/raster/TransformTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Processors with 256-bit integer vectors mix eight smoothed pixels at a time; the build itself targets
// the baseline, so the wider loop is chosen at run time.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define RENDER_BILINEAR_EIGHT 1
#include <immintrin.h>
#endif

namespace render {

#if defined(__SSE2__)
namespace {

// Four pixels' bilinear mixes from vectors of four packed pixels and of their fractions, as working
// pixels: pixels 0 and 1 in mixed01, 2 and 3 in mixed23.
inline void mixFour(__m128i topLeft, __m128i topRight, __m128i bottomLeft, __m128i bottomRight, __m128i fx, __m128i fy,
                    __m128i& mixed01, __m128i& mixed23)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(256);
    // Per pixel in 16-bit halves: (256 - fx, fx), times 256 - fy for the upper row and fy for the lower.
    const __m128i across = _mm_add_epi32(_mm_sub_epi32(full, fx), _mm_slli_epi32(fx, 16));
    const __m128i upper = _mm_sub_epi32(full, fy);
    const __m128i upperBoth = _mm_or_si128(upper, _mm_slli_epi32(upper, 16));
    const __m128i lowerBoth = _mm_or_si128(fy, _mm_slli_epi32(fy, 16));
    // (256 - fx)(256 - fy) reaches 65536, one past a 16-bit half: the high product completes it.
    const __m128i topWeights = _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(across, upperBoth), 8),
                                            _mm_slli_epi16(_mm_mulhi_epu16(across, upperBoth), 8));
    const __m128i w01 = _mm_srli_epi32(_mm_slli_epi32(_mm_mullo_epi16(across, lowerBoth), 16), 24);
    const __m128i w11 = _mm_sub_epi32(_mm_sub_epi32(full, _mm_madd_epi16(topWeights, _mm_set1_epi16(1))), w01);
    const __m128i bottomWeights = _mm_or_si128(w01, _mm_slli_epi32(w11, 16));
    // Each row's two neighbours interleaved channel by channel: one multiply-add per row and pixel
    // weighs both, and a channel's sum (at most 255 × 256) stays within its 32-bit lane.
    const __m128i top01 = _mm_unpacklo_epi8(topLeft, topRight);
    const __m128i top23 = _mm_unpackhi_epi8(topLeft, topRight);
    const __m128i bottom01 = _mm_unpacklo_epi8(bottomLeft, bottomRight);
    const __m128i bottom23 = _mm_unpackhi_epi8(bottomLeft, bottomRight);
    auto mix = [&](__m128i top, __m128i bottom, __m128i topWeight, __m128i bottomWeight) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(top, topWeight), _mm_madd_epi16(bottom, bottomWeight)), 8);
    };
    const __m128i p0 = mix(_mm_unpacklo_epi8(top01, zero), _mm_unpacklo_epi8(bottom01, zero), _mm_shuffle_epi32(topWeights, 0x00),
                           _mm_shuffle_epi32(bottomWeights, 0x00));
    const __m128i p1 = mix(_mm_unpackhi_epi8(top01, zero), _mm_unpackhi_epi8(bottom01, zero), _mm_shuffle_epi32(topWeights, 0x55),
                           _mm_shuffle_epi32(bottomWeights, 0x55));
    const __m128i p2 = mix(_mm_unpacklo_epi8(top23, zero), _mm_unpacklo_epi8(bottom23, zero), _mm_shuffle_epi32(topWeights, 0xaa),
                           _mm_shuffle_epi32(bottomWeights, 0xaa));
    const __m128i p3 = mix(_mm_unpackhi_epi8(top23, zero), _mm_unpackhi_epi8(bottom23, zero), _mm_shuffle_epi32(topWeights, 0xff),
                           _mm_shuffle_epi32(bottomWeights, 0xff));
    // LanePixel is four 16-bit lanes in the order the channels come.
    mixed01 = _mm_packs_epi32(p0, p1);
    mixed23 = _mm_packs_epi32(p2, p3);
}

// Four mixed pixels stored as working pixels, or packed as a 32-bit target's pixels with the given
// alpha bits: a mix never exceeds 255, so packing loses nothing.
inline void storeFour(__m128i mixed01, __m128i mixed23, LanePixel* out, uint32_t)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), mixed01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), mixed23);
}

inline void storeFour(__m128i mixed01, __m128i mixed23, uint32_t* out, uint32_t alphaBits)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_packus_epi16(mixed01, mixed23), _mm_set1_epi32(int32_t(alphaBits))));
}

inline __m128i fourWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    return _mm_set_epi32(int32_t(w3), int32_t(w2), int32_t(w1), int32_t(w0));
}

} // namespace
#endif

#if defined(RENDER_BILINEAR_EIGHT)
namespace {

__attribute__((target("avx2"))) inline __m256i mixRows(__m256i top, __m256i bottom, __m256i topWeight, __m256i bottomWeight)
{
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(top, topWeight), _mm256_madd_epi16(bottom, bottomWeight)), 8);
}

// mixFour on eight pixels: pixels 0-3 in the low halves, 4-7 in the high halves, each half the same
// integers as mixFour.
__attribute__((target("avx2"))) inline void mixEight(__m256i topLeft, __m256i topRight, __m256i bottomLeft, __m256i bottomRight,
                                                     __m256i fx, __m256i fy, __m256i& mixed01, __m256i& mixed23)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i across = _mm256_add_epi32(_mm256_sub_epi32(full, fx), _mm256_slli_epi32(fx, 16));
    const __m256i upper = _mm256_sub_epi32(full, fy);
    const __m256i upperBoth = _mm256_or_si256(upper, _mm256_slli_epi32(upper, 16));
    const __m256i lowerBoth = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
    const __m256i topWeights = _mm256_or_si256(_mm256_srli_epi16(_mm256_mullo_epi16(across, upperBoth), 8),
                                               _mm256_slli_epi16(_mm256_mulhi_epu16(across, upperBoth), 8));
    const __m256i w01 = _mm256_srli_epi32(_mm256_slli_epi32(_mm256_mullo_epi16(across, lowerBoth), 16), 24);
    const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(full, _mm256_madd_epi16(topWeights, _mm256_set1_epi16(1))), w01);
    const __m256i bottomWeights = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
    const __m256i top01 = _mm256_unpacklo_epi8(topLeft, topRight);
    const __m256i top23 = _mm256_unpackhi_epi8(topLeft, topRight);
    const __m256i bottom01 = _mm256_unpacklo_epi8(bottomLeft, bottomRight);
    const __m256i bottom23 = _mm256_unpackhi_epi8(bottomLeft, bottomRight);
    const __m256i p0 = mixRows(_mm256_unpacklo_epi8(top01, zero), _mm256_unpacklo_epi8(bottom01, zero),
                           _mm256_shuffle_epi32(topWeights, 0x00), _mm256_shuffle_epi32(bottomWeights, 0x00));
    const __m256i p1 = mixRows(_mm256_unpackhi_epi8(top01, zero), _mm256_unpackhi_epi8(bottom01, zero),
                           _mm256_shuffle_epi32(topWeights, 0x55), _mm256_shuffle_epi32(bottomWeights, 0x55));
    const __m256i p2 = mixRows(_mm256_unpacklo_epi8(top23, zero), _mm256_unpacklo_epi8(bottom23, zero),
                           _mm256_shuffle_epi32(topWeights, 0xaa), _mm256_shuffle_epi32(bottomWeights, 0xaa));
    const __m256i p3 = mixRows(_mm256_unpackhi_epi8(top23, zero), _mm256_unpackhi_epi8(bottom23, zero),
                           _mm256_shuffle_epi32(topWeights, 0xff), _mm256_shuffle_epi32(bottomWeights, 0xff));
    mixed01 = _mm256_packs_epi32(p0, p1);
    mixed23 = _mm256_packs_epi32(p2, p3);
}

__attribute__((target("avx2"))) inline void storeEight(__m256i mixed01, __m256i mixed23, LanePixel* out, uint32_t)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(mixed01, mixed23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), _mm256_permute2x128_si256(mixed01, mixed23, 0x31));
}

__attribute__((target("avx2"))) inline void storeEight(__m256i mixed01, __m256i mixed23, uint32_t* out, uint32_t alphaBits)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_or_si256(_mm256_packus_epi16(mixed01, mixed23), _mm256_set1_epi32(int32_t(alphaBits))));
}

__attribute__((target("avx2"))) inline __m128i pairAt(const uint8_t* row, int64_t position)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * (position >> 16)));
}

// Pixels k and k + 1 of a block of eight from position at, then k + 4 and k + 5, as pairs of
// neighbouring columns.
__attribute__((target("avx2"))) inline __m256i pairsOfEight(const uint8_t* row, int64_t at, int32_t a, int32_t k)
{
    const __m128i low = _mm_unpacklo_epi64(pairAt(row, at + k * int64_t(a)), pairAt(row, at + (k + 1) * int64_t(a)));
    const __m128i high = _mm_unpacklo_epi64(pairAt(row, at + (k + 4) * int64_t(a)), pairAt(row, at + (k + 5) * int64_t(a)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) inline __m256i leftsOfEight(__m256i pairs01, __m256i pairs23)
{
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(pairs01), _mm256_castsi256_ps(pairs23), 0x88));
}

__attribute__((target("avx2"))) inline __m256i rightsOfEight(__m256i pairs01, __m256i pairs23)
{
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(pairs01), _mm256_castsi256_ps(pairs23), 0xdd));
}

// Blocks of eight pixels of an unrotated 32-bit row from pixel i on, while a whole block lies inside
// the bitmap and off its last column, so that no position wraps; x moves past each block done.
// Answers the first pixel not done.
template <typename Out>
__attribute__((target("avx2"))) int32_t interiorEight(const uint8_t* top, const uint8_t* bottom, int32_t w, int64_t& x, int32_t a,
                                                      uint32_t fy, int32_t i, int32_t n, Out* out, uint32_t alphaBits)
{
    const uint32_t stride = uint32_t(a);
    const __m256i steps = _mm256_set_epi32(int32_t(7 * stride), int32_t(6 * stride), int32_t(5 * stride), int32_t(4 * stride),
                                           int32_t(3 * stride), int32_t(2 * stride), int32_t(stride), 0);
    const __m256i fys = _mm256_set1_epi32(int32_t(fy));
    for (; i + 8 <= n; i += 8) {
        const int64_t last = x + 7 * int64_t(a);
        if (std::min(x, last) < 0 || (std::max(x, last) >> 16) + 1 >= w)
            break;
        const __m256i fxs = _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(uint32_t(x))), steps), 8),
                                             _mm256_set1_epi32(0xff));
        const __m256i top01 = pairsOfEight(top, x, a, 0), top23 = pairsOfEight(top, x, a, 2);
        const __m256i bottom01 = pairsOfEight(bottom, x, a, 0), bottom23 = pairsOfEight(bottom, x, a, 2);
        __m256i m01, m23;
        mixEight(leftsOfEight(top01, top23), rightsOfEight(top01, top23), leftsOfEight(bottom01, bottom23),
                 rightsOfEight(bottom01, bottom23), fxs, fys, m01, m23);
        storeEight(m01, m23, out + i, alphaBits);
        x += 8 * int64_t(a);
    }
    return i;
}

} // namespace
#endif

void bilinearMixFour(const uint32_t topLeft[4], const uint32_t topRight[4], const uint32_t bottomLeft[4],
                     const uint32_t bottomRight[4], const uint32_t fx[4], const uint32_t fy[4], LanePixel out[4])
{
#if defined(__SSE2__)
    auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i mixed01, mixed23;
    mixFour(load(topLeft), load(topRight), load(bottomLeft), load(bottomRight), load(fx), load(fy), mixed01, mixed23);
    storeFour(mixed01, mixed23, out, 0);
#else
    for (int k = 0; k < 4; ++k)
        out[k] = bilinearMixPacked(topLeft[k], topRight[k], bottomLeft[k], bottomRight[k], fx[k], fy[k]);
#endif
}

namespace {

int64_t floorMod(int64_t v, int64_t size)
{
    const int64_t m = v % size;
    return m < 0 ? m + size : m;
}

int32_t wrap(int64_t v, int32_t size)
{
    if (uint64_t(v) < uint64_t(size))
        return int32_t(v);
    return int32_t(floorMod(v, size));
}

// Reads pixels of one bitmap format straight from its rows.
template <int32_t Format>
struct PixelReader {
    const uint8_t* bits;
    int32_t rowBytes;
    const uint32_t* palette;

    LanePixel operator()(int32_t x, int32_t y) const
    {
        const uint8_t* row = bits + std::ptrdiff_t(y) * rowBytes;
        if constexpr (Format == SBitmapCore::Indexed8) {
            return LanePixel::fromPacked(palette[row[x]]);
        } else if constexpr (Format == SBitmapCore::Rgb555) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            return unpackX555(v);
        } else {
            uint32_t v;
            std::memcpy(&v, row + 4 * std::ptrdiff_t(x), 4);
            return LanePixel::fromPacked(v);
        }
    }

    // The pixel packed as ARGB, for formats stored or looked up in that form.
    uint32_t packed(int32_t x, int32_t y) const { return packedIn(rowAt(y), x); }

    const uint8_t* rowAt(int32_t y) const { return bits + std::ptrdiff_t(y) * rowBytes; }

    uint32_t packedIn(const uint8_t* row, int32_t x) const
    {
        static_assert(Format != SBitmapCore::Rgb555);
        if constexpr (Format == SBitmapCore::Indexed8) {
            return palette[row[x]];
        } else {
            uint32_t v;
            std::memcpy(&v, row + 4 * std::ptrdiff_t(x), 4);
            return v;
        }
    }
};

// Wider footprints are cut to this many source pixels per axis: a hostile mapping cannot make one
// device pixel read a whole bitmap.
constexpr int32_t maxBoxPixels = 256;

// The area average of the source pixels under a device pixel's footprint (w × h in 16.16) at (x, y).
template <int32_t Format, bool Clamped>
LanePixel boxFilterSample(const PixelReader<Format>& read, int32_t width, int32_t height, int64_t x, int64_t y, int64_t w,
                          int64_t h, bool translucent)
{
    const int64_t x0 = x >> 16, y0 = y >> 16;
    const int64_t x1 = std::min((x + w) >> 16, x0 + maxBoxPixels - 1);
    const int64_t y1 = std::min((y + h) >> 16, y0 + maxBoxPixels - 1);
    auto place = [](int64_t v, int32_t size) {
        if constexpr (Clamped)
            return int32_t(std::clamp<int64_t>(v, 0, size - 1));
        else
            return wrap(v, size);
    };
    auto weightOf = [](int64_t index, int64_t first, int64_t last, int64_t start, int64_t end) -> uint64_t {
        if (index == first)
            return uint64_t(255 - ((start >> 8) & 0xff));
        if (index == last)
            return uint64_t((end >> 8) & 0xff);
        return 256;
    };
    uint64_t sum[4] = {0, 0, 0, 0};
    uint64_t total = 0;
    for (int64_t py = y0; py <= y1; ++py) {
        const uint64_t rowWeight = weightOf(py, y0, y1, y, y + h);
        const int32_t row = place(py, height);
        for (int64_t px = x0; px <= x1; ++px) {
            const LanePixel p = read(place(px, width), row);
            if (p.a == 0 && !translucent)
                continue;
            const uint64_t weight = (rowWeight * weightOf(px, x0, x1, x, x + w)) >> 8;
            sum[0] += weight * p.b;
            sum[1] += weight * p.g;
            sum[2] += weight * p.r;
            sum[3] += weight * p.a;
            total += weight;
        }
    }
    if (sum[3] == 0 || total == 0) {
        if (translucent)
            return {};
        return read(int32_t(std::clamp<int64_t>(x0, 0, width - 1)), int32_t(std::clamp<int64_t>(y0, 0, height - 1)));
    }
    auto divided = [total](uint64_t lane) {
        if (total > 0xffff)
            return uint16_t(std::min<uint64_t>(lane / total, 255));
        return uint16_t(std::min<uint64_t>((lane * (0x1000000 / total)) >> 24, 255));
    };
    return {divided(sum[0]), divided(sum[1]), divided(sum[2]), divided(sum[3])};
}

// The bitmap position of device pixel (x0, y), 16.16.
void rowStart(const BitmapFillData& data, int32_t x0, int32_t y, int64_t& x, int64_t& v)
{
    const display::MATRIX& inv = data.inverse;
    x = int64_t(inv.a) * x0 + int64_t(inv.c) * y + inv.tx;
    v = int64_t(inv.b) * x0 + int64_t(inv.d) * y + inv.ty;
    if (data.sampleMode & BitmapFillData::pixelCentreBit) {
        x += data.offsetX;
        v += data.offsetY;
    }
}

// A smoothed row of an unrotated bitmap, which stays on one pair of bitmap rows: into working pixels,
// or straight into a 32-bit target's pixels with the given alpha bits.
template <int32_t Format, bool Clamped, typename Out>
void unrotatedBilinearRow(const BitmapFillData& data, int64_t x, int64_t y, int32_t n, Out* out, uint32_t alphaBits)
{
    SBitmapCore& bitmap = *data.sampled;
    const PixelReader<Format> read{bitmap.pixels(), bitmap.rowBytes(), bitmap.colorTable() + 1};
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    const int32_t a = data.inverse.a;
    // A repeating fill whose steps are shorter than the bitmap keeps its position inside one tile,
    // so that no pixel needs a division to wrap.
    const int64_t tileW = int64_t(w) << 16;
    const int64_t tileH = int64_t(h) << 16;
    const bool tiled = !Clamped && std::abs(int64_t(a)) < tileW;
    if (tiled) {
        x = floorMod(x, tileW);
        y = floorMod(y, tileH);
    }
    auto step = [=](int64_t& v, int32_t d, int64_t tile) {
        v += d;
        if (tiled)
            v = v >= tile ? v - tile : v < 0 ? v + tile : v;
    };
    auto columns = [w](int64_t px, int32_t& x0, int32_t& x1) {
        if constexpr (Clamped) {
            // The edge-safe fetch: neighbours outside the bitmap repeat its edge pixels.
            x0 = int32_t(std::clamp<int64_t>(px, 0, w - 1));
            x1 = int32_t(std::clamp<int64_t>(px + 1, 0, w - 1));
        } else {
            x0 = wrap(px, w);
            x1 = x0 + 1 == w ? 0 : x0 + 1;
        }
    };
    auto put = [alphaBits](Out& to, const LanePixel& p) {
        if constexpr (std::is_same_v<Out, LanePixel>)
            to = p;
        else
            to = p.packed() | alphaBits;
    };
    int32_t y0, y1;
    const int64_t py = y >> 16;
    if constexpr (Clamped) {
        y0 = int32_t(std::clamp<int64_t>(py, 0, h - 1));
        y1 = int32_t(std::clamp<int64_t>(py + 1, 0, h - 1));
    } else {
        y0 = wrap(py, h);
        y1 = y0 + 1 == h ? 0 : y0 + 1;
    }
    const uint32_t fy = uint32_t((y >> 8) & 0xff);
    const uint8_t* top = read.rowAt(y0);
    const uint8_t* bottom = read.rowAt(y1);
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i fys = _mm_set1_epi32(int32_t(fy));
    const uint32_t stride = uint32_t(a);
    const __m128i steps = _mm_set_epi32(int32_t(3 * stride), int32_t(2 * stride), a, 0);
    for (; i + 4 <= n; i += 4) {
#if defined(RENDER_BILINEAR_EIGHT)
        if (Format == SBitmapCore::Premultiplied32 && i + 8 <= n && platform::host::processorHasAvx2()) {
            i = interiorEight(top, bottom, w, x, a, fy, i, n, out, alphaBits);
            // The step past the last block done wraps as the four-pixel blocks' steps do.
            step(x, 0, tileW);
            if (i + 4 > n)
                break;
        }
#endif
        // Fractions from the low 32 bits of each position, which hold them whatever the wrapping.
        const __m128i fxs = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(_mm_set1_epi32(int32_t(uint32_t(x))), steps), 8),
                                          _mm_set1_epi32(0xff));
        const int64_t last = x + 3 * int64_t(a);
        __m128i m01, m23;
        if (Format == SBitmapCore::Premultiplied32 && std::min(x, last) >= 0 && (std::max(x, last) >> 16) + 1 < w) {
            // All four inside the bitmap, none at its last column: each pixel's two columns lie
            // side by side in both rows and no position wraps.
            auto pairAt = [](const uint8_t* row, int64_t position) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * (position >> 16)));
            };
            auto lefts = [](__m128i pairs01, __m128i pairs23) {
                return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs01), _mm_castsi128_ps(pairs23), 0x88));
            };
            auto rights = [](__m128i pairs01, __m128i pairs23) {
                return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs01), _mm_castsi128_ps(pairs23), 0xdd));
            };
            const int64_t second = x + a, third = second + a;
            const __m128i top01 = _mm_unpacklo_epi64(pairAt(top, x), pairAt(top, second));
            const __m128i top23 = _mm_unpacklo_epi64(pairAt(top, third), pairAt(top, last));
            const __m128i bottom01 = _mm_unpacklo_epi64(pairAt(bottom, x), pairAt(bottom, second));
            const __m128i bottom23 = _mm_unpacklo_epi64(pairAt(bottom, third), pairAt(bottom, last));
            mixFour(lefts(top01, top23), rights(top01, top23), lefts(bottom01, bottom23), rights(bottom01, bottom23),
                    fxs, fys, m01, m23);
            storeFour(m01, m23, out + i, alphaBits);
            x = last;
            step(x, a, tileW);
            continue;
        }
        int32_t x0[4], x1[4];
        for (int32_t k = 0; k < 4; ++k, step(x, a, tileW))
            columns(x >> 16, x0[k], x1[k]);
        auto pixels = [&](const uint8_t* row, const int32_t* at) {
            return fourWords(read.packedIn(row, at[0]), read.packedIn(row, at[1]), read.packedIn(row, at[2]),
                             read.packedIn(row, at[3]));
        };
        mixFour(pixels(top, x0), pixels(top, x1), pixels(bottom, x0), pixels(bottom, x1), fxs, fys, m01, m23);
        storeFour(m01, m23, out + i, alphaBits);
    }
#endif
    for (; i < n; ++i, step(x, a, tileW)) {
        int32_t x0, x1;
        columns(x >> 16, x0, x1);
        const uint32_t fx = uint32_t((x >> 8) & 0xff);
        put(out[i], bilinearMixPacked(read.packedIn(top, x0), read.packedIn(top, x1), read.packedIn(bottom, x0),
                                      read.packedIn(bottom, x1), fx, fy));
    }
}

template <int32_t Format, bool Bilinear, bool Clamped>
void sampleRow(const BitmapFillData& data, int64_t x, int64_t y, int32_t n, LanePixel* out)
{
    SBitmapCore& bitmap = *data.sampled;
    const PixelReader<Format> read{bitmap.pixels(), bitmap.rowBytes(), bitmap.colorTable() + 1};
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    const int32_t a = data.inverse.a;
    const int32_t b = data.inverse.b;
    if constexpr (Bilinear) {
        // High quality shrinking averages the whole footprint of each device pixel.
        const int64_t footprintW = std::max(std::abs(int64_t(a)), std::abs(int64_t(data.inverse.c)));
        const int64_t footprintH = std::max(std::abs(int64_t(b)), std::abs(int64_t(data.inverse.d)));
        if ((data.sampleMode & BitmapFillData::highQualityBit) && (footprintW > 0x10000 || footprintH > 0x10000)) {
            for (int32_t i = 0; i < n; ++i, x += a, y += b)
                out[i] = boxFilterSample<Format, Clamped>(read, w, h, x, y, footprintW, footprintH, data.translucent);
            return;
        }
    }
    // A repeating fill whose steps are shorter than the bitmap keeps its position inside one tile,
    // so that no pixel needs a division to wrap.
    const int64_t tileW = int64_t(w) << 16;
    const int64_t tileH = int64_t(h) << 16;
    const bool tiled = !Clamped && std::abs(int64_t(a)) < tileW && std::abs(int64_t(b)) < tileH;
    if (tiled) {
        x = floorMod(x, tileW);
        y = floorMod(y, tileH);
    }
    auto step = [=](int64_t& v, int32_t d, int64_t tile) {
        v += d;
        if (tiled)
            v = v >= tile ? v - tile : v < 0 ? v + tile : v;
    };
    auto columns = [w](int64_t px, int32_t& x0, int32_t& x1) {
        if constexpr (Clamped) {
            // The edge-safe fetch: neighbours outside the bitmap repeat its edge pixels.
            x0 = int32_t(std::clamp<int64_t>(px, 0, w - 1));
            x1 = int32_t(std::clamp<int64_t>(px + 1, 0, w - 1));
        } else {
            x0 = wrap(px, w);
            x1 = x0 + 1 == w ? 0 : x0 + 1;
        }
    };
    if constexpr (Bilinear && Format != SBitmapCore::Rgb555) {
        // Without rotation a row of device pixels stays on one pair of bitmap rows.
        if (b == 0) {
            unrotatedBilinearRow<Format, Clamped>(data, x, y, n, out, 0);
            return;
        }
    }
    for (int32_t i = 0; i < n; ++i, step(x, a, tileW), step(y, b, tileH)) {
        int64_t px = x >> 16;
        int64_t py = y >> 16;
        if constexpr (!Bilinear) {
            if constexpr (Clamped)
                out[i] = read(int32_t(std::clamp<int64_t>(px, 0, w - 1)), int32_t(std::clamp<int64_t>(py, 0, h - 1)));
            else
                out[i] = read(wrap(px, w), wrap(py, h));
        } else {
            int32_t x0, x1, y0, y1;
            columns(px, x0, x1);
            if constexpr (Clamped) {
                y0 = int32_t(std::clamp<int64_t>(py, 0, h - 1));
                y1 = int32_t(std::clamp<int64_t>(py + 1, 0, h - 1));
            } else {
                y0 = wrap(py, h);
                y1 = y0 + 1 == h ? 0 : y0 + 1;
            }
            const uint32_t fx = uint32_t((x >> 8) & 0xff);
            const uint32_t fy = uint32_t((y >> 8) & 0xff);
            if constexpr (Format == SBitmapCore::Rgb555)
                out[i] = bilinearMix(read(x0, y0), read(x1, y0), read(x0, y1), read(x1, y1), fx, fy);
            else
                out[i] = bilinearMixPacked(read.packed(x0, y0), read.packed(x1, y0), read.packed(x0, y1), read.packed(x1, y1), fx, fy);
        }
    }
}

// One smoothed pixel of an unrotated 32-bit bitmap, the same integers as sampleRow: partly covered
// pixels ask for their colours one at a time, and the row set-up would cost more than the mix. False
// when the mapping needs sampleRow.
bool sampleOneSmoothPixel(const BitmapFillData& data, int64_t x, int64_t y, LanePixel& out)
{
    SBitmapCore& bitmap = *data.sampled;
    if (bitmap.format() != SBitmapCore::Premultiplied32 || !(data.sampleMode & BitmapFillData::bilinearBit) ||
        data.inverse.b != 0)
        return false;
    if ((data.sampleMode & BitmapFillData::highQualityBit) &&
        (std::max(std::abs(int64_t(data.inverse.a)), std::abs(int64_t(data.inverse.c))) > 0x10000 || std::abs(int64_t(data.inverse.d)) > 0x10000))
        return false;
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    int32_t x0, x1, y0, y1;
    if (data.clamped()) {
        x0 = int32_t(std::clamp<int64_t>(x >> 16, 0, w - 1));
        x1 = int32_t(std::clamp<int64_t>((x >> 16) + 1, 0, w - 1));
        y0 = int32_t(std::clamp<int64_t>(y >> 16, 0, h - 1));
        y1 = int32_t(std::clamp<int64_t>((y >> 16) + 1, 0, h - 1));
    } else {
        // Wrapping the whole position into its tile first leaves the same column, row and fractions.
        x0 = wrap(x >> 16, w);
        x1 = x0 + 1 == w ? 0 : x0 + 1;
        y0 = wrap(y >> 16, h);
        y1 = y0 + 1 == h ? 0 : y0 + 1;
    }
    const PixelReader<SBitmapCore::Premultiplied32> read{bitmap.pixels(), bitmap.rowBytes(), nullptr};
    const uint8_t* top = read.rowAt(y0);
    const uint8_t* bottom = read.rowAt(y1);
    out = bilinearMixPacked(read.packedIn(top, x0), read.packedIn(top, x1), read.packedIn(bottom, x0), read.packedIn(bottom, x1),
                            uint32_t((x >> 8) & 0xff), uint32_t((y >> 8) & 0xff));
    return true;
}

template <int32_t Format>
void sampleRowOfFormat(const BitmapFillData& data, int64_t x, int64_t y, int32_t n, LanePixel* out)
{
    bool bilinearSampling = (data.sampleMode & BitmapFillData::bilinearBit) != 0;
    if (bilinearSampling)
        data.clamped() ? sampleRow<Format, true, true>(data, x, y, n, out) : sampleRow<Format, true, false>(data, x, y, n, out);
    else
        data.clamped() ? sampleRow<Format, false, true>(data, x, y, n, out) : sampleRow<Format, false, false>(data, x, y, n, out);
}

void bitmapSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    sampleBitmapRow(*static_cast<const BitmapFillData*>(fill.data), x0, x1, rasterContextOf(fill).pixelRow, buffer);
}

void bitmapSpanBlend(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    SpanBuffer samples;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        sampleBitmapRow(*static_cast<const BitmapFillData*>(fill.data), x, end, rasterContextOf(fill).pixelRow, samples);
        blendSpan(samples, buffer + (x - x0), end - x, fill.blend, false);
    }
}

// The smoothed row straight into a 32-bit target, skipping the working pixels: an unrotated 32-bit
// bitmap without a colour transform or box filtering. False when the fill needs the general path.
bool bilinearDirect32(const BitmapFillData& data, RasterContext& context, int32_t x0, int32_t x1, bool opaque)
{
    if ((context.format != FormatOpaque32 && context.format != FormatAlpha32) || data.sampled->format() != SBitmapCore::Premultiplied32 ||
        (data.sampleMode & (BitmapFillData::bilinearBit | BitmapFillData::highQualityBit)) != BitmapFillData::bilinearBit ||
        data.transformTable || data.inverse.b != 0)
        return false;
    int64_t x, y;
    rowStart(data, x0, context.pixelRow, x, y);
    uint32_t* out = reinterpret_cast<uint32_t*>(context.destRow) + x0;
    const uint32_t alphaBits = opaque ? 0xff000000u : 0;
    if (data.clamped())
        unrotatedBilinearRow<SBitmapCore::Premultiplied32, true>(data, x, y, x1 - x0, out, alphaBits);
    else
        unrotatedBilinearRow<SBitmapCore::Premultiplied32, false>(data, x, y, x1 - x0, out, alphaBits);
    return true;
}

void bitmapDirect(RColor& fill, int32_t x0, int32_t x1, bool opaque)
{
    if (bilinearDirect32(*static_cast<const BitmapFillData*>(fill.data), rasterContextOf(fill), x0, x1, opaque))
        return;
    SpanBuffer samples;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        sampleBitmapRow(*static_cast<const BitmapFillData*>(fill.data), x, end, rasterContextOf(fill).pixelRow, samples);
        rasterContextOf(fill).writeSpan(rasterContextOf(fill), x, end, samples, opaque ? 1 : 0);
    }
}

void bitmapPixel(RColor& fill, int32_t x)
{
    sampleBitmapRow(*static_cast<const BitmapFillData*>(fill.data), x, x + 1, rasterContextOf(fill).pixelRow, &fill.colour);
}

double length(int64_t p, int64_t q)
{
    return std::sqrt(double(p) * double(p) + double(q) * double(q));
}

} // namespace

BitmapFillData::BitmapFillData() = default;
BitmapFillData::~BitmapFillData() = default;

void setBitmapFill(RColor& fill, const display::ColorTransform* transform, SBitmapCore* bitmap,
                   const display::MATRIX& matrix, bool clamped, bool smooth)
{
    fill.colour = {};
    fill.blend = 1;
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) {
        setKind(fill, RColor::kindSolid);
        return;
    }
    setKind(fill, RColor::kindBitmap);
    auto& data = *static_cast<BitmapFillData*>(fill.data);
    data.matrix = matrix;
    data.bitmap = bitmap;
    data.fillType = uint8_t(BitmapFillData::typeBase | (clamped ? BitmapFillData::clampedBit : 0) |
                            (smooth ? 0 : BitmapFillData::notSmoothedBit));
    data.transform = transform ? *transform : display::ColorTransform{};
    const display::ColorTransform& t = data.transform;
    bool fadesAlpha = t.flags != 0 && (t.multiplier[display::ColorTransform::Alpha] < 256 ||
                                       t.offset[display::ColorTransform::Alpha] < 0);
    fill.blend = (bitmap->hasAlpha() || fadesAlpha) ? 1 : 0;
}

bool prepareBitmapFill(RColor& fill, RasterContext& context)
{
    auto& data = *static_cast<BitmapFillData*>(fill.data);
    SBitmapCore* bitmap = data.bitmap;
    // Purged pixels come back here: the bitmap decodes again from its source.
    if (bitmap)
        bitmap->ensureDecoded();
    if (!bitmap || !bitmap->hasPixels() || bitmap->format() < SBitmapCore::Indexed8 ||
        bitmap->format() > SBitmapCore::Premultiplied32)
        return false;
    display::MATRIX& inv = data.inverse;
    data.sampled = bitmap;
    data.mipLevel = 0;
    double s = std::sqrt(std::min({double(inv.a) * inv.a + double(inv.b) * inv.b, double(inv.c) * inv.c + double(inv.d) * inv.d,
                                   double(inv.a) * inv.a + double(inv.c) * inv.c, double(inv.b) * inv.b + double(inv.d) * inv.d}));
    if (s > 0x1ffff) {
        while (SBitmapCore* half = data.sampled->halfSizeLevel()) {
            data.sampled = half;
            inv.a /= 2;
            inv.b /= 2;
            inv.c /= 2;
            inv.d /= 2;
            inv.tx /= 2;
            inv.ty /= 2;
            ++data.mipLevel;
            if (s < 0x40000)
                break;
            s /= 2;
        }
    }
    data.sampled->lockBits(false);
    data.sampled->pin();
    data.transformTable = makeTransformTable(context.contentVersion, data.transform, fill.blend != 0);
    data.translucent = fill.blend != 0;
    data.sampleMode = 0;
    data.offsetX = data.offsetY = 0;
    bool version8 = context.contentVersion >= 8;
    if (version8) {
        data.sampleMode = uint8_t(BitmapFillData::pixelCentreBit | (context.quality & 4));
        data.offsetX = std::min({inv.a, inv.c, 0});
        data.offsetY = std::min({inv.b, inv.d, 0});
    }
    bool unitTranslation = inv.a >= 0xfff1 && inv.a <= 0x10010 && inv.b == 0 && inv.c == 0;
    bool fraction = version8 && ((inv.tx & 0xffff) != 0 || (inv.ty & 0xffff) != 0);
    bool smooth = !(data.fillType & BitmapFillData::notSmoothedBit);
    if ((context.quality & 1) && smooth && (!unitTranslation || fraction)) {
        data.sampleMode |= BitmapFillData::bilinearBit;
        if (version8) {
            data.offsetX -= roundToInt((65536.0 - length(inv.a, inv.c)) * 0.5);
            data.offsetY -= roundToInt((65536.0 - length(inv.b, inv.d)) * 0.5);
        }
    } else if (version8) {
        data.offsetX += roundToInt(length(inv.a, inv.c) * 0.5);
        data.offsetY += roundToInt(length(inv.b, inv.d) * 0.5);
    }
    fill.directProc = bitmapDirect;
    fill.spanProc = fill.blend != 0 ? bitmapSpanBlend : bitmapSpan;
    fill.pixelProc = bitmapPixel;
    return true;
}

void releaseBitmapFill(RColor& fill)
{
    auto& data = *static_cast<BitmapFillData*>(fill.data);
    if (data.sampled) {
        data.sampled->unlockBits();
        data.sampled->unpin();
    }
    data.sampled = nullptr;
    data.transformTable.reset();
}

void sampleBitmapRow(const BitmapFillData& data, int32_t x0, int32_t x1, int32_t y, LanePixel* out)
{
    int64_t x, v;
    rowStart(data, x0, y, x, v);
    if (x1 - x0 == 1 && sampleOneSmoothPixel(data, x, v, *out)) {
        if (data.transformTable)
            applyTransformTable(*data.transformTable, out, 1);
        return;
    }
    switch (data.sampled->format()) {
    case SBitmapCore::Indexed8:
        sampleRowOfFormat<SBitmapCore::Indexed8>(data, x, v, x1 - x0, out);
        break;
    case SBitmapCore::Rgb555:
        sampleRowOfFormat<SBitmapCore::Rgb555>(data, x, v, x1 - x0, out);
        break;
    case SBitmapCore::Premultiplied32:
        sampleRowOfFormat<SBitmapCore::Premultiplied32>(data, x, v, x1 - x0, out);
        break;
    default:
        std::fill(out, out + (x1 - x0), LanePixel{});
        break;
    }
    if (data.transformTable)
        applyTransformTable(*data.transformTable, out, x1 - x0);
}

} // namespace render
