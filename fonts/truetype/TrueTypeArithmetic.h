#pragma once

#include <cstdint>

namespace fonts {

// Fixed-point helpers shared by the TrueType driver and its interpreter. 26.6 is pixels × 64,
// 2.14 is ±2 with 0x4000 = 1.0, everything else 16.16.

struct UnitVector
{
    int16_t x, y;
};

// a·b/c on a 64-bit product, rounded half away from zero; saturates to ±0x7fffffff.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);
// (a·b + 2^13) >> 14 on the 64-bit product.
int32_t mulBy2Dot14(int32_t a, int32_t b);
// (a·b + 8192) >> 14 as a 16-bit result.
int16_t mul2Dot14(int32_t a, int32_t b);
int32_t mul26Dot6(int32_t a, int32_t b);
// (a << 6) / b truncated; saturates by the signs when the quotient does not fit.
int32_t div26Dot6(int32_t a, int32_t b);
// (a << 14) / b as a 16-bit result; 0 when b is 0.
int16_t div2Dot14(int32_t a, int32_t b);
// The 2.14 unit vector of (x, y); (0, 0) gives (0x4000, 0).
UnitVector unitVector(int32_t x, int32_t y);
int32_t maxMagnitude(int32_t a, int32_t b);
// log2 of a power of two, else -1.
int32_t log2Exact(uint32_t value);
int32_t trailingZeros(uint32_t value);

// 3×3 matrices of 16.16 values with a 2.30 perspective term at [2][2].
struct TrueTypeMatrix
{
    int32_t m[3][3];

    static TrueTypeMatrix identity();
    bool isUniformScale() const { return m[0][0] == m[1][1] && m[0][0] >= 0 && m[0][1] == 0 && m[1][0] == 0; }
    bool isIdentity() const
    {
        return m[0][0] == 0x10000 && m[1][1] == 0x10000 && m[0][1] == 0 && m[1][0] == 0;
    }
    bool isAxisAligned() const { return m[0][0] > 0 && m[1][1] > 0 && m[0][1] == 0 && m[1][0] == 0; }
    bool isUnitScale() const;
    bool hasRotation() const { return (m[0][1] != 0 || m[1][0] != 0) && (m[0][0] != 0 || m[1][1] != 0); }
    bool has45Degrees() const;
    // 0 positive diagonal, 1 and 3 quarter turns, 2 both diagonal terms negative, 4 anything else.
    int32_t classifyRotation() const;
    void scaleForResolution(int32_t pointSize, int32_t dpiX, int32_t dpiY);
    void removePerspective();
};

// 2×2 linear part plus offsets, for component placement.
struct ComponentMatrix
{
    int32_t xx = 0x10000, xy = 0, yx = 0, yy = 0x10000;
    int32_t dx = 0, dy = 0;

    bool isIdentity() const { return xx == 0x10000 && yy == 0x10000 && xy == 0 && yx == 0; }
    // this = m · this (the 2×2 m applied after this transform).
    void concat(const ComponentMatrix& m);
};

// Applies the 2×2 part of `matrix`, divided by the scales sx, sy (unless 1.0) and multiplied by fx,
// fy, to n points; a zero scale sets every point to 0.
void transformPoints(int32_t n, int32_t* xs, int32_t* ys, const TrueTypeMatrix& matrix, int32_t sx, int32_t sy,
                     int32_t fx, int32_t fy);

} // namespace fonts
