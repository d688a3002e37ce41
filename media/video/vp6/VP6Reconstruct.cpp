#include "media/video/vp6/VP6Decoder.h"
#include "media/video/vp6/VP6Tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace media::vp6 {

namespace {

constexpr int32_t C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

inline int32_t mul(int32_t a, int32_t c)
{
    return int32_t(uint32_t(a) * uint32_t(c)) >> 16;
}

// One line of eight values x[0], x[step], ... handed to out(index, value). With kLowHalf the
// inputs 4..7 are known to be zero and their products, all zero, are left out.
template <bool kLowHalf, int kStep, typename Input, typename Out>
inline void transformLine(const Input* x, Out out)
{
    const int32_t x0 = x[0], x1 = x[kStep], x2 = x[2 * kStep], x3 = x[3 * kStep];
    const int32_t x4 = kLowHalf ? 0 : x[4 * kStep], x5 = kLowHalf ? 0 : x[5 * kStep];
    const int32_t x6 = kLowHalf ? 0 : x[6 * kStep], x7 = kLowHalf ? 0 : x[7 * kStep];
    const int32_t A = kLowHalf ? mul(x1, C1) : mul(x1, C1) + mul(x7, C7);
    const int32_t B = kLowHalf ? mul(x1, C7) : mul(x1, C7) - mul(x7, C1);
    const int32_t C = kLowHalf ? mul(x3, C3) : mul(x3, C3) + mul(x5, C5);
    const int32_t D = kLowHalf ? -mul(x3, C5) : mul(x5, C3) - mul(x3, C5);
    const int32_t a1 = mul(A - C, C4);
    const int32_t b1 = mul(B - D, C4);
    const int32_t c1 = A + C;
    const int32_t d1 = B + D;
    const int32_t E = mul(x0 + x4, C4);
    const int32_t F = kLowHalf ? E : mul(x0 - x4, C4);
    const int32_t G = kLowHalf ? mul(x2, C2) : mul(x2, C2) + mul(x6, C6);
    const int32_t H = kLowHalf ? mul(x2, C6) : mul(x2, C6) - mul(x6, C2);
    const int32_t P = E + G, Q = E - G, R = F + a1, S = F - a1, T = b1 + H, U = b1 - H;
    out(0, P + c1);
    out(1, R + T);
    out(2, R - T);
    out(3, Q + d1);
    out(4, Q - d1);
    out(5, S + U);
    out(6, S - U);
    out(7, P - c1);
}

// Zeroes kBytes (a multiple of 16) as straight stores: compilers would otherwise turn these
// short clears into string stores, whose start costs more than the stores.
template <size_t kBytes>
inline void clearBytes(void* memory)
{
#if defined(__SSE2__)
    uint8_t* at = static_cast<uint8_t*>(memory);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 16
    for (size_t i = 0; i < kBytes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), zero);
#else
    std::memset(memory, 0, kBytes);
#endif
}

inline uint8_t clampPixel(int32_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

#if defined(__SSE2__)

namespace {

// M(x, c) of eight 16-bit lanes: the high half of the product, with c above 32767 taken as
// c - 65536 and x added back.
template <int32_t kC>
inline __m128i mulHigh(__m128i x)
{
    if constexpr (kC < 32768)
        return _mm_mulhi_epi16(x, _mm_set1_epi16(int16_t(kC)));
    else
        return _mm_add_epi16(_mm_mulhi_epi16(x, _mm_set1_epi16(int16_t(kC - 65536))), x);
}

// The column pass over all eight columns at once, when every row result lies within +-4095: then
// no sum of the transform leaves 16 bits (the largest, an output, stays below 6.4 x 4095 + 11),
// so 16-bit lanes give the 32-bit arithmetic's results. False, with nothing written, otherwise.
bool columnsInSixteenBits(const int16_t* rows, int16_t* residual)
{
    __m128i x[8];
    __m128i largest = _mm_set1_epi16(-32768), smallest = _mm_set1_epi16(32767);
    for (int i = 0; i < 8; ++i) {
        x[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(rows + 8 * i));
        largest = _mm_max_epi16(largest, x[i]);
        smallest = _mm_min_epi16(smallest, x[i]);
    }
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(largest, _mm_set1_epi16(4095)),
                                         _mm_cmplt_epi16(smallest, _mm_set1_epi16(-4095)));
    if (_mm_movemask_epi8(outside))
        return false;
    const __m128i A = _mm_add_epi16(mulHigh<C1>(x[1]), mulHigh<C7>(x[7]));
    const __m128i B = _mm_sub_epi16(mulHigh<C7>(x[1]), mulHigh<C1>(x[7]));
    const __m128i C = _mm_add_epi16(mulHigh<C3>(x[3]), mulHigh<C5>(x[5]));
    const __m128i D = _mm_sub_epi16(mulHigh<C3>(x[5]), mulHigh<C5>(x[3]));
    const __m128i a1 = mulHigh<C4>(_mm_sub_epi16(A, C));
    const __m128i b1 = mulHigh<C4>(_mm_sub_epi16(B, D));
    const __m128i c1 = _mm_add_epi16(A, C);
    const __m128i d1 = _mm_add_epi16(B, D);
    const __m128i E = mulHigh<C4>(_mm_add_epi16(x[0], x[4]));
    const __m128i F = mulHigh<C4>(_mm_sub_epi16(x[0], x[4]));
    const __m128i G = _mm_add_epi16(mulHigh<C2>(x[2]), mulHigh<C6>(x[6]));
    const __m128i H = _mm_sub_epi16(mulHigh<C6>(x[2]), mulHigh<C2>(x[6]));
    const __m128i P = _mm_add_epi16(E, G), Q = _mm_sub_epi16(E, G), R = _mm_add_epi16(F, a1), S = _mm_sub_epi16(F, a1);
    const __m128i T = _mm_add_epi16(b1, H), U = _mm_sub_epi16(b1, H);
    const __m128i y[8] = {_mm_add_epi16(P, c1), _mm_add_epi16(R, T), _mm_sub_epi16(R, T), _mm_add_epi16(Q, d1),
                          _mm_sub_epi16(Q, d1), _mm_add_epi16(S, U), _mm_sub_epi16(S, U), _mm_sub_epi16(P, c1)};
    const __m128i round = _mm_set1_epi16(8);
    for (int i = 0; i < 8; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + 8 * i), _mm_srai_epi16(_mm_add_epi16(y[i], round), 4));
    return true;
}

} // namespace

#endif

void VP6Decoder::inverseTransform(int16_t* coefficients, const int16_t* factors, int32_t selector, int16_t* residual)
{
    if (selector <= 1) {
        const int16_t value = int16_t((int32_t(coefficients[0]) * factors[0] + 15) >> 5);
        for (int i = 0; i < 64; ++i)
            residual[i] = value;
        clearBytes<64 * sizeof(int16_t)>(coefficients);
        return;
    }
    const int32_t used = selector <= 3 ? 3 : selector <= 10 ? 10 : 64;
    alignas(16) int32_t input[64];
    clearBytes<sizeof input>(input);
    for (int k = 0; k < used; ++k)
        if (coefficients[k])
            input[kZigzag[k]] = int32_t(coefficients[k]) * factors[k];
    clearBytes<64 * sizeof(int16_t)>(coefficients);
    // Rows first, results kept as 16-bit values; the column pass then leaves out the rows that
    // stayed zero when they are all in the lower half.
    alignas(16) int16_t rows[64];
    uint32_t nonZeroRows = 0;
    for (int r = 0; r < 8; ++r) {
        const int32_t* x = input + 8 * r;
        int16_t* y = rows + 8 * r;
        const bool lowHalf = !(x[4] | x[5] | x[6] | x[7]);
        if (lowHalf && !(x[0] | x[1] | x[2] | x[3])) {
            clearBytes<8 * sizeof(int16_t)>(y);
            continue;
        }
        nonZeroRows |= 1u << r;
        const auto store = [y](int i, int32_t v) { y[i] = int16_t(v); };
        if (lowHalf)
            transformLine<true, 1>(x, store);
        else
            transformLine<false, 1>(x, store);
    }
    if (!nonZeroRows) {
        clearBytes<64 * sizeof(int16_t)>(residual);
        return;
    }
    if (nonZeroRows == 1) {
        // Only the first row: each column is M(x0, C4) throughout.
        for (int c = 0; c < 8; ++c) {
            const int16_t value = int16_t((mul(rows[c], C4) + 8) >> 4);
            for (int i = 0; i < 8; ++i)
                residual[8 * i + c] = value;
        }
        return;
    }
#if defined(__SSE2__)
    if (columnsInSixteenBits(rows, residual))
        return;
#endif
    const bool lowHalf = !(nonZeroRows & 0xF0);
    for (int c = 0; c < 8; ++c) {
        int16_t* column = residual + c;
        const auto store = [column](int i, int32_t v) { column[8 * i] = int16_t((v + 8) >> 4); };
        if (lowHalf)
            transformLine<true, 8>(rows + c, store);
        else
            transformLine<false, 8>(rows + c, store);
    }
}

int32_t VP6Decoder::blockVariance(const uint8_t* source, int32_t stride)
{
    uint32_t sum = 0, squares = 0;
    for (int r = 0; r < 8; r += 2)
        for (int c = 0; c < 8; c += 2) {
            const uint32_t p = source[ptrdiff_t(r) * stride + c];
            sum += p;
            squares += p * p;
        }
    return int32_t((16 * squares - sum * sum) >> 8);
}

int32_t VP6Decoder::edgeAdjustment(int32_t v, int32_t t)
{
    const int32_t magnitude = std::abs(v);
    if (magnitude >= 2 * t)
        return 0;
    const int32_t f = t - std::abs(magnitude - t);
    return v < 0 ? -f : f;
}

namespace {

// The edge adjustment of every filter input (-127..128, at index input + 127) for each threshold
// the quantisers use (at most 14).
constexpr int32_t kLargestEdgeThreshold = 14;
struct EdgeAdjustments
{
    int8_t byThreshold[kLargestEdgeThreshold + 1][256];
};
constexpr EdgeAdjustments kEdgeAdjustments = [] {
    EdgeAdjustments table {};
    for (int32_t t = 0; t <= kLargestEdgeThreshold; ++t)
        for (int32_t v = -127; v <= 128; ++v) {
            const int32_t magnitude = v < 0 ? -v : v;
            const int32_t away = magnitude - t < 0 ? t - magnitude : magnitude - t;
            const int32_t f = magnitude >= 2 * t ? 0 : t - away;
            table.byThreshold[t][v + 127] = int8_t(v < 0 ? -f : f);
        }
    return table;
}();

} // namespace

void VP6Decoder::filterReferenceEdge(int32_t threshold, uint8_t* first, int32_t along, int32_t across)
{
    if (threshold < 0 || threshold > kLargestEdgeThreshold) {
        for (int i = 0; i < 12; ++i) {
            uint8_t* p = first + ptrdiff_t(i) * along;
            const int32_t m2 = p[-2 * across], m1 = p[-across], p0 = p[0], p1 = p[across];
            const int32_t f = edgeAdjustment((m2 + 3 * (p0 - m1) - p1 + 4) >> 3, threshold);
            p[-across] = clampPixel(m1 + f);
            p[0] = clampPixel(p0 - f);
        }
        return;
    }
    const int8_t* adjust = kEdgeAdjustments.byThreshold[threshold] + 127;
    for (int i = 0; i < 12; ++i) {
        uint8_t* p = first + ptrdiff_t(i) * along;
        const int32_t m2 = p[-2 * across], m1 = p[-across], p0 = p[0], p1 = p[across];
        const int32_t f = adjust[(m2 + 3 * (p0 - m1) - p1 + 4) >> 3];
        p[-across] = clampPixel(m1 + f);
        p[0] = clampPixel(p0 - f);
    }
}

namespace {

void copyBlock(uint8_t* out, const uint8_t* source, int32_t stride)
{
    for (int r = 0; r < 8; ++r)
        std::memcpy(out + 8 * r, source + ptrdiff_t(r) * stride, 8);
}

#if defined(__SSE2__)

// Eight pixels of a row, as 16-bit lanes.
inline __m128i widen(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Two taps of a filter as the 16-bit pairs the multiply-add takes.
inline __m128i tapPair(int32_t first, int32_t second)
{
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(first)) | uint32_t(second) << 16));
}

// (Σ taps x inputs + 64) >> 7 for eight lanes, clamped to 0..255 by the two saturating packs,
// in the low eight bytes. c and d may be null vectors with a zero tap pair.
inline __m128i filterLanes(__m128i a, __m128i b, __m128i c, __m128i d, __m128i ab, __m128i cd)
{
    const __m128i round = _mm_set1_epi32(64);
    __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), ab), _mm_madd_epi16(_mm_unpacklo_epi16(c, d), cd));
    __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), ab), _mm_madd_epi16(_mm_unpackhi_epi16(c, d), cd));
    low = _mm_srai_epi32(_mm_add_epi32(low, round), 7);
    high = _mm_srai_epi32(_mm_add_epi32(high, round), 7);
    return _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
}

inline void store8(uint8_t* out, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
}

void bilinear(uint8_t* out, const uint8_t* source, int32_t stride, int32_t fx, int32_t fy)
{
    const __m128i h = tapPair(128 - 16 * fx, 16 * fx), v = tapPair(128 - 16 * fy, 16 * fy), none = _mm_setzero_si128();
    if (!fy || !fx) {
        const ptrdiff_t step = fx ? 1 : stride;
        for (int r = 0; r < 8; ++r) {
            const uint8_t* s = source + ptrdiff_t(r) * stride;
            store8(out + 8 * r, filterLanes(widen(s), widen(s + step), none, none, fx ? h : v, none));
        }
        return;
    }
    alignas(16) uint8_t mid[9 * 8];
    for (int r = 0; r < 9; ++r) {
        const uint8_t* s = source + ptrdiff_t(r) * stride;
        store8(mid + 8 * r, filterLanes(widen(s), widen(s + 1), none, none, h, none));
    }
    for (int r = 0; r < 8; ++r)
        store8(out + 8 * r, filterLanes(widen(mid + 8 * r), widen(mid + 8 * r + 8), none, none, v, none));
}

void fourTapFilter(uint8_t* out, const uint8_t* source, int32_t stride, const int16_t (*set)[4], int32_t fx, int32_t fy)
{
    if (!fy || !fx) {
        const int16_t* f = set[fx ? fx : fy];
        const __m128i ab = tapPair(f[0], f[1]), cd = tapPair(f[2], f[3]);
        const ptrdiff_t step = fx ? 1 : stride;
        for (int r = 0; r < 8; ++r) {
            const uint8_t* s = source + ptrdiff_t(r) * stride;
            store8(out + 8 * r, filterLanes(widen(s - step), widen(s), widen(s + step), widen(s + 2 * step), ab, cd));
        }
        return;
    }
    const int16_t* h = set[fx];
    const int16_t* v = set[fy];
    const __m128i hab = tapPair(h[0], h[1]), hcd = tapPair(h[2], h[3]), vab = tapPair(v[0], v[1]), vcd = tapPair(v[2], v[3]);
    alignas(16) uint8_t mid[11 * 8];
    for (int r = 0; r < 11; ++r) {
        const uint8_t* s = source + ptrdiff_t(r - 1) * stride;
        store8(mid + 8 * r, filterLanes(widen(s - 1), widen(s), widen(s + 1), widen(s + 2), hab, hcd));
    }
    for (int r = 0; r < 8; ++r) {
        const uint8_t* m = mid + 8 * (r + 1);
        store8(out + 8 * r, filterLanes(widen(m - 8), widen(m), widen(m + 8), widen(m + 16), vab, vcd));
    }
}

#else

void bilinear(uint8_t* out, const uint8_t* source, int32_t stride, int32_t fx, int32_t fy)
{
    const int32_t h0 = 128 - 16 * fx, h1 = 16 * fx, v0 = 128 - 16 * fy, v1 = 16 * fy;
    if (!fy) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const uint8_t* s = source + ptrdiff_t(r) * stride + c;
                out[8 * r + c] = uint8_t((h0 * s[0] + h1 * s[1] + 64) >> 7);
            }
        return;
    }
    if (!fx) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const uint8_t* s = source + ptrdiff_t(r) * stride + c;
                out[8 * r + c] = uint8_t((v0 * s[0] + v1 * s[stride] + 64) >> 7);
            }
        return;
    }
    int32_t mid[9 * 8];
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint8_t* s = source + ptrdiff_t(r) * stride + c;
            mid[8 * r + c] = (h0 * s[0] + h1 * s[1] + 64) >> 7;
        }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[8 * r + c] = uint8_t((v0 * mid[8 * r + c] + v1 * mid[8 * (r + 1) + c] + 64) >> 7);
}

inline int32_t fourTap(const int16_t* f, int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t v = (f[0] * a + f[1] * b + f[2] * c + f[3] * d + 64) >> 7;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

void fourTapFilter(uint8_t* out, const uint8_t* source, int32_t stride, const int16_t (*set)[4], int32_t fx, int32_t fy)
{
    if (!fy || !fx) {
        const int16_t* f = set[fx ? fx : fy];
        const ptrdiff_t step = fx ? 1 : stride;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const uint8_t* s = source + ptrdiff_t(r) * stride + c;
                out[8 * r + c] = uint8_t(fourTap(f, s[-step], s[0], s[step], s[2 * step]));
            }
        return;
    }
    int32_t mid[11 * 8];
    const int16_t* h = set[fx];
    const int16_t* v = set[fy];
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint8_t* s = source + ptrdiff_t(r - 1) * stride + c;
            mid[8 * r + c] = fourTap(h, s[-1], s[0], s[1], s[2]);
        }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int32_t* m = mid + 8 * (r + 1) + c;
            out[8 * r + c] = uint8_t(fourTap(v, m[-8], m[0], m[8], m[16]));
        }
}

#endif

} // namespace

void VP6Decoder::predictBlock(int32_t b, int32_t x, int32_t y)
{
    VP6Block& block = blocks[b];
    const VP6FrameBuffer& reference = kReferenceOfMode[block.mode] == 2 ? *golden_ : *previous_;
    const bool luma = b < 4;
    const int32_t stride = luma ? reference.yStride : reference.uvStride;
    const uint8_t* plane = luma ? reference.y : b == 4 ? reference.u : reference.v;
    const int32_t width = luma ? reference.yWidth : reference.uvWidth;
    const int32_t height = luma ? reference.yHeight : reference.uvHeight;
    const int32_t border = luma ? reference.border : reference.border / 2;
    const int32_t vx = block.vectorX, vy = block.vectorY;
    int32_t ix, iy, ox, oy, fx, fy;
    vectorParts(vx, luma, ix, ox, fx);
    vectorParts(vy, luma, iy, oy, fy);
    const int32_t sx = x + ix, sy = y + iy;
    const bool filtered = filterHeader && referenceFilter;
    // A vector may reach further left or right than the border: such areas read the edge pixels,
    // as if the border went on.
    const bool inside = sx - 2 >= -border && sx + 10 <= width + border && sy - 2 >= -border && sy + 10 <= height + border;
    const uint8_t* source;
    int32_t sourceStride;
    if (filtered || !inside) {
        uint8_t* scratch = block.scratch;
        for (int r = 0; r < 12; ++r) {
            const int32_t row = inside ? sy - 2 + r : std::clamp(sy - 2 + r, 0, height - 1);
            const uint8_t* line = plane + ptrdiff_t(row) * stride;
            if (inside) {
                std::memcpy(scratch + 16 * r, line + sx - 2, 12);
            } else {
                for (int c = 0; c < 12; ++c)
                    scratch[16 * r + c] = line[std::clamp(sx - 2 + c, 0, width - 1)];
            }
        }
        if (filtered) {
            const int32_t threshold = kEdgeThreshold[quantiser];
            if (ix & 7)
                filterReferenceEdge(threshold, scratch + 2 + ((-ix) & 7), 16, 1);
            if (iy & 7)
                filterReferenceEdge(threshold, scratch + 16 * (2 + ((-iy) & 7)), 1, 16);
        }
        source = scratch + 2 * 16 + 2;
        sourceStride = 16;
    } else {
        source = plane + ptrdiff_t(sy) * stride + sx;
        sourceStride = stride;
    }
    uint8_t* out = block.prediction;
    if (!fx && !fy) {
        copyBlock(out, source, sourceStride);
        return;
    }
    bool fourTapChosen = false;
    if (luma && filterHeader) {
        if (filterMode == 1) {
            fourTapChosen = true;
        } else if (filterMode == 2) {
            const int32_t limit = 2 << maxVectorCode;
            if (maxVectorCode && (std::abs(vx) > limit || std::abs(vy) > limit))
                fourTapChosen = false;
            else
                fourTapChosen = !varianceThreshold || uint32_t(blockVariance(source, sourceStride)) >= varianceThreshold;
        }
    }
    const uint8_t* origin = source + ox + ptrdiff_t(oy) * sourceStride;
    if (fourTapChosen)
        fourTapFilter(out, origin, sourceStride, kFourTapFilters[filterSelection], fx, fy);
    else
        bilinear(out, origin, sourceStride, fx, fy);
}

void VP6Decoder::findVectorCandidates(int32_t row, int32_t column, int32_t reference, int16_t nearest[2], int16_t near[2],
                                      int32_t& nearestIndex)
{
    nearest[0] = nearest[1] = near[0] = near[1] = 0;
    nearestIndex = 12;
    int found = 0;
    for (int i = 0; i < 12; ++i) {
        const int32_t at = (row + kNeighbourOffsets[i][0]) * mbCols + column + kNeighbourOffsets[i][1];
        if (kReferenceOfMode[modes_[at]] != reference)
            continue;
        const int16_t* v = vectors_ + 2 * at;
        if (!v[0] && !v[1])
            continue;
        if (!found) {
            nearest[0] = v[0];
            nearest[1] = v[1];
            nearestIndex = i;
            found = 1;
        } else if (v[0] != nearest[0] || v[1] != nearest[1]) {
            near[0] = v[0];
            near[1] = v[1];
            found = 2;
            break;
        }
    }
    if (reference == 1)
        context_ = found == 2 ? 0 : found == 0 ? 1 : 2;
}

void VP6Decoder::readVector(const int16_t predictor[2], int16_t out[2])
{
    for (int c = 0; c < 2; ++c) {
        const uint8_t* p = vectorProbs[c];
        int32_t magnitude = 0;
        if (main.decodeBool(p[0])) {
            static constexpr int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
            for (int bit : kOrder)
                magnitude |= main.decodeBool(p[9 + bit]) << bit;
            if (magnitude & 0xf0)
                magnitude |= main.decodeBool(p[9 + 3]) << 3;
            else
                magnitude |= 8;
        } else {
            const uint8_t* t = p + 2;
            if (!main.decodeBool(t[0])) {
                if (!main.decodeBool(t[1]))
                    magnitude = main.decodeBool(t[2]);
                else
                    magnitude = 2 + main.decodeBool(t[3]);
            } else if (!main.decodeBool(t[4])) {
                magnitude = 4 + main.decodeBool(t[5]);
            } else {
                magnitude = 6 + main.decodeBool(t[6]);
            }
        }
        if (magnitude && main.decodeBool(p[1]))
            magnitude = -magnitude;
        out[c] = int16_t(predictor[c] + magnitude);
    }
}

int32_t VP6Decoder::parseMacroblockHeader(int32_t row, int32_t column)
{
    int16_t nearest[2], near[2];
    int32_t nearestIndex;
    findVectorCandidates(row, column, 1, nearest, near, nearestIndex);
    int32_t mode;
    if (main.decodeBool(stayProb[context_][previousType])) {
        mode = previousType;
    } else {
        const uint8_t* p = typeTreeProbs[context_][previousType];
        if (!main.decodeBool(p[0])) {
            if (!main.decodeBool(p[1]))
                mode = main.decodeBool(p[3]) ? 2 : 0;
            else
                mode = main.decodeBool(p[4]) ? 4 : 3;
        } else if (!main.decodeBool(p[2])) {
            mode = main.decodeBool(p[5]) ? 7 : 1;
        } else if (!main.decodeBool(p[6])) {
            mode = main.decodeBool(p[7]) ? 6 : 5;
        } else {
            mode = main.decodeBool(p[8]) ? 9 : 8;
        }
    }
    previousType = uint8_t(mode);
    const int32_t at = row * mbCols + column;
    modes_[at] = uint8_t(mode);
    const int16_t zero[2] = {0, 0};
    int16_t vector[2] = {0, 0};
    const int32_t x = 64 * (column - 3), y = 64 * (row - 3);
    const int32_t w = int32_t(widthPx), h = int32_t(heightPx);
    if (mode == 7) {
        int32_t types[4];
        for (int& type : types)
            type = int32_t(main.readLiteral(2));
        int32_t sum[2] = {0, 0};
        for (int b = 0; b < 4; ++b) {
            int16_t v[2] = {0, 0};
            if (types[b] == 1)
                readVector(nearestIndex < 2 ? nearest : zero, v);
            else if (types[b] == 2)
                v[0] = nearest[0], v[1] = nearest[1];
            else if (types[b] == 3)
                v[0] = near[0], v[1] = near[1];
            blocks[b].mode = 7;
            blocks[b].vectorX = v[0];
            blocks[b].vectorY = v[1];
            sum[0] += v[0];
            sum[1] += v[1];
        }
        vectors_[2 * at] = blocks[3].vectorX;
        vectors_[2 * at + 1] = blocks[3].vectorY;
        for (int b = 0; b < 4; ++b)
            if (!vectorAccepted(x + 32 * (b & 1), y + 32 * (b >> 1), blocks[b].vectorX, blocks[b].vectorY, 32, w, h))
                return 0;
        for (int c = 0; c < 2; ++c)
            vector[c] = averageOfFour(sum[c]);
        for (int b = 4; b < 6; ++b) {
            blocks[b].mode = 7;
            blocks[b].vectorX = vector[0];
            blocks[b].vectorY = vector[1];
        }
        return 1;
    }
    switch (mode) {
    case 2: readVector(nearestIndex < 2 ? nearest : zero, vector); break;
    case 3: vector[0] = nearest[0], vector[1] = nearest[1]; break;
    case 4: vector[0] = near[0], vector[1] = near[1]; break;
    case 6:
    case 8:
    case 9: {
        int16_t goldenNearest[2], goldenNear[2];
        int32_t goldenIndex;
        findVectorCandidates(row, column, 2, goldenNearest, goldenNear, goldenIndex);
        if (mode == 6)
            readVector(goldenIndex < 2 ? goldenNearest : zero, vector);
        else if (mode == 8)
            vector[0] = goldenNearest[0], vector[1] = goldenNearest[1];
        else
            vector[0] = goldenNear[0], vector[1] = goldenNear[1];
        break;
    }
    default: break;
    }
    vectors_[2 * at] = vector[0];
    vectors_[2 * at + 1] = vector[1];
    for (VP6Block& block : blocks) {
        block.mode = uint8_t(mode);
        block.vectorX = vector[0];
        block.vectorY = vector[1];
    }
    return vectorAccepted(x, y, vector[0], vector[1], 64, w, h) ? 1 : 0;
}

int32_t VP6Decoder::dcPredictor(int32_t aboveReference, int32_t aboveDc, int32_t leftReference, int32_t leftDc,
                                int32_t reference, int32_t lastDc)
{
    if (aboveReference == reference)
        return leftReference == reference ? (aboveDc + leftDc) / 2 : aboveDc;
    return leftReference == reference ? leftDc : lastDc;
}

void VP6Decoder::predictDc(int32_t reference)
{
    static constexpr uint8_t kLeftOfBlock[6] = {0, 0, 1, 1, 2, 3};
    for (int32_t b = 0; b < 6; ++b) {
        VP6BlockContext& left = left_[kLeftOfBlock[b]];
        VP6BlockContext& above = aboveOf(b);
        int16_t* last = lastDc_[b < 4 ? 0 : b - 3];
        const int32_t predictor = dcPredictor(above.reference, above.dc, left.reference, left.dc, reference, last[reference]);
        const int16_t dc = int16_t(blocks[b].coefficients[0] + predictor);
        blocks[b].coefficients[0] = dc;
        last[reference] = dc;
        above.reference = left.reference = int16_t(reference);
        above.dc = left.dc = dc;
    }
}

namespace {

// out = the prediction (128 throughout when null) plus the residual, as a 16-bit sum clamped to
// 0..255.
void addResidual(uint8_t* out, int32_t stride, const uint8_t* prediction, int32_t predictionStride, const int16_t* residual)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), flat = _mm_set1_epi16(128);
    for (int r = 0; r < 8; ++r) {
        const __m128i base =
            prediction ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction + ptrdiff_t(r) * predictionStride)), zero)
                       : flat;
        const __m128i sum = _mm_add_epi16(base, _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * r)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + ptrdiff_t(r) * stride), _mm_packus_epi16(sum, sum));
    }
#else
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int32_t base = prediction ? prediction[ptrdiff_t(r) * predictionStride + c] : 128;
            out[ptrdiff_t(r) * stride + c] = clampPixel(int16_t(base + residual[8 * r + c]));
        }
#endif
}

} // namespace

void VP6Decoder::reconstructMacroblock(int32_t row, int32_t column)
{
    const int32_t count = lumaOnly_ ? 4 : 6;
    for (int32_t b = 0; b < count; ++b) {
        VP6Block& block = blocks[b];
        const bool luma = b < 4;
        const int32_t x = luma ? 16 * column + 8 * (b & 1) : 8 * column;
        const int32_t y = luma ? 16 * row + 8 * (b >> 1) : 8 * row;
        inverseTransform(block.coefficients, luma ? lumaFactors : chromaFactors, block.selector, block.residual);
        const int32_t stride = luma ? current_->yStride : current_->uvStride;
        uint8_t* plane = luma ? current_->y : b == 4 ? current_->u : current_->v;
        uint8_t* out = plane + ptrdiff_t(y) * stride + x;
        const int16_t* residual = block.residual;
        const int32_t mode = block.mode;
        if (mode == 1) {
            addResidual(out, stride, nullptr, 0, residual);
            continue;
        }
        const uint8_t* prediction;
        int32_t predictionStride;
        if (mode == 0 || mode == 5) {
            const VP6FrameBuffer& reference = mode == 5 ? *golden_ : *previous_;
            const uint8_t* refPlane = luma ? reference.y : b == 4 ? reference.u : reference.v;
            prediction = refPlane + ptrdiff_t(y) * stride + x;
            predictionStride = stride;
        } else {
            predictBlock(b, x, y);
            prediction = block.prediction;
            predictionStride = 8;
        }
        addResidual(out, stride, prediction, predictionStride, residual);
    }
}

void VP6Decoder::decodeMacroblocks()
{
    if (!interFrame) {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 10; ++k) {
                stayCount[c][k] = kDefaultTypeCounts[c][k][0];
                switchCount[c][k] = kDefaultTypeCounts[c][k][1];
            }
        std::memcpy(vectorProbs, kDefaultVectorProbs, sizeof vectorProbs);
        std::memset(modes_, 1, size_t(mbCols) * size_t(mbRows));
        std::memcpy(positionBand, kDefaultPositionBand, sizeof positionBand);
        buildScanOrder();
    } else {
        parseMacroblockTypeModel();
        parseVectorModel();
        previousType = 0;
    }
    parseCoefficientModel();
    if (useHuffman) {
        buildHuffmanTrees();
        acBandOfIndex = kHuffmanBandOfIndex;
    } else {
        acBandOfIndex = kBoolBandOfIndex;
    }
    const size_t entries = blockCols + 8 + 2 * (blockCols / 2 + 8);
    for (size_t i = 0; i < entries; ++i)
        aboveY_[i] = VP6BlockContext();
    for (auto& planeDc : lastDc_)
        planeDc[1] = planeDc[2] = 0;
    lastDc_[0][0] = 0;
    lastDc_[1][0] = lastDc_[2][0] = 128;
    const bool partition = separatedTokens || !filterHeader;
    const bool huffmanTokens = useHuffman;
    VP6BoolDecoder& coder = partition ? tokens : main;
    const int32_t rows = mbRows - 6, columns = mbCols - 6;
    for (int32_t row = 0; row < rows; ++row) {
        for (VP6BlockContext& entry : left_)
            entry = VP6BlockContext();
        for (int32_t column = 0; column < columns; ++column) {
            column_ = column;
            if (!interFrame) {
                for (VP6Block& block : blocks)
                    block.mode = 1;
            } else if (!parseMacroblockHeader(row + 3, column + 3)) {
                return;
            }
            if (huffmanTokens)
                decodeTokensHuffman();
            else
                decodeTokensBool(coder);
            predictDc(kReferenceOfMode[blocks[0].mode]);
            reconstructMacroblock(row, column);
        }
    }
}

} // namespace media::vp6
