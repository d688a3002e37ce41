#pragma once

#include <cstddef>
#include <cstdint>

namespace display {

struct MATRIX;

// Single-precision 4 x 4 matrix of the 3-D display: element m[4r + c] in row r, column c. Points
// are row vectors multiplied from the left, so row 3 holds the translation, and A x B applies A
// first. Script-visible results depend on these conventions; nothing here allocates.
struct Matrix4 {
    float m[16];

    float& at(int row, int column) { return m[4 * row + column]; }
    float at(int row, int column) const { return m[4 * row + column]; }

    static void copy(Matrix4& destination, const Matrix4& source);
    static void setDiagonal(Matrix4& m, float v);
    static void setFromDoubles(Matrix4& m, const double values[16]);
    // Any mode other than fixed (0, 2) or float (1) leaves m untouched.
    static void fromMatrix(Matrix4& m, const MATRIX& matrix, float zScale = 1);

    // replace sets m to the values; otherwise m = m x values. Every builder goes through it.
    static void setOrAppend(Matrix4& m, bool replace, const float values[16]);
    // Axis code 0 x, 1 y, 2 z; other codes do nothing. Angles in radians, counter-clockwise.
    static void principalRotation(Matrix4& m, bool replace, int axis, float angle);
    // The axis is taken as given, not normalized.
    static void axisRotation(Matrix4& m, bool replace, float x, float y, float z, float angle);
    static void fromQuaternion(Matrix4& m, bool replace, float x, float y, float z, float w);
    static void scaling(Matrix4& m, bool replace, float sx, float sy, float sz);
    static void translation(Matrix4& m, bool replace, float tx, float ty, float tz);
    // Returns the focal length.
    static float perspective(Matrix4& m, bool replace, float halfWidth, float halfHeight, float fieldOfView);
    static void prependPrincipalRotation(Matrix4& m, int axis, float angle);

    // destination may be a or b.
    static void multiply(Matrix4& destination, const Matrix4& a, const Matrix4& b);
    static void transpose(Matrix4& m);
    static void transformPoint(const Matrix4& m, const float point[3], float out[4]);
    // x and y (not z) divided by w when w is not 0.
    static void projectPoint(const Matrix4& m, const float point[3], float out[4]);
    // (x, y, 0, 1) through m x projection (or m alone), divided by w, rounded.
    static void projectTwipPoint(const Matrix4& m, int32_t x, int32_t y, const Matrix4* projection, int32_t& outX,
                                 int32_t& outY);
    static void projectPoint3(const Matrix4& m, const float point[3], const Matrix4* projection, int32_t out[3]);
    // count 3-vectors read step bytes apart.
    static void transformPoints(const Matrix4& m, const uint8_t* points, size_t step, size_t count, float (*out)[4]);
    // Triples of doubles through the affine part.
    static void transformVectors(const Matrix4& m, size_t count, double* vectors);
    static void transformVectors(const Matrix4& m, size_t count, const double* in, double* out);
    // out may equal in.
    static void transformVectors4(const Matrix4& m, float* out, const float* in, size_t count);
    static void normalizeVector(float v[4]);

    static float determinant(const Matrix4& m);
    // The determinant script content of older compatibility switches sees; equals -determinant
    // only for some matrices.
    static float determinantLegacy(const Matrix4& m);
    // False, m unchanged, when a pivot is exactly 0.
    static bool invert(Matrix4& m);

    // False when the upper-left 3 x 3 is singular. translation gets (m12, m13, m14, 0).
    static bool decompose(const Matrix4& m, float translation[4], Matrix4& rotation, float scale[3]);
    static bool decomposeWithShear(const Matrix4& m, float translation[4], Matrix4& shearXZYZ, Matrix4& shearXY,
                                   Matrix4& rotation, float scale[3]);
    static void eulerFromRotation(const Matrix4& rotation, float angles[3]);
    static bool decomposeEuler(const Matrix4& m, float translation[4], float angles[3], float scale[3]);
    static bool scaleIsSafe(const Matrix4& m, float sx, float sy, float sz);
    // Prepends a scaling; with check, an unsafe scale returns false and changes nothing.
    static bool scaleRows(Matrix4& m, bool check, float sx, float sy, float sz);

    // Quaternions are (x, y, z, w).
    static void toQuaternion(const Matrix4& m, bool normalize, float q[4]);
    static void slerp(const float a[4], const float b[4], float t, float out[4]);
    // Rotation slerped, translation interpolated linearly; scale and shear are not kept.
    static void interpolate(Matrix4& m, const Matrix4& target, float t);
    static void quaternionToAxisAngle(const float q[4], float axis[4], float& angle);

    // False, m unchanged, when the target is m's own position or the axes degenerate.
    static bool pointAt(Matrix4& m, const float target[3], const float up[3]);
};

} // namespace display
