#pragma once

#include <array>
#include <bit>
#include <cstdint>

// The arithmetic of the 2-D geometry records. Every renderer, hit test and bounds walk goes
// through these rounding rules, so two builds must give the same integers for the same inputs.
namespace display {

// (x·y + 0.5) >> 16 on the 64-bit product: halves round towards positive infinity.
inline int32_t fixedMul(int32_t x, int32_t y)
{
    return int32_t((int64_t(x) * y + 0x8000) >> 16);
}

// n / d in 16.16, halves away from zero, saturated; a zero divisor saturates by the sign of n.
int32_t fixedDiv(int64_t n, int64_t d);

struct SPOINT {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SPOINT&) const = default;
};

// Rectangle in twips; an empty rectangle has all four edges at emptyEdge (only xmin is tested).
struct SRECT {
    static constexpr int32_t emptyEdge = 0x7FFFFFF;
    int32_t xmin = emptyEdge;
    int32_t xmax = emptyEdge;
    int32_t ymin = emptyEdge;
    int32_t ymax = emptyEdge;

    bool isEmpty() const { return xmin == emptyEdge; }
    void setEmpty() { *this = SRECT(); }
    bool operator==(const SRECT&) const = default;
};

// Affine matrix. The coefficients are 16.16 fixed point in fixed mode and the bits of floats in
// float mode: one storage read two ways, as the records of movies and players share it.
struct MATRIX {
    enum Mode : uint32_t { Fixed = 0, Float = 1 };

    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
    uint32_t mode = Fixed;

    bool operator==(const MATRIX&) const = default;

    bool isFloat() const { return mode == Float; }
    float fa() const { return std::bit_cast<float>(a); }
    float fb() const { return std::bit_cast<float>(b); }
    float fc() const { return std::bit_cast<float>(c); }
    float fd() const { return std::bit_cast<float>(d); }
    void setFloats(float na, float nb, float nc, float nd);
    // a, b, c, d as floats (as stored in float mode, else times 2^-16), then tx and ty.
    static std::array<float, 6> toFloats(const MATRIX& source);

    static MATRIX identity(bool floatMode);
    static MATRIX translation(int32_t tx, int32_t ty, bool floatMode);
    static MATRIX scaleFixed(int32_t a, int32_t d);
    static MATRIX scaleFloat(float a, float d);
    static MATRIX rotationFixed(int32_t degrees16);
    static MATRIX rotationFloat(float degrees);

    // Keeps the mode; fixed mode truncates towards zero and saturates.
    void set(int32_t ntx, int32_t nty, double na, double nb, double nc, double nd);
    double getA() const;
    double getB() const;
    double getC() const;
    double getD() const;
    void setA(double v);
    void setB(double v);
    void setC(double v);
    void setD(double v);
    void toFloat();
    void toFixed();

    // b or c non-zero, by value.
    bool hasRotation() const;
    SPOINT transformPoint(SPOINT p) const;
    SPOINT deltaTransformPoint(SPOINT p) const;
    // Float mode only: no rounding to integers.
    void transformPointFloat(float x, float y, float& outX, float& outY) const;
    SRECT transformRect(const SRECT& r) const;
    // (xmin, ymin), (xmax, ymin), (xmin, ymax).
    void transformRectCorners(const SRECT& r, SPOINT out[3]) const;

    // first, then second. A float operand turns a fixed one into float mode in place.
    static MATRIX concat(MATRIX& first, MATRIX& second);
    static MATRIX concatFloat(const MATRIX& first, const MATRIX& second, bool roundHalfUp);
    // False with out the identity of floatMode when the matrix is singular.
    bool invert(MATRIX& out, bool floatMode) const;
    static MATRIX mapRectToRect(const SRECT& src, const SRECT& dst, bool floatMode);
    static MATRIX mapTriangleToTriangle(const SPOINT src[3], const SPOINT dst[3]);
    int32_t scaleLineWidth(int32_t width) const;
    // Scales and rotation in 16.16; skewed (when asked) tells whether the matrix is not scale then rotation.
    void decompose(int32_t& scaleX, int32_t& scaleY, int32_t& rotation, bool* skewed) const;

    bool isIdentity() const;
    bool isNearIdentity() const;
    bool isScaleOnly() const;
    bool isRotatedOrSkewed() const;
    // Converts other to this one's mode in place; tolerance in 1/65536 units.
    bool equalsWithin(MATRIX& other, int32_t tolerance) const;
    static bool linearEquals(MATRIX& m, MATRIX& n, bool floatMode);
    static MATRIX interpolate(MATRIX& from, MATRIX& to, int32_t t, bool floatMode);
};

int32_t pointLength(SPOINT v);
int32_t approxLength(SPOINT v);
int32_t approxDistance(SPOINT p, SPOINT q);
int32_t pointDistance(SPOINT p, SPOINT q);
// Summed in 64 bits: far-off coordinates of hostile geometry must not overflow.
SPOINT pointMidpoint(SPOINT p, SPOINT q);
// Direction from q to p in 16.16 degrees.
int32_t pointAngle(SPOINT p, SPOINT q);
SPOINT pointOnCircle(int32_t radius, int32_t degrees16, SPOINT centre);
void setVectorLength(SPOINT& v, int32_t length);

SPOINT rectPointAt(const SRECT& r, int index);
SRECT rectHuge();
void rectGrowLike(SRECT& r, const SRECT& oldReference, const SRECT& newReference);
SRECT rectUnion(const SRECT& a, const SRECT& b);
// Touching rectangles meet in a zero-width rectangle, which is not empty.
SRECT rectIntersect(const SRECT& a, const SRECT& b);
void rectIncludePoint(SRECT& r, SPOINT p);
bool rectNearlyEqual(const SRECT& a, const SRECT& b, int32_t tolerance);
void rectInset(SRECT& r, int32_t d);
void rectInflate(SRECT& r, int32_t d);

// t is a 16.16 fraction: 0 gives the first operand, 0x10000 the second.
SRECT rectLerp(const SRECT& a, const SRECT& b, int32_t t);
void lerp16x4(const uint16_t a[4], const uint16_t b[4], int32_t t, uint16_t out[4]);
void colorLerp(const uint8_t a[4], const uint8_t b[4], int32_t t, uint8_t out[4]);

uint32_t scalePixelByAlpha(uint32_t pixel, uint32_t alpha);
uint32_t unpremultiplyPixel(uint32_t pixel);
double degreesToRadians(double degrees);

// Float rectangle {xmin, ymin, xmax, ymax}; note the field order differs from SRECT.
struct FloatRect {
    static constexpr float emptyEdge = 134217728.0f;
    float xmin = emptyEdge;
    float ymin = emptyEdge;
    float xmax = emptyEdge;
    float ymax = emptyEdge;

    bool isEmpty() const;
    void includePoint(float x, float y);
    SRECT toSRECT() const;
};

struct FloatMatrix {
    float a = 1;
    float b = 0;
    float c = 0;
    float d = 1;
    float tx = 0;
    float ty = 0;

    // A singular matrix inverts to the identity.
    FloatMatrix invert() const;
    static FloatMatrix concat(const FloatMatrix& first, const FloatMatrix& second);
};

} // namespace display
