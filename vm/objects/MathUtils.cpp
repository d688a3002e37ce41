#include "vm/objects/MathUtils.h"

#include <bit>
#include <cmath>
#include <limits>

namespace vm {

namespace {
constexpr uint64_t kNaNBits = 0x7FFFFFFFE0000000ull;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;
constexpr uint64_t kMagnitudeMask = 0x7FFFFFFFFFFFFFFFull;

bool isInt32Integral(double y)
{
    return y >= -2147483648.0 && y <= 2147483647.0 && double(int32_t(y)) == y;
}
} // namespace

double vmNaN()
{
    return std::bit_cast<double>(kNaNBits);
}

int isInfinite(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    if ((bits & kMagnitudeMask) != kInfinityBits)
        return 0;
    return x < 0 ? -1 : 1;
}

bool isNaNValue(double x)
{
    return (std::bit_cast<uint64_t>(x) & kMagnitudeMask) > kInfinityBits;
}

bool isNegativeZero(double x)
{
    return std::bit_cast<uint64_t>(x) == 0x8000000000000000ull;
}

double ecmaToInteger(double x)
{
    if (isNaNValue(x))
        return 0;
    if (isInfinite(x) || x == 0)
        return x;
    if (isInt32Integral(x))
        return x;
    return std::trunc(x);
}

double ecmaPow(double x, double y)
{
    if (isNaNValue(y))
        return vmNaN();
    if (y == 0)
        return 1;
    if (isInt32Integral(y)) {
        int32_t n = int32_t(y);
        if (int infinite = isInfinite(x)) {
            if (n < 0)
                return infinite > 0 ? 0.0 : 1 / x;
            if (infinite > 0)
                return x;
            return (n & 1) ? x : -x;
        }
        uint32_t bits = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
        double result = 1;
        double base = x;
        while (bits) {
            if (bits & 1) {
                if (n > 0) {
                    result *= base;
                } else {
                    result /= base;
                    if (result == 0 && base != 0)
                        return std::pow(x, y);
                }
            }
            bits >>= 1;
            if (bits)
                base *= base;
        }
        return result;
    }
    if (int sign = isInfinite(y)) {
        double magnitude = std::fabs(x);
        if (magnitude == 1)
            return vmNaN();
        if ((magnitude > 1 && sign > 0) || (magnitude < 1 && sign < 0))
            return std::numeric_limits<double>::infinity();
        return 0;
    }
    if (isInfinite(x)) {
        if (y < 0)
            return 0;
        if (y < 1)
            return std::numeric_limits<double>::infinity();
        return x;
    }
    if (x < 0) {
        if (std::trunc(y) != y)
            return vmNaN();
        return std::fmod(y, 2) != 0 ? -std::pow(-x, y) : std::pow(-x, y);
    }
    if (x == 0)
        return y < 0 ? std::numeric_limits<double>::infinity() : 0;
    return std::pow(x, y);
}

uint32_t roundUpToPowerOfTwo(uint32_t n)
{
    uint32_t power = 2;
    while (power < n && power != 0x80000000u)
        power <<= 1;
    return power;
}

int32_t doubleToInt32(double x)
{
    if (x >= -2147483648.0 && x <= 2147483647.0) {
        int32_t truncated = int32_t(x);
        if (truncated != 0x7fffffff && truncated != int32_t(0x80000000u))
            return truncated;
    }
    if (isNaNValue(x) || isInfinite(x))
        return 0;
    double modulo = std::fmod(std::trunc(x), 4294967296.0);
    if (modulo < 0)
        modulo += 4294967296.0;
    return int32_t(uint32_t(modulo));
}

double mathRound(double x)
{
    return std::floor(x + 0.5);
}

double mathMin2(double a, double b, bool preferZeroOfFirst)
{
    if (isNaNValue(a))
        return a;
    if (isNaNValue(b))
        return b;
    if (a < b)
        return a;
    if (a == 0 && b == 0 && std::signbit(a))
        return preferZeroOfFirst ? a : b;
    return b;
}

double mathMax2(double a, double b, bool preferZeroOfFirst)
{
    if (isNaNValue(a))
        return a;
    if (isNaNValue(b))
        return b;
    if (a > b)
        return a;
    if (a == 0 && b == 0 && !std::signbit(a))
        return preferZeroOfFirst ? a : b;
    return b;
}

} // namespace vm
