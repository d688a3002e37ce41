#include "media/video/sorenson/SorensonDecoder.h"

#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonPlanes.h"
#include "media/video/sorenson/SorensonTransform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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

// An 8x8 prediction at a half-pixel position: integer part already applied to src.
void predictBlock(const uint8_t* src, int32_t srcStride, uint8_t* out, int32_t outStride, int32_t halfX, int32_t halfY)
{
    for (int32_t r = 0; r < 8; ++r, src += srcStride, out += outStride) {
        if (!halfX && !halfY) {
            std::memcpy(out, src, 8);
        } else if (halfX && !halfY) {
            for (int32_t c = 0; c < 8; ++c)
                out[c] = uint8_t((src[c] + src[c + 1] + 1) >> 1);
        } else if (!halfX) {
            for (int32_t c = 0; c < 8; ++c)
                out[c] = uint8_t((src[c] + src[c + srcStride] + 1) >> 1);
        } else {
            for (int32_t c = 0; c < 8; ++c)
                out[c] = uint8_t((src[c] + src[c + 1] + src[c + srcStride] + src[c + srcStride + 1] + 2) >> 2);
        }
    }
}

void addResidual(uint8_t* out, int32_t stride, const int16_t* residual, int32_t residualStride)
{
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            out[r * stride + c] = clampPixel(out[r * stride + c] + residual[r * residualStride + c]);
}

// Sixteen filter positions side by side, one per lane, so that a whole edge piece is filtered in
// vector registers; vectors cross no function boundary but by reference, whatever the width the
// processor gives them.
typedef int16_t EdgeLanes __attribute__((vector_size(32)));
typedef uint8_t EdgeBytes __attribute__((vector_size(16)));
typedef uint16_t EdgePairs __attribute__((vector_size(16)));
typedef uint32_t EdgeQuads __attribute__((vector_size(16)));
typedef uint64_t EdgeOctets __attribute__((vector_size(16)));

// A, B | C, D across an edge in every lane, lanes 0-7 with the first strength and 8-15 with the
// second; a lane of strength 0 keeps its samples.
[[gnu::always_inline]] inline void filterAcross(EdgeBytes& a, EdgeBytes& b, EdgeBytes& c, EdgeBytes& d, int16_t first, int16_t second)
{
    const EdgeLanes zero = {}, top = zero + 255;
    const int16_t f = int16_t(2 * first), s = int16_t(2 * second);
    const EdgeLanes twiceStrength = {f, f, f, f, f, f, f, f, s, s, s, s, s, s, s, s};
    const EdgeLanes wa = __builtin_convertvector(a, EdgeLanes), wb = __builtin_convertvector(b, EdgeLanes);
    const EdgeLanes wc = __builtin_convertvector(c, EdgeLanes), wd = __builtin_convertvector(d, EdgeLanes);
    const EdgeLanes span = wa - wd;
    const EdgeLanes sum = span + (wc - wb) * 4;
    // Sign masks (0 or -1) apply a sign as (x ^ mask) - mask; a zero sum's sign does not matter,
    // its d1 is 0.
    const EdgeLanes sumSign = sum >> 15, spanSign = span >> 15;
    // Division by 8 truncated toward zero.
    const EdgeLanes step = (sum + (sumSign & 7)) >> 3;
    const EdgeLanes negativeStep = -step;
    const EdgeLanes magnitude = step > negativeStep ? step : negativeStep;
    // |d| - max(0, 2 (|d| - S)) is min(|d|, 2S - |d|).
    const EdgeLanes ramp = twiceStrength - magnitude;
    const EdgeLanes least = magnitude < ramp ? magnitude : ramp;
    const EdgeLanes d1 = least > zero ? least : zero;
    const EdgeLanes negativeSpan = -span;
    const EdgeLanes quarter = (span > negativeSpan ? span : negativeSpan) >> 2, half = d1 >> 1;
    const EdgeLanes d2 = quarter < half ? quarter : half;
    const EdgeLanes signedD1 = (d1 ^ sumSign) - sumSign, signedD2 = (d2 ^ spanSign) - spanSign;
    EdgeLanes nb = wb + signedD1, nc = wc - signedD1;
    nb = nb < top ? nb : top;
    nb = nb > zero ? nb : zero;
    nc = nc < top ? nc : top;
    nc = nc > zero ? nc : zero;
    a = __builtin_convertvector(wa - signedD2, EdgeBytes);
    b = __builtin_convertvector(nb, EdgeBytes);
    c = __builtin_convertvector(nc, EdgeBytes);
    d = __builtin_convertvector(wd + signedD2, EdgeBytes);
}

// Sixteen columns across the horizontal edge above row p, read from source and written to target.
[[gnu::always_inline]] inline void filterHorizontalEdge(const uint8_t* source, uint8_t* target, int64_t stride,
                                                        int16_t first, int16_t second)
{
    EdgeBytes rows[4];
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(&rows[i], source + (i - 2) * stride, sizeof rows[i]);
    filterAcross(rows[0], rows[1], rows[2], rows[3], first, second);
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(target + (i - 2) * stride, &rows[i], sizeof rows[i]);
}

// Eight rows across two vertical edges 8 columns apart, at columns 4 and 12 of the 16 from p: the
// rows are transposed so that each edge's columns A-D become lanes, filtered and transposed back.
[[gnu::always_inline]] inline void filterVerticalEdgePair(uint8_t* p, int64_t stride, int16_t first, int16_t second)
{
    EdgeBytes r[8];
    for (int32_t i = 0; i < 8; ++i)
        std::memcpy(&r[i], p + i * stride, sizeof r[i]);
    // Each 16-bit unit: one column of two rows.
    EdgeBytes t[8];
    for (int32_t i = 0; i < 4; ++i) {
        t[2 * i] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        t[2 * i + 1] =
            __builtin_shufflevector(r[2 * i], r[2 * i + 1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    // Each 32-bit unit: one column of four rows; u[4h + j] holds columns 4j-4j+3 of rows 4h-4h+3.
    EdgePairs u[8];
    for (int32_t h = 0; h < 2; ++h) {
        for (int32_t k = 0; k < 2; ++k) {
            const EdgePairs x = EdgePairs(t[4 * h + k]), y = EdgePairs(t[4 * h + 2 + k]);
            u[4 * h + 2 * k] = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
            u[4 * h + 2 * k + 1] = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
        }
    }
    // Each 64-bit unit: one column of the eight rows; v[k] holds columns 2k and 2k + 1.
    EdgeQuads v[8];
    for (int32_t j = 0; j < 4; ++j) {
        const EdgeQuads x = EdgeQuads(u[j]), y = EdgeQuads(u[4 + j]);
        v[2 * j] = __builtin_shufflevector(x, y, 0, 4, 1, 5);
        v[2 * j + 1] = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    }
    const EdgeOctets ab0 = EdgeOctets(v[1]), cd0 = EdgeOctets(v[2]), ab1 = EdgeOctets(v[5]), cd1 = EdgeOctets(v[6]);
    EdgeBytes a = EdgeBytes(__builtin_shufflevector(ab0, ab1, 0, 2)), b = EdgeBytes(__builtin_shufflevector(ab0, ab1, 1, 3));
    EdgeBytes c = EdgeBytes(__builtin_shufflevector(cd0, cd1, 0, 2)), d = EdgeBytes(__builtin_shufflevector(cd0, cd1, 1, 3));
    filterAcross(a, b, c, d, first, second);
    const EdgeOctets fa = EdgeOctets(a), fb = EdgeOctets(b), fc = EdgeOctets(c), fd = EdgeOctets(d);
    v[1] = EdgeQuads(__builtin_shufflevector(fa, fb, 0, 2));
    v[5] = EdgeQuads(__builtin_shufflevector(fa, fb, 1, 3));
    v[2] = EdgeQuads(__builtin_shufflevector(fc, fd, 0, 2));
    v[6] = EdgeQuads(__builtin_shufflevector(fc, fd, 1, 3));
    for (int32_t j = 0; j < 4; ++j) {
        u[j] = EdgePairs(__builtin_shufflevector(v[2 * j], v[2 * j + 1], 0, 2, 4, 6));
        u[4 + j] = EdgePairs(__builtin_shufflevector(v[2 * j], v[2 * j + 1], 1, 3, 5, 7));
    }
    for (int32_t h = 0; h < 2; ++h) {
        for (int32_t k = 0; k < 2; ++k) {
            const EdgePairs x = u[4 * h + 2 * k], y = u[4 * h + 2 * k + 1];
            t[4 * h + k] = EdgeBytes(__builtin_shufflevector(x, y, 0, 2, 4, 6, 8, 10, 12, 14));
            t[4 * h + 2 + k] = EdgeBytes(__builtin_shufflevector(x, y, 1, 3, 5, 7, 9, 11, 13, 15));
        }
    }
    for (int32_t i = 0; i < 4; ++i) {
        r[2 * i] = __builtin_shufflevector(t[2 * i], t[2 * i + 1], 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        r[2 * i + 1] =
            __builtin_shufflevector(t[2 * i], t[2 * i + 1], 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    }
    for (int32_t i = 0; i < 8; ++i)
        std::memcpy(p + i * stride, &r[i], sizeof r[i]);
}

struct FilterPlane
{
    const uint8_t* source;
    uint8_t* target;
    int32_t stride, width, height;
    // Quantisers of the picture's macroblocks, macroblock columns per row, log2 of a macroblock's
    // side in this plane.
    const int32_t* quantisers;
    int32_t columns, macroblockShift;

    // The strength of the macroblock holding the samples right of or below an edge; columns past
    // the plane get 0, which leaves their lanes as they are.
    int16_t strengthAt(int32_t row, int32_t x) const
    {
        return int16_t(x < width ? deblockingStrength(quantisers[row * columns + (x >> macroblockShift)]) : 0);
    }

    void copyRows(int32_t first, int32_t count) const
    {
        if (source != target && count > 0)
            std::memcpy(target + int64_t(first) * stride, source + int64_t(first) * stride, size_t(count) * size_t(stride));
    }
};

// Source into target (which may be source), a band of 8 rows at a time: the horizontal edge below
// a band reads only rows no other edge has changed yet, and once it is filtered the band's rows have
// every horizontal edge applied and take their vertical ones.
[[gnu::always_inline]] inline void filterPlaneBands(const FilterPlane& plane)
{
    const int64_t stride = plane.stride;
    const int32_t bands = plane.height / 8;
    for (int32_t band = 0; band < bands; ++band) {
        const int32_t top = 8 * band;
        plane.copyRows(band == 0 ? top : top + 2, band == 0 ? 6 : 4);
        if (band + 1 < bands) {
            const int32_t edge = top + 8;
            const int32_t row = edge >> plane.macroblockShift;
            const int64_t at = edge * stride;
            for (int32_t x = 0; x < plane.width; x += 16)
                filterHorizontalEdge(plane.source + at + x, plane.target + at + x, stride, plane.strengthAt(row, x),
                                     plane.strengthAt(row, x + 8));
            if (plane.source != plane.target)
                for (int32_t y = edge - 2; y < edge + 2; ++y)
                    std::memcpy(plane.target + y * stride + plane.width, plane.source + y * stride + plane.width,
                                size_t(stride - plane.width));
        } else {
            plane.copyRows(top + 6, 2);
        }
        const int32_t row = top >> plane.macroblockShift;
        uint8_t* rows = plane.target + top * stride;
        for (int32_t x = 8; x < plane.width; x += 16)
            filterVerticalEdgePair(rows + x - 4, stride, plane.strengthAt(row, x), plane.strengthAt(row, x + 8));
    }
}

void filterPlanePortable(const FilterPlane& plane)
{
    filterPlaneBands(plane);
}

#if defined(__x86_64__)
// Sixteen lanes in one instruction, where the baseline takes two.
__attribute__((target("avx2"))) void filterPlaneAvx2(const FilterPlane& plane)
{
    filterPlaneBands(plane);
}
#endif

void filterPlane(const FilterPlane& plane)
{
#if defined(__x86_64__)
    if (processorHasAvx2()) {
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
    return types_ && quantisers_ && vectors_;
}

SorensonDecoder::~SorensonDecoder()
{
    for (auto& frame : storage_)
        for (uint8_t* plane : frame)
            std::free(plane);
    delete[] types_;
    delete[] quantisers_;
    delete[] vectors_;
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
    FramePlanes& current = frames_[current_];
    const int32_t x = 16 * column, y = 16 * row;
    for (int32_t r = 0; r < 16; ++r) {
        const int64_t at = int64_t(y + r) * lumaStride_ + x;
        std::memcpy(current.luma + at, reference.luma + at, 16);
    }
    for (int32_t r = 0; r < 8; ++r) {
        const int64_t at = int64_t(y / 2 + r) * chromaStride_ + x / 2;
        std::memcpy(current.cb + at, reference.cb + at, 8);
        std::memcpy(current.cr + at, reference.cr + at, 8);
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
    const int32_t columns = paddedWidth_ / 16;
    filterPlane({source.luma, target.luma, lumaStride_, paddedWidth_, paddedHeight_, quantisers_, columns, 4});
    filterPlane({source.cb, target.cb, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, quantisers_, columns, 3});
    filterPlane({source.cr, target.cr, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, quantisers_, columns, 3});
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
