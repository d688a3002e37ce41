#include "media/video/sorenson/SorensonDecoder.h"

#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonPlanes.h"
#include "media/video/sorenson/SorensonTransform.h"
#include "platform/host/core/ProcessorFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace media::sorenson {

namespace {

constexpr int32_t kBorder = 16;
constexpr int32_t kDquant[4] = {-1, -2, 1, 2};
constexpr int32_t kResidualOffsets[6] = {0, 8, 128, 136, 256, 320};

int32_t signExtend(uint32_t value, int32_t bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

// An 8x8 prediction at a half-pixel position: integer part already applied to src. Rows go through
// a local row, which nothing else can alias, so that the compiler keeps them in vector registers.
template <bool halfX, bool halfY>
void predictRows(const uint8_t* src, int64_t srcStride, uint8_t* out, int64_t outStride)
{
    for (int32_t r = 0; r < 8; ++r, src += srcStride, out += outStride) {
        uint8_t row[8];
        for (int32_t c = 0; c < 8; ++c) {
            if (!halfX && !halfY)
                row[c] = src[c];
            else if (!halfY)
                row[c] = uint8_t((src[c] + src[c + 1] + 1) >> 1);
            else if (!halfX)
                row[c] = uint8_t((src[c] + src[c + srcStride] + 1) >> 1);
            else
                row[c] = uint8_t((src[c] + src[c + 1] + src[c + srcStride] + src[c + srcStride + 1] + 2) >> 2);
        }
        std::memcpy(out, row, sizeof row);
    }
}

void predictBlock(const uint8_t* src, int64_t srcStride, uint8_t* out, int64_t outStride, int32_t halfX, int32_t halfY)
{
    if (!halfX && !halfY)
        predictRows<false, false>(src, srcStride, out, outStride);
    else if (!halfY)
        predictRows<true, false>(src, srcStride, out, outStride);
    else if (!halfX)
        predictRows<false, true>(src, srcStride, out, outStride);
    else
        predictRows<true, true>(src, srcStride, out, outStride);
}

void addResidual(uint8_t* out, int64_t stride, const int16_t* residual, int32_t residualStride)
{
    for (int32_t r = 0; r < 8; ++r, out += stride, residual += residualStride) {
        uint8_t row[8];
        std::memcpy(row, out, sizeof row);
        for (int32_t c = 0; c < 8; ++c)
            row[c] = clampPixel(row[c] + residual[c]);
        std::memcpy(out, row, sizeof row);
    }
}

// The post-filter's vectors: N bytes, 16 (the baseline) or 32 (AVX2). They are shuffled only within
// their 16-byte lanes, the shuffles every width has, so a 32-byte vector does the work of two
// 16-byte ones side by side; they cross no function boundary but by reference.
template <int N>
struct EdgeVectors
{
    typedef uint8_t Bytes __attribute__((vector_size(N)));
    typedef uint16_t Pairs __attribute__((vector_size(N)));
    typedef uint32_t Quads __attribute__((vector_size(N)));
    typedef int16_t Lanes __attribute__((vector_size(N)));
    // Bytes at any address: one vector move, where a copy of N bytes would go by 16-byte pieces
    // through memory.
    typedef uint8_t Unaligned __attribute__((vector_size(N), aligned(1), may_alias));
};

template <int N>
[[gnu::always_inline]] inline void loadBytes(typename EdgeVectors<N>::Bytes& out, const uint8_t* p)
{
    out = *reinterpret_cast<const typename EdgeVectors<N>::Unaligned*>(p);
}

template <int N>
[[gnu::always_inline]] inline void storeBytes(uint8_t* p, const typename EdgeVectors<N>::Bytes& v)
{
    *reinterpret_cast<typename EdgeVectors<N>::Unaligned*>(p) = v;
}

// Element k of the interleaving of a and b (count elements each, perLane per 16-byte lane): the low
// or high halves of each lane, a's and b's alternating.
constexpr int interleavedIndex(int k, int count, int perLane, bool high)
{
    const int lane = k / perLane, j = k % perLane;
    return lane * perLane + j / 2 + (high ? perLane / 2 : 0) + (j % 2 ? count : 0);
}

// Element k of the even (or odd) elements of each lane of a, then of b: the inverse of interleaving.
constexpr int deinterleavedIndex(int k, int count, int perLane, bool odd)
{
    const int lane = k / perLane, j = k % perLane, half = perLane / 2;
    return (j < half ? lane * perLane + 2 * j : count + lane * perLane + 2 * (j - half)) + (odd ? 1 : 0);
}

template <typename V>
constexpr int elementsOf = int(sizeof(V) / sizeof(std::declval<V>()[0]));

template <int (*index)(int, int, int, bool), bool flag, typename V, size_t... K>
[[gnu::always_inline]] inline void shuffleLanes(V& out, const V& a, const V& b, std::index_sequence<K...>)
{
    constexpr int count = elementsOf<V>, perLane = 16 / int(sizeof(std::declval<V>()[0]));
    out = __builtin_shufflevector(a, b, index(int(K), count, perLane, flag)...);
}

template <bool high, typename V>
[[gnu::always_inline]] inline void interleave(V& out, const V& a, const V& b)
{
    shuffleLanes<interleavedIndex, high>(out, a, b, std::make_index_sequence<size_t(elementsOf<V>)> {});
}

template <bool odd, typename V>
[[gnu::always_inline]] inline void deinterleave(V& out, const V& a, const V& b)
{
    shuffleLanes<deinterleavedIndex, odd>(out, a, b, std::make_index_sequence<size_t(elementsOf<V>)> {});
}

// The low or high eight bytes of each lane as 16-bit lanes, and two such back to bytes (the low
// one's lanes first in each lane).
template <bool high, int N>
[[gnu::always_inline]] inline void widen(typename EdgeVectors<N>::Lanes& out, const typename EdgeVectors<N>::Bytes& v)
{
    typename EdgeVectors<N>::Bytes bytes;
    interleave<high>(bytes, v, typename EdgeVectors<N>::Bytes {});
    out = typename EdgeVectors<N>::Lanes(bytes);
}

template <int N>
[[gnu::always_inline]] inline void narrow(typename EdgeVectors<N>::Bytes& out, const typename EdgeVectors<N>::Lanes& low,
                                          const typename EdgeVectors<N>::Lanes& high)
{
    deinterleave<false>(out, typename EdgeVectors<N>::Bytes(low), typename EdgeVectors<N>::Bytes(high));
}

// A, B | C, D across an edge in every lane; twiceStrength holds 2S per lane, and a lane of strength
// 0 keeps its samples.
template <typename Lanes>
[[gnu::always_inline]] inline void filterAcross(Lanes& a, Lanes& b, Lanes& c, Lanes& d, const Lanes& twiceStrength)
{
    const Lanes zero = {}, top = zero + 255;
    const Lanes span = a - d;
    const Lanes sum = span + (c - b) * 4;
    // Sign masks (0 or -1) apply a sign as (x ^ mask) - mask; a zero sum's sign does not matter,
    // its d1 is 0.
    const Lanes sumSign = sum >> 15, spanSign = span >> 15;
    // Division by 8 truncated toward zero.
    const Lanes step = (sum + (sumSign & 7)) >> 3;
    const Lanes negativeStep = -step;
    const Lanes magnitude = step > negativeStep ? step : negativeStep;
    // |d| - max(0, 2 (|d| - S)) is min(|d|, 2S - |d|).
    const Lanes ramp = twiceStrength - magnitude;
    const Lanes least = magnitude < ramp ? magnitude : ramp;
    const Lanes d1 = least > zero ? least : zero;
    const Lanes negativeSpan = -span;
    const Lanes quarter = (span > negativeSpan ? span : negativeSpan) >> 2, half = d1 >> 1;
    const Lanes d2 = quarter < half ? quarter : half;
    const Lanes signedD1 = (d1 ^ sumSign) - sumSign, signedD2 = (d2 ^ spanSign) - spanSign;
    b += signedD1;
    c -= signedD1;
    b = b < top ? b : top;
    b = b > zero ? b : zero;
    c = c < top ? c : top;
    c = c > zero ? c : zero;
    a -= signedD2;
    d += signedD2;
}

// The eight lanes of each 16-byte lane L take blocks[2L], the 2S of 8-column blocks: a load and a
// shuffle, where filling lanes one by one would go through memory.
template <size_t... K, typename Lanes>
[[gnu::always_inline]] inline void spreadStrengths(Lanes& out, const Lanes& blocks, std::index_sequence<K...>)
{
    out = __builtin_shufflevector(blocks, blocks, int(2 * (K / 8))...);
}

template <int N>
[[gnu::always_inline]] inline void strengthLanes(typename EdgeVectors<N>::Lanes& out, const int16_t* blocks)
{
    typedef int16_t Unaligned __attribute__((vector_size(N), aligned(1), may_alias));
    spreadStrengths(out, typename EdgeVectors<N>::Lanes(*reinterpret_cast<const Unaligned*>(blocks)),
                    std::make_index_sequence<size_t(N / 2)> {});
}

// N columns across the horizontal edge above row p, read from source and written to target; blocks
// holds the 2S of their 8-column blocks.
template <int N>
[[gnu::always_inline]] inline void filterHorizontalStep(const uint8_t* source, uint8_t* target, int64_t stride,
                                                        const int16_t* blocks)
{
    using Vectors = EdgeVectors<N>;
    typename Vectors::Bytes rows[4];
    for (int32_t i = 0; i < 4; ++i)
        loadBytes<N>(rows[i], source + (i - 2) * stride);
    // The low halves of the 16-byte lanes hold the even blocks, the high halves the odd ones.
    typename Vectors::Lanes low[4], high[4], lowStrength, highStrength;
    for (int32_t i = 0; i < 4; ++i) {
        widen<false, N>(low[i], rows[i]);
        widen<true, N>(high[i], rows[i]);
    }
    strengthLanes<N>(lowStrength, blocks);
    strengthLanes<N>(highStrength, blocks + 1);
    filterAcross(low[0], low[1], low[2], low[3], lowStrength);
    filterAcross(high[0], high[1], high[2], high[3], highStrength);
    for (int32_t i = 0; i < 4; ++i) {
        narrow<N>(rows[i], low[i], high[i]);
        storeBytes<N>(target + (i - 2) * stride, rows[i]);
    }
}

// Eight rows across the vertical edges at columns 4 and 12 of each 16 from p: the rows are
// transposed within each 16-byte lane so that each edge's columns A-D become lanes, filtered and
// transposed back.
template <int N>
[[gnu::always_inline]] inline void filterVerticalStep(uint8_t* p, int64_t stride, const int16_t* blocks)
{
    using Vectors = EdgeVectors<N>;
    using Bytes = typename Vectors::Bytes;
    using Pairs = typename Vectors::Pairs;
    using Quads = typename Vectors::Quads;
    Bytes r[8];
    for (int32_t i = 0; i < 8; ++i)
        loadBytes<N>(r[i], p + i * stride);
    // Each 16-bit unit: one column of two rows.
    Bytes t[8];
    for (int32_t i = 0; i < 4; ++i) {
        interleave<false>(t[2 * i], r[2 * i], r[2 * i + 1]);
        interleave<true>(t[2 * i + 1], r[2 * i], r[2 * i + 1]);
    }
    // Each 32-bit unit: one column of four rows; u[4h + j] holds columns 4j-4j+3 of rows 4h-4h+3.
    Pairs u[8];
    for (int32_t h = 0; h < 2; ++h) {
        for (int32_t k = 0; k < 2; ++k) {
            const Pairs x = Pairs(t[4 * h + k]), y = Pairs(t[4 * h + 2 + k]);
            interleave<false>(u[4 * h + 2 * k], x, y);
            interleave<true>(u[4 * h + 2 * k + 1], x, y);
        }
    }
    // Each 64-bit unit: one column of the eight rows; v[k] holds columns 2k and 2k + 1.
    Quads v[8];
    for (int32_t j = 0; j < 4; ++j) {
        const Quads x = Quads(u[j]), y = Quads(u[4 + j]);
        interleave<false>(v[2 * j], x, y);
        interleave<true>(v[2 * j + 1], x, y);
    }
    // Columns 2-5 are A-D of the first edge, 10-13 of the second.
    typename Vectors::Lanes a0, b0, c0, d0, a1, b1, c1, d1, firstStrength, secondStrength;
    widen<false, N>(a0, Bytes(v[1]));
    widen<true, N>(b0, Bytes(v[1]));
    widen<false, N>(c0, Bytes(v[2]));
    widen<true, N>(d0, Bytes(v[2]));
    widen<false, N>(a1, Bytes(v[5]));
    widen<true, N>(b1, Bytes(v[5]));
    widen<false, N>(c1, Bytes(v[6]));
    widen<true, N>(d1, Bytes(v[6]));
    strengthLanes<N>(firstStrength, blocks);
    strengthLanes<N>(secondStrength, blocks + 1);
    filterAcross(a0, b0, c0, d0, firstStrength);
    filterAcross(a1, b1, c1, d1, secondStrength);
    Bytes joined;
    narrow<N>(joined, a0, b0);
    v[1] = Quads(joined);
    narrow<N>(joined, c0, d0);
    v[2] = Quads(joined);
    narrow<N>(joined, a1, b1);
    v[5] = Quads(joined);
    narrow<N>(joined, c1, d1);
    v[6] = Quads(joined);
    for (int32_t j = 0; j < 4; ++j) {
        Quads x;
        deinterleave<false>(x, v[2 * j], v[2 * j + 1]);
        u[j] = Pairs(x);
        deinterleave<true>(x, v[2 * j], v[2 * j + 1]);
        u[4 + j] = Pairs(x);
    }
    for (int32_t h = 0; h < 2; ++h) {
        for (int32_t k = 0; k < 2; ++k) {
            Pairs x;
            deinterleave<false>(x, u[4 * h + 2 * k], u[4 * h + 2 * k + 1]);
            t[4 * h + k] = Bytes(x);
            deinterleave<true>(x, u[4 * h + 2 * k], u[4 * h + 2 * k + 1]);
            t[4 * h + 2 + k] = Bytes(x);
        }
    }
    for (int32_t i = 0; i < 4; ++i) {
        deinterleave<false>(r[2 * i], t[2 * i], t[2 * i + 1]);
        deinterleave<true>(r[2 * i + 1], t[2 * i], t[2 * i + 1]);
    }
    for (int32_t i = 0; i < 8; ++i)
        storeBytes<N>(p + i * stride, r[i]);
}

struct FilterPlane
{
    const uint8_t* source;
    uint8_t* target;
    int32_t stride, width, height;
    // 2S of the 8-column blocks of each macroblock row, rowLength to a row; log2 of a macroblock's
    // side in this plane.
    const int16_t* strengths;
    int32_t rowLength, macroblockShift;

    void copyRows(int32_t first, int32_t count) const
    {
        if (source != target && count > 0)
            std::memcpy(target + int64_t(first) * stride, source + int64_t(first) * stride, size_t(count) * size_t(stride));
    }
};

// 2S of every 8-column block of a plane width samples wide, each block taking the strength of the
// macroblock holding it, that is of the one right of or below the edge the block starts; the 16
// blocks past the plane, which steps read as whole vectors, get 0, which leaves their lanes as they
// are.
void takeStrengths(int16_t* table, int32_t rowLength, const int32_t* quantisers, int32_t columns, int32_t rows,
                   int32_t width, int32_t macroblockShift)
{
    const int32_t count = width / 8;
    for (int32_t row = 0; row < rows; ++row, table += rowLength) {
        for (int32_t k = 0; k < count; ++k)
            table[k] = int16_t(2 * deblockingStrength(quantisers[row * columns + ((8 * k) >> macroblockShift)]));
        std::fill(table + count, table + count + 16, int16_t(0));
    }
}

// Source into target (which may be source), a band of 8 rows at a time: the horizontal edge below
// a band reads only rows no other edge has changed yet, and once it is filtered the band's rows have
// every horizontal edge applied and take their vertical ones. Steps of N bytes stay inside the
// plane's 16-byte border; 16-byte ones finish a row.
template <int N>
[[gnu::always_inline]] inline void filterPlaneBands(const FilterPlane& plane)
{
    const int64_t stride = plane.stride;
    const int32_t width = plane.width, bands = plane.height / 8;
    for (int32_t band = 0; band < bands; ++band) {
        const int32_t top = 8 * band;
        plane.copyRows(band == 0 ? top : top + 2, band == 0 ? 6 : 4);
        if (band + 1 < bands) {
            const int32_t edge = top + 8;
            const int16_t* blocks = plane.strengths + (edge >> plane.macroblockShift) * plane.rowLength;
            const uint8_t* source = plane.source + edge * stride;
            uint8_t* target = plane.target + edge * stride;
            int32_t x = 0;
            for (; x < width && x + N <= width + 16; x += N)
                filterHorizontalStep<N>(source + x, target + x, stride, blocks + x / 8);
            for (; x < width; x += 16)
                filterHorizontalStep<16>(source + x, target + x, stride, blocks + x / 8);
            if (plane.source != plane.target)
                for (int32_t y = -2; y < 2; ++y)
                    std::memcpy(target + y * stride + width, source + y * stride + width, size_t(stride - width));
        } else {
            plane.copyRows(top + 6, 2);
        }
        const int16_t* blocks = plane.strengths + (top >> plane.macroblockShift) * plane.rowLength;
        uint8_t* rows = plane.target + top * stride;
        int32_t x = 8;
        for (; x < width && x - 4 + N <= width + 16; x += N)
            filterVerticalStep<N>(rows + x - 4, stride, blocks + x / 8);
        for (; x < width; x += 16)
            filterVerticalStep<16>(rows + x - 4, stride, blocks + x / 8);
    }
}

void filterPlanePortable(const FilterPlane& plane)
{
    filterPlaneBands<16>(plane);
}

#if defined(__x86_64__)
// 32-byte vectors in one instruction, where the baseline takes two.
__attribute__((target("avx2"))) void filterPlaneAvx2(const FilterPlane& plane)
{
    filterPlaneBands<32>(plane);
}
#endif

void filterPlane(const FilterPlane& plane)
{
#if defined(__x86_64__)
    if (platform::host::processorHasAvx2()) {
        filterPlaneAvx2(plane);
        return;
    }
#endif
    filterPlanePortable(plane);
}

} // namespace

uint8_t* allocateBorderedPlane(int32_t width, int32_t height, int32_t border, uint8_t*& storage)
{
    const size_t bytes = (size_t(width + 2 * border) * size_t(height + 2 * border) + 31) & ~size_t(31);
    storage = static_cast<uint8_t*>(std::aligned_alloc(32, bytes));
    if (!storage)
        return nullptr;
    std::memset(storage, 127, bytes);
    return storage + size_t(border) * size_t(width + 2 * border) + size_t(border);
}

void extendPlaneEdges(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t border)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = plane + int64_t(y) * stride;
        std::memset(row - border, row[0], size_t(border));
        std::memset(row + width, row[width - 1], size_t(border));
    }
    for (int32_t y = 1; y <= border; ++y) {
        std::memcpy(plane - int64_t(y) * stride - border, plane - border, size_t(width + 2 * border));
        std::memcpy(plane + int64_t(height - 1 + y) * stride - border, plane + int64_t(height - 1) * stride - border,
                    size_t(width + 2 * border));
    }
}

int32_t deblockingStrength(int32_t qp)
{
    static const uint8_t strength[32] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7,
                                         7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};
    return qp >= 0 && qp < 32 ? strength[qp] : 0;
}

int32_t medianOf3(int32_t a, int32_t b, int32_t c)
{
    return a + b + c - std::max(a, std::max(b, c)) - std::min(a, std::min(b, c));
}

int32_t chromaVector(int32_t v)
{
    const int32_t magnitude = std::abs(v);
    const int32_t c = (magnitude >> 1) | (magnitude % 4 != 0 ? 1 : 0);
    return v < 0 ? -c : c;
}

int32_t chromaVectorOfSum(int32_t sum)
{
    static const int32_t rounding[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    const int32_t magnitude = std::abs(sum);
    const int32_t c = rounding[magnitude % 16] + 2 * (magnitude / 16);
    return sum < 0 ? -c : c;
}

SorensonDecoder* SorensonDecoder::create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 0x10000 || height > 0x10000)
        return nullptr;
    auto* decoder = new (std::nothrow) SorensonDecoder;
    if (!decoder)
        return nullptr;
    if (!decoder->allocate(width, height)) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

bool SorensonDecoder::allocate(int32_t width, int32_t height)
{
    tables_ = acquireDecodeTables();
    if (!tables_)
        return false;
    width_ = width;
    height_ = height;
    paddedWidth_ = (width + 15) & ~15;
    paddedHeight_ = (height + 15) & ~15;
    macroblocks_ = (paddedWidth_ / 16) * (paddedHeight_ / 16);
    lumaStride_ = paddedWidth_ + 2 * kBorder;
    chromaStride_ = paddedWidth_ / 2 + 2 * kBorder;
    for (int32_t i = 0; i < 2; ++i) {
        frames_[i].luma = allocateBorderedPlane(paddedWidth_, paddedHeight_, kBorder, storage_[i][0]);
        frames_[i].cb = allocateBorderedPlane(paddedWidth_ / 2, paddedHeight_ / 2, kBorder, storage_[i][1]);
        frames_[i].cr = allocateBorderedPlane(paddedWidth_ / 2, paddedHeight_ / 2, kBorder, storage_[i][2]);
        if (!frames_[i].luma || !frames_[i].cb || !frames_[i].cr)
            return false;
    }
    types_ = new (std::nothrow) int16_t[size_t(macroblocks_)]();
    quantisers_ = new (std::nothrow) int32_t[size_t(macroblocks_)]();
    vectors_ = new (std::nothrow) int32_t[size_t(macroblocks_) * 8]();
    blockStrengths_ = new (std::nothrow) int16_t[size_t(paddedHeight_ / 16) * size_t(paddedWidth_ / 8 + 16)];
    return types_ && quantisers_ && vectors_ && blockStrengths_;
}

SorensonDecoder::~SorensonDecoder()
{
    for (auto& frame : storage_)
        for (uint8_t* plane : frame)
            std::free(plane);
    delete[] types_;
    delete[] quantisers_;
    delete[] vectors_;
    delete[] blockStrengths_;
    if (tables_)
        releaseDecodeTables();
}

int32_t SorensonDecoder::probe(const uint8_t* data, int32_t length, int32_t* type, int32_t* width, int32_t* height)
{
    BitStream reader;
    reader.openRead(data, data ? length : 0);
    const int32_t version = readPictureStart(reader);
    if (version < 0 || version >= 2)
        return kDecodeInvalid;
    PictureHeader header;
    if (const int32_t error = readPictureHeader(reader, header))
        return error;
    if (type)
        *type = header.type;
    if (width)
        *width = header.width;
    if (height)
        *height = header.height;
    return kDecodeOk;
}

int32_t SorensonDecoder::decodePicture(const uint8_t* data, int32_t length, FramePlanes& output)
{
    if (!DequantTable::present())
        return kDecodeInvalid;
    reader_.openRead(data, data ? length : 0);
    PictureHeader header;
    header.version = readPictureStart(reader_);
    if (header.version < 0 || header.version >= 2)
        return kDecodeInvalid;
    if (const int32_t error = readPictureHeader(reader_, header))
        return error;
    if (header.width != width_ || header.height != height_)
        return kDecodeSizeChanged;
    if (header.type == 1 || header.type == 2) {
        int32_t error = 0;
        decodeInter(header, error);
        if (error)
            return error;
    } else if (header.type == 0) {
        decodeIntra(header);
    }
    if (const int32_t status = reader_.takeStatus())
        return status;
    ++framesDecoded_;
    const bool filter = postFilterMode_ == kFilterAlways || (postFilterMode_ == kFilterByHeader && header.deblocking == 1);
    FramePlanes& current = frames_[current_];
    output = current;
    if (filter) {
        // The filtered copy goes where the next picture is decoded; the unfiltered one stays the
        // reference. A disposable picture is no reference and is filtered where it is.
        if (header.type != 2)
            output = frames_[1 - current_];
        postFilter(current, output);
    }
    if (header.type != 2)
        current_ = 1 - current_;
    return kDecodeOk;
}

void SorensonDecoder::decodeIntra(const PictureHeader& header)
{
    const int32_t columns = paddedWidth_ / 16;
    int32_t qp = header.quantiser;
    FramePlanes& current = frames_[current_];
    for (int32_t i = 0; i < macroblocks_; ++i) {
        // A faulty picture is discarded whole: decoding on would only spend time.
        if (reader_.status != BitStream::kOk)
            return;
        int32_t mcbpc = 0;
        do
            mcbpc = reader_.readVlc(tables_->intraMcbpc);
        while (mcbpc == kIntraStuffing && reader_.status == BitStream::kOk);
        const int32_t cbpy = reader_.readVlc(tables_->cbpy);
        if (mcbpc >= 4)
            qp += kDquant[reader_.readBits(2)];
        qp = std::clamp(qp, 1, 31);
        const int32_t x = 16 * (i % columns), y = 16 * (i / columns);
        const int32_t coded = cbpy << 2 | (mcbpc & 3);
        for (int32_t b = 0; b < 4; ++b)
            decodeIntraBlock(current.luma + int64_t(y + 8 * (b / 2)) * lumaStride_ + x + 8 * (b % 2), lumaStride_,
                             (coded >> (5 - b)) & 1, qp, header.version);
        decodeIntraBlock(current.cb + int64_t(y / 2) * chromaStride_ + x / 2, chromaStride_, coded & 2, qp, header.version);
        decodeIntraBlock(current.cr + int64_t(y / 2) * chromaStride_ + x / 2, chromaStride_, coded & 1, qp, header.version);
        quantisers_[i] = qp;
    }
}

void SorensonDecoder::decodeInter(const PictureHeader& header, int32_t& error)
{
    FramePlanes& reference = frames_[1 - current_];
    FramePlanes& current = frames_[current_];
    extendEdges(reference);
    std::memset(vectors_, 0, sizeof(int32_t) * 8 * size_t(macroblocks_));
    const int32_t columns = paddedWidth_ / 16, rows = paddedHeight_ / 16;
    int32_t qp = header.quantiser;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            if (reader_.status != BitStream::kOk)
                return;
            const int32_t i = row * columns + column;
            int32_t mcbpc = kInterStuffing;
            bool skipped = false;
            while (mcbpc == kInterStuffing && reader_.status == BitStream::kOk) {
                if (reader_.readBits(1)) {
                    skipped = true;
                    break;
                }
                mcbpc = reader_.readVlc(tables_->interMcbpc);
            }
            if (reader_.status != BitStream::kOk)
                return;
            if (skipped) {
                copyMacroblock(column, row);
                types_[i] = 0;
                continue;
            }
            const int32_t type = mcbpc / 4, cbpc = mcbpc % 4;
            const int32_t cbpy = reader_.readVlc(tables_->cbpy);
            if (type > 4) {
                error = kDecodeBadMacroblock;
                return;
            }
            if (type == 1 || type == 4)
                qp = std::clamp(qp + kDquant[reader_.readBits(2)], 1, 31);
            if (qp < 1 || qp > 31) {
                error = kDecodeBadMacroblock;
                return;
            }
            const int32_t x = 16 * column, y = 16 * row;
            if (type <= 2) {
                decodeMotionVectors(i, column, row, type);
                const int32_t coded = (cbpy ^ 15) << 2 | cbpc;
                for (int32_t b = 0; b < 6; ++b)
                    if ((coded >> (5 - b)) & 1)
                        decodeResidual(b, qp, header.version);
                predict(i, column, row, type, coded);
            } else {
                const int32_t coded = cbpy << 2 | cbpc;
                for (int32_t b = 0; b < 4; ++b)
                    decodeIntraBlock(current.luma + int64_t(y + 8 * (b / 2)) * lumaStride_ + x + 8 * (b % 2),
                                     lumaStride_, (coded >> (5 - b)) & 1, qp, header.version);
                decodeIntraBlock(current.cb + int64_t(y / 2) * chromaStride_ + x / 2, chromaStride_, coded & 2, qp,
                                 header.version);
                decodeIntraBlock(current.cr + int64_t(y / 2) * chromaStride_ + x / 2, chromaStride_, coded & 1, qp,
                                 header.version);
            }
            types_[i] = int16_t(type);
            quantisers_[i] = qp;
        }
    }
}

void predictVector(const int32_t* vectors, int32_t columns, int32_t index, int32_t row, int32_t block, int32_t out[2])
{
    const int32_t column = index % columns;
    const bool lastColumn = column == columns - 1;
    auto at = [&](int32_t mb, int32_t k) { return vectors + size_t(mb) * 8 + size_t(k) * 2; };
    static const int32_t zero[2] = {0, 0};
    const int32_t *left = zero, *above = zero, *aboveRight = zero;
    bool aboveMissing = false, aboveRightMissing = false;
    switch (block) {
    case 0:
    case 1:
        if (block == 1)
            left = at(index, 0);
        else if (column > 0)
            left = at(index - 1, 1);
        aboveMissing = row == 0;
        aboveRightMissing = row == 0 || lastColumn;
        if (!aboveMissing)
            above = at(index - columns, block == 0 ? 2 : 3);
        if (!aboveRightMissing)
            aboveRight = at(index - columns + 1, 2);
        break;
    case 2:
        if (column > 0)
            left = at(index - 1, 3);
        above = at(index, 0);
        aboveRight = at(index, 1);
        break;
    default:
        left = at(index, 2);
        above = at(index, 0);
        aboveRight = at(index, 1);
        break;
    }
    if (aboveMissing && aboveRightMissing)
        above = aboveRight = left;
    out[0] = medianOf3(left[0], above[0], aboveRight[0]);
    out[1] = medianOf3(left[1], above[1], aboveRight[1]);
}

void SorensonDecoder::decodeMotionVectors(int32_t index, int32_t, int32_t row, int32_t type)
{
    const int32_t columns = paddedWidth_ / 16;
    // Every macroblock keeps its vector in all four block slots, so a neighbour's block is read
    // the same way whether it has one vector or four.
    int32_t* own = vectors_ + size_t(index) * 8;
    const int32_t count = type == 2 ? 4 : 1;
    for (int32_t k = 0; k < count; ++k) {
        int32_t predictor[2];
        predictVector(vectors_, columns, index, row, k, predictor);
        int32_t v[2];
        for (int32_t c = 0; c < 2; ++c) {
            int32_t value = predictor[c] + reader_.readVlc(tables_->mvd);
            if (value >= 32)
                value -= 64;
            else if (value < -32)
                value += 64;
            v[c] = value;
        }
        for (int32_t b = type == 2 ? k : 0; b < (type == 2 ? k + 1 : 4); ++b) {
            own[2 * b] = v[0];
            own[2 * b + 1] = v[1];
        }
    }
}

void SorensonDecoder::predict(int32_t index, int32_t column, int32_t row, int32_t type, int32_t coded)
{
    const FramePlanes& reference = frames_[1 - current_];
    FramePlanes& current = frames_[current_];
    const int32_t* v = vectors_ + size_t(index) * 8;
    const int32_t x = 16 * column, y = 16 * row;
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t vx = v[2 * b], vy = v[2 * b + 1];
        const int32_t bx = x + 8 * (b % 2), by = y + 8 * (b / 2);
        uint8_t* out = current.luma + int64_t(by) * lumaStride_ + bx;
        predictBlock(reference.luma + int64_t(by + (vy >> 1)) * lumaStride_ + bx + (vx >> 1), lumaStride_, out, lumaStride_,
                     vx & 1, vy & 1);
        if ((coded >> (5 - b)) & 1)
            addResidual(out, lumaStride_, residual_ + kResidualOffsets[b], 16);
    }
    int32_t cx, cy;
    if (type == 2) {
        cx = chromaVectorOfSum(v[0] + v[2] + v[4] + v[6]);
        cy = chromaVectorOfSum(v[1] + v[3] + v[5] + v[7]);
    } else {
        cx = chromaVector(v[0]);
        cy = chromaVector(v[1]);
    }
    const int64_t offset = int64_t(y / 2 + (cy >> 1)) * chromaStride_ + x / 2 + (cx >> 1);
    const int64_t at = int64_t(y / 2) * chromaStride_ + x / 2;
    predictBlock(reference.cb + offset, chromaStride_, current.cb + at, chromaStride_, cx & 1, cy & 1);
    predictBlock(reference.cr + offset, chromaStride_, current.cr + at, chromaStride_, cx & 1, cy & 1);
    if (coded & 2)
        addResidual(current.cb + at, chromaStride_, residual_ + kResidualOffsets[4], 8);
    if (coded & 1)
        addResidual(current.cr + at, chromaStride_, residual_ + kResidualOffsets[5], 8);
}

void SorensonDecoder::copyMacroblock(int32_t column, int32_t row)
{
    const FramePlanes& reference = frames_[1 - current_];
    const FramePlanes& current = frames_[current_];
    // Locals, so that the stores need not be taken to change the planes or strides.
    const int64_t lumaStride = lumaStride_, chromaStride = chromaStride_;
    const int64_t luma = int64_t(16 * row) * lumaStride + 16 * column;
    const uint8_t* from = reference.luma + luma;
    uint8_t* to = current.luma + luma;
    for (int32_t r = 0; r < 16; ++r, from += lumaStride, to += lumaStride)
        std::memcpy(to, from, 16);
    const int64_t chroma = int64_t(8 * row) * chromaStride + 8 * column;
    const uint8_t *fromCb = reference.cb + chroma, *fromCr = reference.cr + chroma;
    uint8_t *toCb = current.cb + chroma, *toCr = current.cr + chroma;
    for (int32_t r = 0; r < 8; ++r) {
        std::memcpy(toCb + r * chromaStride, fromCb + r * chromaStride, 8);
        std::memcpy(toCr + r * chromaStride, fromCr + r * chromaStride, 8);
    }
}

int32_t SorensonDecoder::readCoefficients(int32_t* coefficients, int32_t position, int32_t qp, int32_t version)
{
    int32_t lastStored = -1;
    for (;;) {
        const int32_t value = reader_.readVlc(tables_->tcoef);
        if (reader_.status != BitStream::kOk)
            return lastStored;
        int32_t last, run, level;
        if (value == kTcoefEscape) {
            if (version == 0) {
                last = int32_t(reader_.readBits(1));
                run = int32_t(reader_.readBits(6));
                level = signExtend(reader_.readBits(8), 8);
            } else {
                const bool wide = reader_.readBits(1);
                last = int32_t(reader_.readBits(1));
                run = int32_t(reader_.readBits(6));
                level = wide ? signExtend(reader_.readBits(11), 11) : signExtend(reader_.readBits(7), 7);
            }
        } else {
            const TcoefEvent& event = tcoefEvent(value);
            last = event.last;
            run = event.run;
            level = reader_.readBits(1) ? -int32_t(event.level) : event.level;
        }
        position += run;
        if (position > 63)
            return -2;
        coefficients[kZigzag[position]] = DequantTable::coefficient(qp, level);
        lastStored = position++;
        if (last || reader_.status != BitStream::kOk)
            return lastStored;
    }
}

void SorensonDecoder::decodeResidual(int32_t block, int32_t qp, int32_t version)
{
    int32_t coefficients[64] = {};
    int16_t* out = residual_ + kResidualOffsets[block];
    const int32_t stride = block < 4 ? 16 : 8;
    const int32_t last = readCoefficients(coefficients, 0, qp, version);
    if (last < 0) {
        // No coefficient, or a run past the block's end: the faulty block adds nothing.
        for (int32_t r = 0; r < 8; ++r)
            std::fill(out + r * stride, out + r * stride + 8, int16_t(0));
        return;
    }
    inverseDctByLastPosition(coefficients, last, out, stride);
}

void SorensonDecoder::decodeIntraBlock(uint8_t* out, int32_t stride, bool coded, int32_t qp, int32_t version)
{
    int32_t dc = int32_t(reader_.readBits(8));
    if (dc == 255)
        dc = 128;
    int32_t coefficients[64] = {};
    // A run past the block's end drops the block's coefficients and keeps its DC.
    if (!coded || readCoefficients(coefficients, 1, qp, version) == -2) {
        for (int32_t r = 0; r < 8; ++r)
            std::memset(out + int64_t(r) * stride, dc, 8);
        return;
    }
    coefficients[0] = 8 * dc;
    inverseDctToPixels(coefficients, out, stride);
}

void SorensonDecoder::extendEdges(const FramePlanes& planes)
{
    extendPlaneEdges(planes.luma, lumaStride_, paddedWidth_, paddedHeight_, kBorder);
    extendPlaneEdges(planes.cb, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, kBorder);
    extendPlaneEdges(planes.cr, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, kBorder);
}

void SorensonDecoder::postFilter(const FramePlanes& source, const FramePlanes& target) const
{
    const int32_t columns = paddedWidth_ / 16, rows = paddedHeight_ / 16, rowLength = paddedWidth_ / 8 + 16;
    takeStrengths(blockStrengths_, rowLength, quantisers_, columns, rows, paddedWidth_, 4);
    filterPlane({source.luma, target.luma, lumaStride_, paddedWidth_, paddedHeight_, blockStrengths_, rowLength, 4});
    takeStrengths(blockStrengths_, rowLength, quantisers_, columns, rows, paddedWidth_ / 2, 3);
    for (const auto& [from, to] : {std::pair(source.cb, target.cb), std::pair(source.cr, target.cr)})
        filterPlane({from, to, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, blockStrengths_, rowLength, 3});
}

VideoFrameHandle* openSorensonDecoder(int32_t width, int32_t height)
{
    auto* handle = new (std::nothrow) VideoFrameHandle;
    if (!handle)
        return nullptr;
    handle->width = width;
    handle->height = height;
    handle->planes = new (std::nothrow) VideoFramePlanes;
    if (!handle->planes) {
        delete handle;
        return nullptr;
    }
    handle->codecContext = SorensonDecoder::create(width, height);
    handle->table = YuvToRgbTable::create(0, false);
    return handle;
}

int32_t decodeSorensonFrame(VideoFrameHandle* handle, const uint8_t* data, int32_t length, const PixelBufferDesc* target)
{
    auto* decoder = handle ? static_cast<SorensonDecoder*>(handle->codecContext) : nullptr;
    if (!decoder)
        return kDecodeNoDecoder;
    FramePlanes output;
    const int32_t result = decoder->decodePicture(data, length, output);
    if (result != kDecodeOk)
        return result;
    handle->planes->luma = output.luma;
    handle->planes->cb = output.cb;
    handle->planes->cr = output.cr;
    handle->lumaStride = decoder->lumaStride();
    handle->chromaStride = decoder->chromaStride();
    if (target)
        VideoFrameHandle::toBitmapField(handle, target, 0);
    return kDecodeOk;
}

int32_t probeSorensonFrame(VideoFrameHandle* handle, const uint8_t* data, int32_t length, int32_t* type, int32_t* width,
                           int32_t* height)
{
    if (!handle || !handle->codecContext)
        return kDecodeNoDecoder;
    return SorensonDecoder::probe(data, length, type, width, height);
}

int32_t setSorensonOption(VideoFrameHandle* handle, const SorensonOption& option)
{
    if (option.key != kPostFilterOption)
        return kDecodeUnknownOption;
    auto* decoder = handle ? static_cast<SorensonDecoder*>(handle->codecContext) : nullptr;
    if (!decoder)
        return kDecodeNoDecoder;
    decoder->setPostFilterMode(option.value);
    return kDecodeOk;
}

void closeSorensonDecoder(VideoFrameHandle* handle)
{
    if (!handle)
        return;
    YuvToRgbTable::destroy(handle->table);
    delete static_cast<SorensonDecoder*>(handle->codecContext);
    delete handle->planes;
    delete handle;
}

int32_t releaseSorensonDecodeTables()
{
    return releaseDecodeTables();
}

} // namespace media::sorenson
