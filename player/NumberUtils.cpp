#include "player/NumberUtils.h"

#include "platform/host/core/Clock.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace player {

namespace {

constexpr int kAtanFractionBits = 25;
constexpr std::int64_t kAtanCoefficients[11] = {0,         1922527331, -384492,    -640841711, 4459892,  381432251,
                                                -104783335, -174281885, 172290461, -51671014,  -30088283};
constexpr std::int64_t kAtanNodes[10] = {0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988};

// Quarter-degree steps of the first quadrant, scaled by 2^31; the last entry is exactly 2^31.
const std::array<std::uint32_t, 361>& sineTable()
{
    static const std::array<std::uint32_t, 361> table = [] {
        std::array<std::uint32_t, 361> entries{};
        const long double pi = 3.14159265358979323846264338327950288L;
        for (int k = 0; k < 360; ++k)
            entries[k] = static_cast<std::uint32_t>(std::llround(std::sin(k / 4.0L * pi / 180.0L) * 2147483648.0L));
        entries[360] = 0x80000000u;
        return entries;
    }();
    return table;
}

std::int64_t degrees(int degreesValue, int bits)
{
    return static_cast<std::int64_t>(degreesValue) << bits;
}

std::int64_t reduceAngle(std::int64_t angle, int angleBits)
{
    std::int64_t fullTurn = degrees(360, angleBits);
    angle %= fullTurn;
    if (angle < 0)
        angle += fullTurn;
    return angle;
}

// Sine of an angle in [0, 90] degrees, scaled to resultBits.
std::int32_t firstQuadrantSine(std::int64_t angle, int angleBits, int resultBits)
{
    const auto& table = sineTable();
    std::int64_t index;
    std::int64_t remainder = 0;
    if (angleBits >= 2) {
        index = (angle >> (angleBits - 2)) & 0x1FF;
        remainder = angle - (index << (angleBits - 2));
    } else {
        index = (angle << (2 - angleBits)) & 0x1FF;
    }
    std::int64_t low = table[index];
    std::int64_t high = index < 360 ? table[index + 1] : low;
    std::int64_t value = low;
    if (remainder) {
        int stepBits = angleBits - 2;
        std::int64_t rounding = stepBits > 0 ? std::int64_t{1} << (stepBits - 1) : 0;
        value += ((high - low) * remainder + rounding) >> stepBits;
    }
    return static_cast<std::int32_t>((value + (std::int64_t{1} << (30 - resultBits))) >> (31 - resultBits));
}

std::int64_t atanPolynomial(std::int64_t ratio, int ratioBits, int resultBits)
{
    std::int64_t t = ratioBits <= kAtanFractionBits ? ratio << (kAtanFractionBits - ratioBits)
                                                    : ratio >> (ratioBits - kAtanFractionBits);
    std::int64_t d = kAtanCoefficients[10];
    for (int i = 9; i >= 0; --i)
        d = kAtanCoefficients[i] + (((t - kAtanNodes[i]) * d + (std::int64_t{1} << 24)) >> kAtanFractionBits);
    int shift = kAtanFractionBits - resultBits;
    if (shift <= 0)
        return d << -shift;
    return (d + (std::int64_t{1} << (shift - 1))) >> shift;
}

std::int32_t noiseTail(std::uint32_t x)
{
    auto mixed = [](std::uint32_t v) {
        return (v ^ (v << 13)) - static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> 21);
    };
    x = x + ((x * (x * x * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    return static_cast<std::int32_t>(mixed(x));
}

std::uint32_t noiseHead(std::uint32_t x)
{
    return (x ^ (x << 13)) - static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 21);
}

}  // namespace

double quietNaN()
{
    return std::bit_cast<double>(std::uint64_t{0x7FFFFFFFFFFFFFFF});
}

double positiveInfinity()
{
    return std::numeric_limits<double>::infinity();
}

int infinitySign(double x)
{
    if (x == std::numeric_limits<double>::infinity())
        return 1;
    if (x == -std::numeric_limits<double>::infinity())
        return -1;
    return 0;
}

bool isNaN(double x)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    return (bits & 0x7FF0000000000000) == 0x7FF0000000000000 && (bits & 0x000FFFFFFFFFFFFF) != 0;
}

bool sameValue(double a, double b)
{
    if (isNaN(a) || isNaN(b) || infinitySign(a) != infinitySign(b))
        return false;
    return a == b;
}

double moduloOrNaN(double a, double b)
{
    return b == 0 ? quietNaN() : std::fmod(a, b);
}

double truncateToInteger(double x)
{
    return std::copysign(std::floor(std::fabs(x)), x);
}

double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

std::int32_t integerNoise(std::int32_t x)
{
    return noiseTail(noiseHead(static_cast<std::uint32_t>(x)));
}

std::uint32_t nextPowerOfTwo(std::uint32_t n)
{
    std::uint32_t power = 2;
    while (power < n && power < 0x80000000u)
        power <<= 1;
    return power;
}

std::int32_t fixedSin(std::int32_t angle, int angleBits, int resultBits)
{
    std::int64_t reduced = reduceAngle(angle, angleBits);
    std::int64_t half = degrees(180, angleBits);
    std::int64_t quarter = degrees(90, angleBits);
    std::int64_t f = reduced >= half ? reduced - half : reduced;
    if (f > quarter)
        f = half - f;
    std::int32_t value = firstQuadrantSine(f, angleBits, resultBits);
    return reduced >= half ? -value : value;
}

std::int32_t fixedCos(std::int32_t angle, int angleBits, int resultBits)
{
    std::int64_t reduced = reduceAngle(angle, angleBits);
    std::int64_t quarter = degrees(90, angleBits);
    std::int64_t half = degrees(180, angleBits);
    std::int64_t threeQuarters = degrees(270, angleBits);
    std::int64_t f;
    if (reduced >= threeQuarters)
        f = reduced - threeQuarters;
    else if (reduced < quarter)
        f = quarter - reduced;
    else if (reduced <= half)
        f = reduced - quarter;
    else
        f = threeQuarters - reduced;
    std::int32_t value = firstQuadrantSine(f, angleBits, resultBits);
    return (reduced >= quarter && reduced < threeQuarters) ? -value : value;
}

std::int32_t fixedAtan2(std::int32_t y, std::int32_t x, int ratioBits, int resultBits)
{
    std::int64_t right = degrees(90, resultBits);
    if (x == 0)
        return static_cast<std::int32_t>(y >= 0 ? right : -right);
    std::int64_t numerator = static_cast<std::int64_t>(y) * (std::int64_t{1} << ratioBits);
    std::int64_t denominator = x;
    bool negative = (numerator < 0) != (denominator < 0);
    std::uint64_t absNumerator = static_cast<std::uint64_t>(numerator < 0 ? -numerator : numerator);
    std::uint64_t absDenominator = static_cast<std::uint64_t>(denominator < 0 ? -denominator : denominator);
    std::uint64_t magnitude = (2 * absNumerator + absDenominator) / (2 * absDenominator);
    std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit)
        magnitude = limit;

    std::uint64_t one = std::uint64_t{1} << ratioBits;
    std::int64_t angle;
    if (magnitude > one) {
        std::uint64_t inverse = (one * one + magnitude / 2) / magnitude;
        angle = right - atanPolynomial(static_cast<std::int64_t>(inverse), ratioBits, resultBits);
    } else {
        angle = atanPolynomial(static_cast<std::int64_t>(magnitude), ratioBits, resultBits);
    }
    if (negative && magnitude)
        angle = -angle;
    if (x < 0)
        angle += y >= 0 ? degrees(180, resultBits) : -degrees(180, resultBits);
    return static_cast<std::int32_t>(angle);
}

std::uint32_t getTickMs()
{
    return static_cast<std::uint32_t>(platform::host::Clock::current().monotonicNanoseconds() / 1000000u);
}

}  // namespace player
