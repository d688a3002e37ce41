#include "media/video/YuvFrames.h"

#include "platform/host/core/ProcessorFeatures.h"

#include "codecs/YuvCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace media {

namespace {

constexpr uint32_t kGuards = 0x40100400u;
// Adding it takes the bias of 512 off every lane (modulo 2^32).
constexpr uint32_t kUnbias = 0x7FDFF800u;

int32_t roundedShift(double value)
{
    return int32_t(std::trunc(value)) >> 8;
}

inline uint32_t packedToArgb(uint32_t s)
{
    if (s & kGuards) {
        // A lane that left 0..255 borrowed from (bit above the guard set) or carried into the lane above.
        if (s & 0x400u)
            s = (s & 0x800u) ? ((s + 0x400u) & ~0x3FFu) : ((s - 0x400u) | 0x3FFu);
        if (s & 0x100000u)
            s = (s & 0x200000u) ? ((s + 0x100000u) & ~0xFFC00u) : ((s - 0x100000u) | 0xFFC00u);
        if (s & 0x40000000u)
            s = (s & 0x80000000u) ? ((s + 0x40000000u) & ~0x3FF00000u) : ((s - 0x40000000u) | 0x3FF00000u);
    }
    return 0xFF000000u | ((s >> 6) & 0xFF0000u) | ((s >> 4) & 0xFF00u) | ((s >> 2) & 0xFFu);
}

inline uint32_t chromaSum(const YuvToRgbTable& t, uint8_t cb, uint8_t cr)
{
    return t.cr[cr] + t.cb[cb] + kUnbias;
}

inline uint32_t withAlpha(uint32_t argb, uint8_t a)
{
    if (a == 0)
        return 0;
    const uint32_t r = std::min<uint32_t>((argb >> 16) & 0xFF, a);
    const uint32_t g = std::min<uint32_t>((argb >> 8) & 0xFF, a);
    const uint32_t b = std::min<uint32_t>(argb & 0xFF, a);
    return uint32_t(a) << 24 | r << 16 | g << 8 | b;
}

uint32_t* targetRow(const PixelBufferDesc& target, int32_t row)
{
    const int32_t memoryRow = target.bottomUp ? target.height - 1 - row : row;
    return reinterpret_cast<uint32_t*>(target.pixels + int64_t(memoryRow) * target.stride);
}

// Inputs clamp to 16..hi and count from center, as the tables take them.
constexpr int32_t kLumaHigh = 235, kChromaHigh = 240, kChromaCenter = 128;

// The factor, bias and shift that give values[i] for every i in 16..hi, the largest shift first;
// nothing when no factor near the slope does.
bool fitTerm(const int32_t* values, int32_t hi, int32_t center, YuvToRgbTable::Term& term)
{
    constexpr int32_t lo = 16;
    for (int32_t shift = 15; shift >= 6; --shift) {
        const double slope = double(values[hi] - values[lo]) / double(hi - lo);
        const auto nearest = int32_t(std::lround(slope * double(1 << shift)));
        for (int32_t step = 0; step <= 128; ++step) {
            const int32_t factor = nearest + ((step & 1) ? -(step + 1) / 2 : step / 2);
            if (factor < INT16_MIN || factor > INT16_MAX)
                continue;
            int64_t lower = INT64_MIN, upper = INT64_MAX;
            for (int32_t i = lo; i <= hi; ++i) {
                const int64_t scaled = int64_t(i - center) * factor;
                lower = std::max(lower, int64_t(values[i]) * (int64_t(1) << shift) - scaled);
                upper = std::min(upper, int64_t(values[i] + 1) * (int64_t(1) << shift) - scaled - 1);
            }
            const int64_t bias = std::clamp(int64_t(1) << (shift - 1), lower, upper);
            if (lower <= upper && bias >= INT16_MIN && bias <= INT16_MAX) {
                term = {int16_t(factor), int16_t(bias), shift};
                return true;
            }
        }
    }
    return false;
}

bool fitTerms(YuvToRgbTable& t)
{
    int32_t values[YuvToRgbTable::kTerms][256];
    for (int32_t i = 0; i < 256; ++i) {
        // The tables' other lanes hold only the bias, or the vector form does not apply.
        if (((t.cr[i] >> 2) & 0x3FF) != 256 || ((t.cb[i] >> 22) & 0x3FF) != 256)
            return false;
        values[YuvToRgbTable::kLumaTerm][i] = int32_t((t.luma[i] >> 2) & 0x3FF);
        values[YuvToRgbTable::kCrRedTerm][i] = int32_t((t.cr[i] >> 22) & 0x3FF) - 256;
        values[YuvToRgbTable::kCrGreenTerm][i] = int32_t((t.cr[i] >> 12) & 0x3FF) - 256;
        values[YuvToRgbTable::kCbGreenTerm][i] = int32_t((t.cb[i] >> 12) & 0x3FF) - 256;
        values[YuvToRgbTable::kCbBlueTerm][i] = int32_t((t.cb[i] >> 2) & 0x3FF) - 256;
    }
    for (int32_t i = 0; i < 256; ++i) {
        if (t.luma[i] != t.luma[std::clamp(i, 16, kLumaHigh)] || t.cr[i] != t.cr[std::clamp(i, 16, kChromaHigh)] ||
            t.cb[i] != t.cb[std::clamp(i, 16, kChromaHigh)] ||
            t.luma[i] != (uint32_t(values[YuvToRgbTable::kLumaTerm][i]) * 0x100401u) << 2)
            return false;
    }
    bool exact = fitTerm(values[YuvToRgbTable::kLumaTerm], kLumaHigh, t.fullRange ? 0 : 16, t.terms[YuvToRgbTable::kLumaTerm]);
    for (int32_t k = YuvToRgbTable::kCrRedTerm; k < YuvToRgbTable::kTerms; ++k)
        exact = exact && fitTerm(values[k], kChromaHigh, kChromaCenter, t.terms[k]);
    return exact;
}

#if defined(__x86_64__)
// 32 pixels of one or two rows sharing 16 chroma samples a step, about ten times the speed of the
// lookups: each term is its table's exact form, and the 16-bit sums clamp as the packed lanes do.
class WideRows
{
public:
    __attribute__((target("avx2"))) explicit WideRows(const YuvToRgbTable& t)
    {
        for (int32_t k = 0; k < YuvToRgbTable::kTerms; ++k) {
            pairs_[k] = _mm256_set1_epi32(int32_t(uint16_t(t.terms[k].factor)) | int32_t(uint32_t(uint16_t(t.terms[k].bias)) << 16));
            shifts_[k] = _mm_cvtsi32_si128(t.terms[k].shift);
        }
        lumaOffset_ = _mm256_set1_epi16(int16_t(t.fullRange ? 0 : 16));
    }

    __attribute__((target("avx2"))) void convert(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                                  const uint8_t* a0, const uint8_t* a1, uint32_t* out0, uint32_t* out1,
                                                  int32_t count) const
    {
        const __m256i low = _mm256_set1_epi16(16), center = _mm256_set1_epi16(kChromaCenter);
        const __m256i chromaHigh = _mm256_set1_epi16(kChromaHigh);
        for (int32_t x = 0; x + 32 <= count; x += 32) {
            const __m256i cb = _mm256_sub_epi16(
                _mm256_min_epi16(_mm256_max_epi16(_mm256_cvtepu8_epi16(load16(u + x / 2)), low), chromaHigh), center);
            const __m256i cr = _mm256_sub_epi16(
                _mm256_min_epi16(_mm256_max_epi16(_mm256_cvtepu8_epi16(load16(v + x / 2)), low), chromaHigh), center);
            Chroma red = doubled(term(cr, YuvToRgbTable::kCrRedTerm));
            Chroma green = doubled(_mm256_add_epi16(term(cr, YuvToRgbTable::kCrGreenTerm), term(cb, YuvToRgbTable::kCbGreenTerm)));
            Chroma blue = doubled(term(cb, YuvToRgbTable::kCbBlueTerm));
            row(y0 + x, a0 ? a0 + x : nullptr, red, green, blue, out0 + x);
            if (y1)
                row(y1 + x, a1 ? a1 + x : nullptr, red, green, blue, out1 + x);
        }
    }

private:
    struct Chroma
    {
        __m256i first;
        __m256i second;
    };

    __attribute__((target("avx2"))) static __m128i load16(const uint8_t* p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }

    // Sixteen 16-bit inputs through one term, in their order.
    __attribute__((target("avx2"))) __m256i term(__m256i input, int32_t k) const
    {
        const __m256i one = _mm256_set1_epi16(1);
        const __m256i first = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(input, one), pairs_[k]), shifts_[k]);
        const __m256i second = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(input, one), pairs_[k]), shifts_[k]);
        return _mm256_packs_epi32(first, second);
    }

    // Each of sixteen chroma terms for its two pixels: pixels 0-15, then 16-31.
    __attribute__((target("avx2"))) static Chroma doubled(__m256i terms)
    {
        const __m256i halves = _mm256_permute4x64_epi64(terms, 0xD8);
        return {_mm256_unpacklo_epi16(halves, halves), _mm256_unpackhi_epi16(halves, halves)};
    }

    __attribute__((target("avx2"))) __m256i luma(const uint8_t* y) const
    {
        const __m256i clamped = _mm256_min_epi16(_mm256_max_epi16(_mm256_cvtepu8_epi16(load16(y)),
                                                                  _mm256_set1_epi16(16)),
                                                 _mm256_set1_epi16(kLumaHigh));
        return term(_mm256_sub_epi16(clamped, lumaOffset_), YuvToRgbTable::kLumaTerm);
    }

    // Bytes come out of the packs as pixels 0-7, 16-23 | 8-15, 24-31; the byte and word unpacks
    // and the lane swaps at the store put them back in order.
    __attribute__((target("avx2"))) void row(const uint8_t* y, const uint8_t* alpha, const Chroma& red, const Chroma& green,
                                             const Chroma& blue, uint32_t* out) const
    {
        const __m256i first = luma(y), second = luma(y + 16);
        __m256i r = _mm256_packus_epi16(_mm256_add_epi16(first, red.first), _mm256_add_epi16(second, red.second));
        __m256i g = _mm256_packus_epi16(_mm256_add_epi16(first, green.first), _mm256_add_epi16(second, green.second));
        __m256i b = _mm256_packus_epi16(_mm256_add_epi16(first, blue.first), _mm256_add_epi16(second, blue.second));
        __m256i a = _mm256_set1_epi8(-1);
        if (alpha) {
            a = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha)), 0xD8);
            r = _mm256_min_epu8(r, a);
            g = _mm256_min_epu8(g, a);
            b = _mm256_min_epu8(b, a);
        }
        const __m256i bgFirst = _mm256_unpacklo_epi8(b, g), bgSecond = _mm256_unpackhi_epi8(b, g);
        const __m256i raFirst = _mm256_unpacklo_epi8(r, a), raSecond = _mm256_unpackhi_epi8(r, a);
        const __m256i p0 = _mm256_unpacklo_epi16(bgFirst, raFirst), p1 = _mm256_unpackhi_epi16(bgFirst, raFirst);
        const __m256i p2 = _mm256_unpacklo_epi16(bgSecond, raSecond), p3 = _mm256_unpackhi_epi16(bgSecond, raSecond);
        auto* to = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }

    __m256i pairs_[YuvToRgbTable::kTerms];
    __m128i shifts_[YuvToRgbTable::kTerms];
    __m256i lumaOffset_;
};

#endif

// One converter for the three plane layouts: chroma sample k of a row sits at k * chromaStep.
void convertPicture(const YuvToRgbTable& t, int32_t width, int32_t height, int32_t lumaStride, int32_t chromaStride,
                    int32_t chromaStep, int32_t alphaStride, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                    const uint8_t* alpha, const PixelBufferDesc& target)
{
#if defined(__x86_64__)
    const bool wide = chromaStep == 1 && t.termsExact && width >= 32 && platform::host::processorHasAvx2();
    std::optional<WideRows> rows;
    if (wide)
        rows.emplace(t);
#endif
    for (int32_t y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        const uint8_t* y0 = luma + int64_t(y) * lumaStride;
        const uint8_t* y1 = y0 + lumaStride;
        const uint8_t* u = cb + int64_t(y / 2) * chromaStride;
        const uint8_t* v = cr + int64_t(y / 2) * chromaStride;
        uint32_t* out0 = targetRow(target, y);
        uint32_t* out1 = pair ? targetRow(target, y + 1) : nullptr;
        const uint8_t* a0 = alpha ? alpha + int64_t(y) * alphaStride : nullptr;
        const uint8_t* a1 = a0 && pair ? a0 + alphaStride : nullptr;
        int32_t x = 0;
#if defined(__x86_64__)
        if (wide) {
            x = width & ~31;
            rows->convert(y0, pair ? y1 : nullptr, u, v, a0, a1, out0, out1, x);
        }
#endif
        for (; x < width; x += 2) {
            const uint32_t c = chromaSum(t, u[(x / 2) * chromaStep], v[(x / 2) * chromaStep]);
            const int32_t n = x + 1 < width ? 2 : 1;
            for (int32_t k = 0; k < n; ++k) {
                uint32_t p = packedToArgb(t.luma[y0[x + k]] + c);
                out0[x + k] = a0 ? withAlpha(p, a0[x + k]) : p;
                if (pair) {
                    p = packedToArgb(t.luma[y1[x + k]] + c);
                    out1[x + k] = a1 ? withAlpha(p, a1[x + k]) : p;
                }
            }
        }
    }
}

template <typename Out, typename Store>
void convertRow(const YuvToRgbTable& t, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma, const uint8_t* cb,
                const uint8_t* cr, Out* out, int32_t count, int32_t x0, int32_t y0, Store store)
{
    const uint8_t* yRow = luma + int64_t(y0) * lumaStride;
    const uint8_t* u = cb + int64_t(y0 / 2) * chromaStride;
    const uint8_t* v = cr + int64_t(y0 / 2) * chromaStride;
    int32_t x = x0;
    const int32_t end = x0 + count;
    if ((x & 1) && x < end) {
        *out++ = store(packedToArgb(t.luma[yRow[x]] + chromaSum(t, u[x / 2], v[x / 2])));
        ++x;
    }
    for (; x + 1 < end; x += 2) {
        const uint32_t c = chromaSum(t, u[x / 2], v[x / 2]);
        *out++ = store(packedToArgb(t.luma[yRow[x]] + c));
        *out++ = store(packedToArgb(t.luma[yRow[x + 1]] + c));
    }
    if (x < end)
        *out = store(packedToArgb(t.luma[yRow[x]] + chromaSum(t, u[x / 2], v[x / 2])));
}

bool hasPicture(const VideoFrameHandle* h)
{
    return h && h->planes && h->planes->luma && h->planes->cb && h->planes->cr && h->table;
}

} // namespace

YuvToRgbTable* YuvToRgbTable::create(int32_t matrixId, bool fullRange)
{
    auto* table = new (std::nothrow) YuvToRgbTable;
    if (!table)
        return nullptr;
    table->matrixId = -1;
    table->configure(matrixId, fullRange);
    return table;
}

void YuvToRgbTable::destroy(YuvToRgbTable* table)
{
    delete table;
}

void YuvToRgbTable::configure(int32_t id, bool full)
{
    if (matrixId == id && bool(fullRange) == full)
        return;
    matrixId = id;
    fullRange = full;
    const auto [kb, kr] = codecs::yuvCoefficients(id);
    const double kg = 1 - kr - kb;
    const double ls = full ? 1.0 : 1.1643835616438356;
    const double cs = full ? 1.0 : 1.1383928571428572;
    const int32_t offset = full ? 0 : 16;
    const double crR = (2 - 2 * kr) * cs;
    const double cbB = (2 - 2 * kb) * cs;
    const double crG = kr * (2 - 2 * kr) * cs / kg;
    const double cbG = kb * (2 - 2 * kb) * cs / kg;
    const double factors[7] = {double(offset), ls * 128, crR * 64, cbB * 64, crG * 64, cbG * 64, 128};
    for (int i = 0; i < 7; ++i)
        params[i] = i == 0 || i == 6 ? uint32_t(factors[i]) : uint32_t(factors[i] + 0.5);
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t yv = uint32_t(roundedShift(256 * ls * (std::clamp(i, 16, 235) - offset) + 128));
        luma[i] = yv << 2 | yv << 12 | yv << 22;
        const int32_t c = std::clamp(i - 128, -112, 112);
        const int32_t r = roundedShift(256 * crR * c + 128);
        const int32_t gv = roundedShift(-256 * crG * c + 128);
        this->cr[i] = uint32_t(256 + r) << 22 | uint32_t(256 + gv) << 12 | 256u << 2;
        const int32_t b = roundedShift(256 * cbB * c + 128);
        const int32_t gu = roundedShift(-256 * cbG * c + 128);
        this->cb[i] = 256u << 22 | uint32_t(256 + gu) << 12 | uint32_t(256 + b) << 2;
    }
    termsExact = fitTerms(*this);
}

uint32_t YuvToRgbTable::argb(uint8_t y, uint8_t u, uint8_t v) const
{
    return packedToArgb(luma[y] + chromaSum(*this, u, v));
}

uint16_t argbTo16(uint32_t argb, int32_t mode)
{
    const uint32_t r = (argb >> 19) & 31, g = (argb >> 11) & 31, b = (argb >> 3) & 31;
    return uint16_t(mode == 4 ? (r << 10 | g << 5 | b) : (r << 11 | g << 6 | b));
}

void yuv420ToArgb(const YuvToRgbTable& table, int32_t width, int32_t height, int32_t lumaStride, int32_t chromaStride,
                  const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const PixelBufferDesc& target)
{
    convertPicture(table, width, height, lumaStride, chromaStride, 1, 0, luma, cb, cr, nullptr, target);
}

void yuva420ToArgb(const YuvToRgbTable& table, int32_t width, int32_t height, int32_t lumaStride, int32_t chromaStride,
                   int32_t alphaStride, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                   const PixelBufferDesc& target)
{
    convertPicture(table, width, height, lumaStride, chromaStride, 1, alphaStride, luma, cb, cr, alpha, target);
}

void yuvInterleavedToArgb(const YuvToRgbTable& table, int32_t width, int32_t height, int32_t lumaStride,
                          int32_t chromaStride, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                          const PixelBufferDesc& target)
{
    convertPicture(table, width, height, lumaStride, chromaStride, 2, 0, luma, cb, cr, nullptr, target);
}

void yuvRowToArgb(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                  const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t count, int32_t x, int32_t y)
{
    convertRow(table, lumaStride, chromaStride, luma, cb, cr, out, count, x >> 16, y >> 16, [](uint32_t p) { return p; });
}

void yuvPixelToArgb(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                    const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t x, int32_t y)
{
    *out = table.argb(luma[int64_t(y) * lumaStride + x], cb[int64_t(y / 2) * chromaStride + x / 2],
                      cr[int64_t(y / 2) * chromaStride + x / 2]);
}

void yuvRowTo16(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                const uint8_t* cb, const uint8_t* cr, uint16_t* out, int32_t count, int32_t x, int32_t y, int32_t mode)
{
    convertRow(table, lumaStride, chromaStride, luma, cb, cr, out, count, x >> 16, y >> 16,
               [mode](uint32_t p) { return argbTo16(p, mode); });
}

void yuvPixelTo16(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                  const uint8_t* cb, const uint8_t* cr, uint16_t* out, int32_t x, int32_t y, int32_t mode)
{
    uint32_t p;
    yuvPixelToArgb(table, lumaStride, chromaStride, luma, cb, cr, &p, x, y);
    *out = argbTo16(p, mode);
}

int32_t VideoFrameHandle::toBitmap(const VideoFrameHandle* handle, const PixelBufferDesc* target)
{
    return toBitmapField(handle, target, 0);
}

int32_t VideoFrameHandle::toBitmapField(const VideoFrameHandle* h, const PixelBufferDesc* target, int32_t field)
{
    if (!h || !h->planes || !h->planes->luma || !target)
        return 0;
    if (target->format != PixelBufferDesc::kArgb32)
        return 50;
    if (!h->table)
        return 0;
    VideoFramePlanes planes = *h->planes;
    PixelBufferDesc out = *target;
    int32_t lumaStride = h->lumaStride, chromaStride = h->chromaStride, alphaStride = h->alphaStride;
    int32_t rows = h->height;
    if (field == 1 || field == 2) {
        const int32_t skip = field - 1;
        planes.luma += int64_t(skip) * lumaStride;
        planes.cb += int64_t(skip) * chromaStride;
        planes.cr += int64_t(skip) * chromaStride;
        if (planes.alpha)
            planes.alpha += int64_t(skip) * alphaStride;
        // The target's own first row of this parity, whichever way up it is stored.
        const int32_t memoryRow = out.bottomUp ? out.height - 1 - skip : skip;
        out.pixels += int64_t(memoryRow) * out.stride;
        if (out.bottomUp)
            out.pixels -= int64_t(out.height / 2 - 1) * 2 * out.stride;
        lumaStride *= 2;
        chromaStride *= 2;
        alphaStride *= 2;
        out.stride *= 2;
        out.height /= 2;
        rows /= 2;
    }
    convertRegion(h, h->width, rows, planes, lumaStride, chromaStride, alphaStride, out);
    return 0;
}

int32_t VideoFrameHandle::convertRegion(const VideoFrameHandle* h, int32_t columns, int32_t rows, const VideoFramePlanes& planes,
                                        int32_t lumaStride, int32_t chromaStride, int32_t alphaStride,
                                        const PixelBufferDesc& target)
{
    if (!h || !h->table || target.width < columns || target.height < rows)
        return 0;
    const YuvToRgbTable& t = *h->table;
    if (planes.cb == planes.cr + 1)
        yuvInterleavedToArgb(t, columns, rows, lumaStride, chromaStride, planes.luma, planes.cb, planes.cr, target);
    else if (planes.alpha)
        yuva420ToArgb(t, columns, rows, lumaStride, chromaStride, alphaStride, planes.luma, planes.cb, planes.cr,
                      planes.alpha, target);
    else
        yuv420ToArgb(t, columns, rows, lumaStride, chromaStride, planes.luma, planes.cb, planes.cr, target);
    return 0;
}

int32_t VideoFrameHandle::readRow32(const VideoFrameHandle* h, int32_t x, int32_t y, int32_t count, uint32_t* out)
{
    if (!hasPicture(h) || count < 0 || (x >> 16) < 0 || (y >> 16) < 0 || (x >> 16) + count > h->width ||
        (y >> 16) >= h->height) {
        std::fill(out, out + std::max(count, 0), 0xFF000000u);
        return 0;
    }
    yuvRowToArgb(*h->table, h->lumaStride, h->chromaStride, h->planes->luma, h->planes->cb, h->planes->cr, out, count, x, y);
    return 0;
}

int32_t VideoFrameHandle::readPixel32(const VideoFrameHandle* h, int32_t x, int32_t y, uint32_t* out)
{
    if (!hasPicture(h) || x < 0 || y < 0 || x >= h->width || y >= h->height) {
        *out = 0xFF000000u;
        return 0;
    }
    yuvPixelToArgb(*h->table, h->lumaStride, h->chromaStride, h->planes->luma, h->planes->cb, h->planes->cr, out, x, y);
    return 0;
}

int32_t VideoFrameHandle::readRow16(const VideoFrameHandle* h, int32_t x, int32_t y, int32_t count, uint16_t* out, int32_t mode)
{
    if (!hasPicture(h) || count < 0 || (x >> 16) < 0 || (y >> 16) < 0 || (x >> 16) + count > h->width ||
        (y >> 16) >= h->height) {
        std::fill(out, out + std::max(count, 0), uint16_t(0));
        return 0;
    }
    yuvRowTo16(*h->table, h->lumaStride, h->chromaStride, h->planes->luma, h->planes->cb, h->planes->cr, out, count, x, y,
               mode);
    return 0;
}

int32_t VideoFrameHandle::readPixel16(const VideoFrameHandle* h, int32_t x, int32_t y, uint16_t* out, int32_t mode)
{
    if (!hasPicture(h) || x < 0 || y < 0 || x >= h->width || y >= h->height) {
        *out = 0;
        return 0;
    }
    yuvPixelTo16(*h->table, h->lumaStride, h->chromaStride, h->planes->luma, h->planes->cb, h->planes->cr, out, x, y, mode);
    return 0;
}

void VideoFrameHandle::getPlanes(const VideoFrameHandle* h, VideoFramePlanes* out, int32_t* lumaStride,
                                 int32_t* chromaStride, int32_t* alphaStride)
{
    *out = h && h->planes ? *h->planes : VideoFramePlanes {};
    *lumaStride = h ? h->lumaStride : 0;
    *chromaStride = h ? h->chromaStride : 0;
    *alphaStride = h ? h->alphaStride : 0;
}

void convertYuvBand(void* data)
{
    const YuvBandJob& job = *static_cast<const YuvBandJob*>(data);
    const VideoFrameHandle* source = job.source;
    if (!source || !source->planes || !source->table)
        return;
    const VideoFramePlanes& planes = *source->planes;
    if (!planes.luma || !planes.cb || !planes.cr)
        return;
    // Two rows share a chroma row only from an even row on: an odd first row goes alone.
    for (int32_t first = job.first; first < job.end;) {
        const int32_t end = (first & 1) ? first + 1 : job.end;
        const int32_t rows = end - first;
        PixelBufferDesc target;
        target.width = job.width;
        target.height = rows;
        if (job.stride <= 0) {
            target.stride = -job.stride;
            target.bottomUp = true;
            target.pixels = job.destination - int64_t(end - 1) * target.stride;
        } else {
            target.stride = job.stride;
            target.pixels = job.destination + int64_t(job.stride) * first;
        }
        VideoFramePlanes band;
        band.luma = planes.luma + int64_t(first) * source->lumaStride;
        band.cb = planes.cb + int64_t(source->chromaStride) * (first / 2);
        band.cr = planes.cr + int64_t(source->chromaStride) * (first / 2);
        if (planes.alpha)
            band.alpha = planes.alpha + int64_t(first) * source->alphaStride;
        VideoFrameHandle::convertRegion(source, job.width, rows, band, source->lumaStride, source->chromaStride,
                                        source->alphaStride, target);
        first = end;
    }
}

} // namespace media
