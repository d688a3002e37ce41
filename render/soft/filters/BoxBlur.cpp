#include "render/soft/filters/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace render {

namespace {

uint32_t bitIndexOfPower(uint32_t v)
{
    if (v == 0 || (v & (v - 1)) != 0)
        return 0;
    uint32_t index = 0;
    while (v > 1) {
        v >>= 1;
        ++index;
    }
    return index;
}

// The divide of every lane sum: a shift for exact power-of-two totals, else a multiply by the reciprocal.
struct LaneDivider {
    uint32_t shift;
    uint64_t multiplier;
    uint32_t operator()(uint32_t sum) const
    {
        return shift ? sum >> shift : uint32_t((sum * multiplier) >> 24);
    }
};

// 32-bit pixels travel as two words of two 16-bit lanes: alpha with green, red with blue.
struct PixelLanes {
    using Value = uint32_t;
    struct Sum {
        uint32_t high = 0;
        uint32_t low = 0;
    };
    static Sum split(uint32_t p) { return {(p >> 8) & 0x00FF00FF, p & 0x00FF00FF}; }
    static void add(Sum& s, uint32_t p)
    {
        const Sum v = split(p);
        s.high += v.high;
        s.low += v.low;
    }
    static void subtract(Sum& s, uint32_t p)
    {
        const Sum v = split(p);
        s.high -= v.high;
        s.low -= v.low;
    }
    static uint32_t finish(const Sum& inner, uint32_t outerA, uint32_t outerB, uint32_t c, uint32_t f,
                           const LaneDivider& divide)
    {
        Sum edge = split(outerA);
        add(edge, outerB);
        const uint32_t high = inner.high * c + edge.high * f;
        const uint32_t low = inner.low * c + edge.low * f;
        const uint32_t alpha = divide(high >> 16);
        if ((high >> 16) == 0)
            return 0;
        return alpha << 24 | divide(low >> 16) << 16 | divide(high & 0xFFFF) << 8 | divide(low & 0xFFFF);
    }
};

struct AlphaLanes {
    using Value = uint8_t;
    using Sum = uint32_t;
    static void add(Sum& s, uint8_t v) { s += v; }
    static void subtract(Sum& s, uint8_t v) { s -= v; }
    static uint8_t finish(Sum inner, uint8_t outerA, uint8_t outerB, uint32_t c, uint32_t f, const LaneDivider& divide)
    {
        return uint8_t(divide(inner * c + (uint32_t(outerA) + outerB) * f));
    }
};

// One box pass over a row, edges replicated: out[x] = (c * sum of p[x-w..x+w] + f * (p[x-w-1] + p[x+w+1])) / T.
// padded holds n + 2 (w + 1) values: the row with w + 1 copies of its end values on each side.
template <typename Lanes>
void boxPass(const typename Lanes::Value* padded, typename Lanes::Value* out, int32_t n, const BoxBlurParameters& box,
             const LaneDivider& divide)
{
    const int32_t half = int32_t(box.half);
    const typename Lanes::Value* centre = padded + half;
    typename Lanes::Sum inner{};
    for (int32_t k = -(half - 1); k <= half - 1; ++k)
        Lanes::add(inner, centre[k]);
    for (int32_t x = 0; x < n; ++x) {
        out[x] = Lanes::finish(inner, centre[x - half], centre[x + half], box.resolution, box.edgeWeight, divide);
        Lanes::add(inner, centre[x + half]);
        Lanes::subtract(inner, centre[x - half + 1]);
    }
}

template <typename Value>
void padRow(const Value* row, int32_t n, int32_t half, Value* padded)
{
    std::fill(padded, padded + half, row[0]);
    std::copy(row, row + n, padded + half);
    std::fill(padded + half + n, padded + 2 * half + n, row[n - 1]);
}

template <typename Lanes>
bool blurRows(const uint8_t* source, int32_t sourceRowStride, uint8_t* destination, int32_t destinationColumnStride,
              int32_t width, int32_t height, int32_t passes, double amount, int32_t boxLength)
{
    using Value = typename Lanes::Value;
    if (passes <= 0 || width <= 0 || height <= 0)
        return true;
    BoxBlurParameters box;
    const bool blur = computeBoxParameters(boxLength, amount, box);
    const LaneDivider divide{box.shiftDivide, box.multiplier};
    const int32_t half = blur ? int32_t(box.half) : 0;
    const std::size_t paddedLength = std::size_t(width) + 2 * std::size_t(half);
    std::unique_ptr<Value[]> scratch;
    if (blur) {
        scratch.reset(new (std::nothrow) Value[paddedLength + std::size_t(width)]);
        if (!scratch)
            return false;
    }
    Value* padded = scratch.get();
    Value* passOut = blur ? scratch.get() + paddedLength : nullptr;
    for (int32_t i = 0; i < height; ++i) {
        const Value* row = reinterpret_cast<const Value*>(source + std::ptrdiff_t(i) * sourceRowStride);
        const Value* result = row;
        if (blur) {
            for (int32_t pass = 0; pass < passes; ++pass) {
                padRow(result, width, half, padded);
                boxPass<Lanes>(padded, passOut, width, box, divide);
                result = passOut;
            }
        }
        uint8_t* column = destination + std::ptrdiff_t(i) * std::ptrdiff_t(sizeof(Value));
        for (int32_t k = 0; k < width; ++k)
            std::memcpy(column + std::ptrdiff_t(k) * destinationColumnStride, &result[k], sizeof(Value));
    }
    return true;
}

} // namespace

bool computeBoxParameters(int32_t length, double amount, BoxBlurParameters& out)
{
    const double b = std::min({amount, 254.0, length * 0.5});
    if (!(b > 1))
        return false;
    uint32_t c = 1;
    for (int32_t k = 0; k <= 6; ++k)
        if (b < double(1 << (k + 1))) {
            c = 1u << (6 - k);
            break;
        }
    const double d = b * 0.5 - 0.5;
    const uint32_t w = uint32_t(d);
    const uint32_t f = uint32_t(d * c - double(w) * c);
    const uint32_t total = c + 2 * c * w + 2 * f;
    out.half = w + 1;
    out.span = 2 * (w + 1);
    out.resolution = c;
    out.totalWeight = total;
    out.multiplier = (1u << 24) / total + 1;
    out.initialWeight = 2 * c * (w + 1);
    out.resolutionShift = bitIndexOfPower(c);
    out.edgeWeight = f;
    out.edgeComplement = c - f;
    out.edgeWeightBit = bitIndexOfPower(f);
    out.edgeComplementBit = bitIndexOfPower(c - f);
    out.middleCount = length - int32_t(2 * (w + 1));
    const bool exact = (total & (total - 1)) == 0 && out.edgeWeightBit == out.edgeComplementBit;
    out.shiftDivide = exact ? bitIndexOfPower(total) : 0;
    return true;
}

bool blurPixelRows(const uint8_t* source, int32_t sourceRowStride, uint8_t* destination,
                   int32_t destinationColumnStride, int32_t width, int32_t height, int32_t passes, double amount)
{
    return blurRows<PixelLanes>(source, sourceRowStride, destination, destinationColumnStride, width, height, passes,
                                amount, width);
}

bool blurAlphaRows(const uint8_t* source, int32_t sourceRowStride, uint8_t* destination,
                   int32_t destinationColumnStride, int32_t width, int32_t height, int32_t passes, double amount,
                   int32_t boxLength)
{
    return blurRows<AlphaLanes>(source, sourceRowStride, destination, destinationColumnStride, width, height, passes,
                                amount, boxLength > 0 ? boxLength : width);
}

} // namespace render
