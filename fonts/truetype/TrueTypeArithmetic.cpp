#include "fonts/truetype/TrueTypeArithmetic.h"

#include "fonts/core/FixedPoint.h"

#include <cmath>
#include <cstdlib>

namespace fonts {

namespace {

uint64_t magnitude64(int64_t v)
{
    return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
}

int32_t saturate(bool negative, uint64_t value)
{
    if (value > 0x7FFFFFFF)
        return negative ? -0x7FFFFFFF : 0x7FFFFFFF;
    return negative ? -int32_t(value) : int32_t(value);
}

} // namespace

int32_t mulDiv(int32_t a, int32_t b, int32_t c)
{
    const int64_t product = int64_t{a} * b;
    const bool negative = (product < 0) != (c < 0);
    if (c == 0)
        return negative || product < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
    const uint64_t divisor = magnitude64(c);
    return saturate(negative && product != 0, (magnitude64(product) + divisor / 2) / divisor);
}

int32_t mulBy2Dot14(int32_t a, int32_t b)
{
    return int32_t((int64_t{a} * b + 0x2000) >> 14);
}

int16_t mul2Dot14(int32_t a, int32_t b)
{
    return int16_t((int64_t{a} * b + 8192) >> 14);
}

int32_t mul26Dot6(int32_t a, int32_t b)
{
    if (std::abs(int64_t{a}) < 46341 && std::abs(int64_t{b}) < 46341)
        return (a * b + 32) >> 6;
    const bool negative = (a < 0) != (b < 0);
    const uint64_t value = (magnitude64(a) * magnitude64(b) + 32) >> 6;
    return negative ? -int32_t(uint32_t(value)) : int32_t(uint32_t(value));
}

int32_t div26Dot6(int32_t a, int32_t b)
{
    const bool negative = (a < 0) != (b < 0);
    const uint64_t ua = magnitude64(a);
    const uint64_t ub = magnitude64(b);
    if (ub == 0 || (ua >> 26) >= ub)
        return negative ? int32_t(0x80000000u) : 0x7FFFFFFF;
    const uint64_t q = (ua << 6) / ub;
    return negative ? -int32_t(q) : int32_t(q);
}

int16_t div2Dot14(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    return int16_t((int64_t{a} * 0x4000) / b);
}

UnitVector unitVector(int32_t x, int32_t y)
{
    if (x == 0 && y == 0)
        return {0x4000, 0};
    const double length = std::sqrt(double(x) * double(x) + double(y) * double(y));
    return {int16_t(std::lround(double(x) * 16384.0 / length)), int16_t(std::lround(double(y) * 16384.0 / length))};
}

int32_t maxMagnitude(int32_t a, int32_t b)
{
    const uint64_t ma = magnitude64(a), mb = magnitude64(b);
    return int32_t(ma > mb ? ma : mb);
}

int32_t log2Exact(uint32_t value)
{
    if (value == 0 || (value & (value - 1)) != 0)
        return -1;
    return trailingZeros(value);
}

int32_t trailingZeros(uint32_t value)
{
    return value == 0 ? 32 : __builtin_ctz(value);
}

TrueTypeMatrix TrueTypeMatrix::identity()
{
    return {{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
}

bool TrueTypeMatrix::isUnitScale() const
{
    return std::abs(m[0][0]) == 0x10000 && std::abs(m[1][1]) == 0x10000 && m[0][1] == 0 && m[1][0] == 0;
}

bool TrueTypeMatrix::has45Degrees() const
{
    return std::abs(std::abs(int64_t{m[0][0]}) - std::abs(int64_t{m[0][1]})) < 34 ||
           std::abs(std::abs(int64_t{m[1][0]}) - std::abs(int64_t{m[1][1]})) < 34;
}

int32_t TrueTypeMatrix::classifyRotation() const
{
    if (m[0][1] == 0 && m[1][0] == 0) {
        if (m[0][0] > 0 && m[1][1] > 0)
            return 0;
        if (m[0][0] < 0 && m[1][1] < 0)
            return 2;
        return 4;
    }
    if (m[0][0] == 0 && m[1][1] == 0) {
        if (m[0][1] > 0 && m[1][0] < 0)
            return 1;
        if (m[0][1] < 0 && m[1][0] > 0)
            return 3;
    }
    return 4;
}

void TrueTypeMatrix::scaleForResolution(int32_t pointSize, int32_t dpiX, int32_t dpiY)
{
    const int32_t sx = FixedMulDiv(pointSize, dpiX, 72);
    const int32_t sy = FixedMulDiv(pointSize, dpiY, 72);
    for (int row = 0; row < 3; ++row) {
        if (sx != 0x10000)
            m[row][0] = FixedMul(m[row][0], sx);
        if (sy != 0x10000)
            m[row][1] = FixedMul(m[row][1], sy);
    }
}

void TrueTypeMatrix::removePerspective()
{
    if (m[0][2] == 0 && m[1][2] == 0 && m[2][2] == 0x40000000) {
        m[2][2] = 0x10000;
        return;
    }
    const int32_t w = m[2][2] == 0 ? 1 : m[2][2];
    for (int j = 0; j < 2; ++j) {
        m[0][j] -= mulDiv(m[0][2], m[2][j], w);
        m[1][j] -= mulDiv(m[1][2], m[2][j], w);
    }
    m[2][0] = 0;
    m[2][1] = 0;
    m[2][2] = (m[2][2] + 2) >> 14;
}

void ComponentMatrix::concat(const ComponentMatrix& o)
{
    const int32_t nxx = FixedMul(xx, o.xx) + FixedMul(xy, o.yx);
    const int32_t nxy = FixedMul(xx, o.xy) + FixedMul(xy, o.yy);
    const int32_t nyx = FixedMul(yx, o.xx) + FixedMul(yy, o.yx);
    const int32_t nyy = FixedMul(yx, o.xy) + FixedMul(yy, o.yy);
    xx = nxx;
    xy = nxy;
    yx = nyx;
    yy = nyy;
}

void transformPoints(int32_t n, int32_t* xs, int32_t* ys, const TrueTypeMatrix& matrix, int32_t sx, int32_t sy,
                     int32_t fx, int32_t fy)
{
    if (sx == 0 || sy == 0) {
        for (int32_t i = 0; i < n; ++i)
            xs[i] = ys[i] = 0;
        return;
    }
    int32_t a = matrix.m[0][0], b = matrix.m[0][1], c = matrix.m[1][0], d = matrix.m[1][1];
    if (sx != 0x10000) {
        a = FixedDiv(a, sx);
        b = FixedDiv(b, sx);
    }
    if (sy != 0x10000) {
        c = FixedDiv(c, sy);
        d = FixedDiv(d, sy);
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = FixedMul(xs[i], a) + FixedMul(ys[i], c);
        int32_t y = FixedMul(xs[i], b) + FixedMul(ys[i], d);
        if (fx != 0x10000)
            x = FixedMul(x, fx);
        if (fy != 0x10000)
            y = FixedMul(y, fy);
        xs[i] = x;
        ys[i] = y;
    }
}

} // namespace fonts
