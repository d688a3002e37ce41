#include "display/Matrix4.h"

#include "display/Geometry.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <utility>

namespace display {

namespace {

constexpr float identityValues[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float dot4(const float a[4], const float b[4])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void cross3(const float a[3], const float b[3], float out[3])
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float determinant3(const Matrix4& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

// Normalizes the first three values of a row of four by their length; a length within 0.001 of 1
// is reported as exactly 1.
float normalizeRow(float row[4])
{
    float length = std::sqrt(dot3(row, row));
    if (!(length > 0))
        length = 0;
    for (int i = 0; i < 4; ++i)
        row[i] /= length;
    return std::fabs(length - 1) < 0.001f ? 1.0f : length;
}

void subtractProjection(float row[4], const float onto[4], float amount)
{
    for (int i = 0; i < 4; ++i)
        row[i] -= onto[i] * amount;
}

// I + k (u ⊗ v) over the upper-left 3 x 3.
void shearMatrix(Matrix4& out, float k, const float u[3], const float v[3])
{
    Matrix4::setDiagonal(out, 1);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.at(row, column) += k * u[row] * v[column];
}

} // namespace

void Matrix4::copy(Matrix4& destination, const Matrix4& source)
{
    std::memcpy(destination.m, source.m, sizeof destination.m);
}

void Matrix4::setDiagonal(Matrix4& m, float v)
{
    for (int i = 0; i < 16; ++i)
        m.m[i] = i % 5 == 0 ? v : 0.0f;
}

void Matrix4::setFromDoubles(Matrix4& m, const double values[16])
{
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(values[i]);
}

void Matrix4::fromMatrix(Matrix4& m, const MATRIX& matrix, float zScale)
{
    float a, b, c, d;
    if (matrix.mode == 0 || matrix.mode == 2) {
        a = float(matrix.a) / 65536.0f;
        b = float(matrix.b) / 65536.0f;
        c = float(matrix.c) / 65536.0f;
        d = float(matrix.d) / 65536.0f;
    } else if (matrix.mode == 1) {
        a = matrix.fa();
        b = matrix.fb();
        c = matrix.fc();
        d = matrix.fd();
    } else {
        return;
    }
    const float values[16] = {a, b, 0, 0, c, d, 0, 0, 0, 0, zScale, 0, float(matrix.tx), float(matrix.ty), 0, 1};
    std::memcpy(m.m, values, sizeof values);
}

void Matrix4::setOrAppend(Matrix4& m, bool replace, const float values[16])
{
    if (replace) {
        std::memcpy(m.m, values, sizeof m.m);
        return;
    }
    Matrix4 right;
    std::memcpy(right.m, values, sizeof right.m);
    multiply(m, m, right);
}

void Matrix4::principalRotation(Matrix4& m, bool replace, int axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    switch (axis) {
    case 0: {
        const float values[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        setOrAppend(m, replace, values);
        break;
    }
    case 1: {
        const float values[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
        setOrAppend(m, replace, values);
        break;
    }
    case 2: {
        const float values[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        setOrAppend(m, replace, values);
        break;
    }
    default:
        break;
    }
}

void Matrix4::axisRotation(Matrix4& m, bool replace, float x, float y, float z, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float k = 1 - c;
    const float values[16] = {x * x * k + c,     x * y * k + z * s, x * z * k - y * s, 0,
                              x * y * k - z * s, y * y * k + c,     y * z * k + x * s, 0,
                              x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0,
                              0,                 0,                 0,                 1};
    setOrAppend(m, replace, values);
}

void Matrix4::fromQuaternion(Matrix4& m, bool replace, float x, float y, float z, float w)
{
    const float values[16] = {1 - 2 * (y * y + z * z), 2 * x * y + 2 * z * w,   2 * x * z - 2 * y * w,   0,
                              2 * x * y - 2 * z * w,   1 - 2 * (x * x + z * z), 2 * y * z + 2 * x * w,   0,
                              2 * x * z + 2 * y * w,   2 * y * z - 2 * x * w,   1 - 2 * (x * x + y * y), 0,
                              0,                       0,                       0,                       1};
    setOrAppend(m, replace, values);
}

void Matrix4::scaling(Matrix4& m, bool replace, float sx, float sy, float sz)
{
    const float values[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
    setOrAppend(m, replace, values);
}

void Matrix4::translation(Matrix4& m, bool replace, float tx, float ty, float tz)
{
    const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
    setOrAppend(m, replace, values);
}

float Matrix4::perspective(Matrix4& m, bool replace, float halfWidth, float halfHeight, float fieldOfView)
{
    const float f = std::cos(fieldOfView / 2) / std::sin(fieldOfView / 2);
    const float values[16] = {f, 0, 0, 0, 0, f * halfWidth / halfHeight, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    setOrAppend(m, replace, values);
    return f * halfWidth;
}

void Matrix4::prependPrincipalRotation(Matrix4& m, int axis, float angle)
{
    Matrix4 rotation;
    setDiagonal(rotation, 1);
    principalRotation(rotation, true, axis, angle);
    if (axis >= 0 && axis <= 2)
        multiply(m, rotation, m);
}

void Matrix4::multiply(Matrix4& destination, const Matrix4& a, const Matrix4& b)
{
    float product[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product[4 * row + column] = a.at(row, 0) * b.at(0, column) + a.at(row, 1) * b.at(1, column) +
                                        a.at(row, 2) * b.at(2, column) + a.at(row, 3) * b.at(3, column);
    std::memcpy(destination.m, product, sizeof product);
}

void Matrix4::transpose(Matrix4& m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(m.m[4 * row + column], m.m[4 * column + row]);
}

void Matrix4::transformPoint(const Matrix4& m, const float point[3], float out[4])
{
    const float x = point[0], y = point[1], z = point[2];
    for (int column = 0; column < 4; ++column)
        out[column] = x * m.at(0, column) + y * m.at(1, column) + z * m.at(2, column) + m.at(3, column);
}

void Matrix4::projectPoint(const Matrix4& m, const float point[3], float out[4])
{
    transformPoint(m, point, out);
    if (out[3] != 0) {
        out[0] /= out[3];
        out[1] /= out[3];
    }
}

void Matrix4::projectTwipPoint(const Matrix4& m, int32_t x, int32_t y, const Matrix4* projection, int32_t& outX,
                               int32_t& outY)
{
    const float point[3] = {float(x), float(y), 0};
    int32_t out[3];
    projectPoint3(m, point, projection, out);
    outX = out[0];
    outY = out[1];
}

void Matrix4::projectPoint3(const Matrix4& m, const float point[3], const Matrix4* projection, int32_t out[3])
{
    Matrix4 full;
    if (projection)
        multiply(full, m, *projection);
    else
        copy(full, m);
    float projected[4];
    projectPoint(full, point, projected);
    out[0] = int32_t(std::lrintf(projected[0]));
    out[1] = int32_t(std::lrintf(projected[1]));
    out[2] = int32_t(std::lrintf(projected[2]));
}

void Matrix4::transformPoints(const Matrix4& m, const uint8_t* points, size_t step, size_t count, float (*out)[4])
{
    for (size_t i = 0; i < count; ++i) {
        float point[3];
        std::memcpy(point, points + i * step, sizeof point);
        transformPoint(m, point, out[i]);
    }
}

void Matrix4::transformVectors(const Matrix4& m, size_t count, double* vectors)
{
    transformVectors(m, count, vectors, vectors);
}

void Matrix4::transformVectors(const Matrix4& m, size_t count, const double* in, double* out)
{
    const float* e = m.m;
    for (size_t i = 0; i < count; ++i, in += 3, out += 3) {
        const double x = in[0], y = in[1], z = in[2];
        out[0] = e[12] + x * e[0] + y * e[4] + z * e[8];
        out[1] = e[13] + x * e[1] + y * e[5] + z * e[9];
        out[2] = e[14] + x * e[2] + y * e[6] + z * e[10];
    }
}

void Matrix4::transformVectors4(const Matrix4& m, float* out, const float* in, size_t count)
{
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        float result[4];
        for (int column = 0; column < 4; ++column)
            result[column] = in[0] * m.at(0, column) + in[1] * m.at(1, column) + in[2] * m.at(2, column) +
                             in[3] * m.at(3, column);
        std::memcpy(out, result, sizeof result);
    }
}

void Matrix4::normalizeVector(float v[4])
{
    const float length = std::sqrt(dot3(v, v));
    if (length == 0)
        return;
    for (int i = 0; i < 4; ++i)
        v[i] /= length;
}

float Matrix4::determinant(const Matrix4& m)
{
    const float* e = m.m;
    if (e[3] == 0 && e[7] == 0 && e[11] == 0)
        return e[15] * determinant3(m);
    // Expansion by 2 x 2 minors of the top two rows against the bottom two.
    const float s0 = e[0] * e[5] - e[4] * e[1];
    const float s1 = e[0] * e[6] - e[4] * e[2];
    const float s2 = e[0] * e[7] - e[4] * e[3];
    const float s3 = e[1] * e[6] - e[5] * e[2];
    const float s4 = e[1] * e[7] - e[5] * e[3];
    const float s5 = e[2] * e[7] - e[6] * e[3];
    const float c5 = e[10] * e[15] - e[14] * e[11];
    const float c4 = e[9] * e[15] - e[13] * e[11];
    const float c3 = e[9] * e[14] - e[13] * e[10];
    const float c2 = e[8] * e[15] - e[12] * e[11];
    const float c1 = e[8] * e[14] - e[12] * e[10];
    const float c0 = e[8] * e[13] - e[12] * e[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

float Matrix4::determinantLegacy(const Matrix4& m)
{
    // The pair of rows (a, b) left for each (i, j), indexed [i][j].
    static constexpr int pairs[4][4][2] = {
        {{0, 0}, {2, 3}, {1, 3}, {1, 2}},
        {{2, 3}, {0, 0}, {0, 3}, {0, 2}},
        {{1, 3}, {0, 3}, {0, 0}, {0, 2}},
        {{1, 2}, {0, 2}, {0, 1}, {0, 0}},
    };
    static constexpr float rowSigns[3] = {1, -1, 1};
    float result = 0;
    for (int i = 0; i < 4; ++i) {
        const float lead = m.at(i, 3);
        if (lead == 0)
            continue;
        float sum = 0;
        int rank = 0;
        for (int j = 0; j < 4; ++j) {
            if (j == i)
                continue;
            const float sign = rowSigns[rank++];
            const float entry = m.at(j, 2);
            if (entry == 0)
                continue;
            const int a = pairs[i][j][0], b = pairs[i][j][1];
            sum += sign * entry * (m.at(a, 0) * m.at(b, 1) - m.at(a, 1) * m.at(b, 0));
        }
        result += (i % 2 == 0 ? 1.0f : -1.0f) * lead * sum;
    }
    return result;
}

bool Matrix4::invert(Matrix4& m)
{
    // Row r of the left half is column r of m; the inverse is read back the same way.
    float work[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            work[r][c] = m.at(c, r);
            work[r][4 + c] = r == c ? 1.0f : 0.0f;
        }

    for (int column = 0; column < 4; ++column) {
        int pivot = 3;
        for (int r = 2; r >= column; --r)
            if (std::fabs(work[r][column]) > std::fabs(work[pivot][column]))
                pivot = r;
        if (work[pivot][column] == 0)
            return false;
        if (pivot != column)
            std::swap(work[pivot], work[column]);
        for (int r = column + 1; r < 4; ++r) {
            const float factor = work[r][column] / work[column][column];
            if (factor == 0)
                continue;
            for (int c = column; c < 4; ++c)
                work[r][c] -= factor * work[column][c];
            for (int c = 4; c < 8; ++c)
                if (work[column][c] != 0)
                    work[r][c] -= factor * work[column][c];
        }
    }

    for (int column = 3; column >= 0; --column) {
        const float pivot = work[column][column];
        for (int c = 4; c < 8; ++c)
            work[column][c] /= pivot;
        for (int r = column - 1; r >= 0; --r) {
            const float factor = work[r][column];
            for (int c = 4; c < 8; ++c)
                work[r][c] -= factor * work[column][c];
        }
    }

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.at(c, r) = work[r][4 + c];
    return true;
}

bool Matrix4::decompose(const Matrix4& m, float translation[4], Matrix4& rotation, float scale[3])
{
    if (determinant3(m) == 0)
        return false;
    translation[0] = m.m[12];
    translation[1] = m.m[13];
    translation[2] = m.m[14];
    translation[3] = 0;

    float r0[4], r1[4], r2[4];
    std::memcpy(r0, &m.m[0], sizeof r0);
    scale[0] = normalizeRow(r0);

    std::memcpy(r1, &m.m[4], sizeof r1);
    subtractProjection(r1, r0, dot4(&m.m[4], r0));
    scale[1] = normalizeRow(r1);

    std::memcpy(r2, &m.m[8], sizeof r2);
    subtractProjection(r2, r0, dot4(&m.m[8], r0));
    subtractProjection(r2, r1, dot4(&m.m[8], r1));
    scale[2] = normalizeRow(r2);

    float across[3];
    cross3(r1, r2, across);
    if (std::fabs(dot3(r0, across) + 1) < 0.00001f) {
        scale[2] = -scale[2];
        r2[0] = -r2[0];
        r2[1] = -r2[1];
        r2[2] = -r2[2];
        r2[3] = 1;
    }

    std::memcpy(&rotation.m[0], r0, sizeof r0);
    std::memcpy(&rotation.m[4], r1, sizeof r1);
    std::memcpy(&rotation.m[8], r2, sizeof r2);
    const float lastRow[4] = {0, 0, 0, 1};
    std::memcpy(&rotation.m[12], lastRow, sizeof lastRow);
    return true;
}

bool Matrix4::decomposeWithShear(const Matrix4& m, float translation[4], Matrix4& shearXZYZ, Matrix4& shearXY,
                                 Matrix4& rotation, float scale[3])
{
    if (!decompose(m, translation, rotation, scale))
        return false;
    const float* r0 = &rotation.m[0];
    const float* r1 = &rotation.m[4];
    const float* r2 = &rotation.m[8];

    shearXY = Matrix4{};
    shearMatrix(shearXY, dot4(&m.m[4], r0) / scale[1], r1, r0);

    const float p = dot4(&m.m[8], r0);
    const float q = dot4(&m.m[8], r1);
    const float t = std::sqrt(p * p + q * q) / scale[2];
    if (t == 0) {
        setDiagonal(shearXZYZ, 1);
        return true;
    }
    float w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = (r0[i] * p + r1[i] * q) / (scale[2] * t);
    shearMatrix(shearXZYZ, t, r2, w);
    return true;
}

void Matrix4::eulerFromRotation(const Matrix4& rotation, float angles[3])
{
    const float* r = rotation.m;
    const float y = -std::asin(r[2]);
    angles[1] = y;
    if (std::fabs(std::cos(y)) >= 0.00001f) {
        angles[0] = std::atan2(r[6], r[10]);
        angles[2] = std::atan2(r[1], r[0]);
    } else {
        angles[0] = std::atan2(r[4], r[5]);
        angles[2] = 0;
    }
}

bool Matrix4::decomposeEuler(const Matrix4& m, float translation[4], float angles[3], float scale[3])
{
    Matrix4 rotation;
    if (!decompose(m, translation, rotation, scale))
        return false;
    eulerFromRotation(rotation, angles);
    return true;
}

bool Matrix4::scaleIsSafe(const Matrix4& m, float sx, float sy, float sz)
{
    const float factors[3] = {std::fabs(sx), std::fabs(sy), std::fabs(sz)};
    if (factors[0] < 0.00001f || factors[1] < 0.00001f || factors[2] < 0.00001f)
        return false;
    if (factors[0] > 1 && factors[1] > 1 && factors[2] > 1)
        return true;
    float translation[4], scale[3];
    Matrix4 rotation;
    if (!decompose(m, translation, rotation, scale))
        return false;
    return std::fabs(scale[0]) >= 0.00001f && std::fabs(scale[1]) >= 0.00001f && std::fabs(scale[2]) >= 0.00001f;
}

bool Matrix4::scaleRows(Matrix4& m, bool check, float sx, float sy, float sz)
{
    if (check && !scaleIsSafe(m, sx, sy, sz))
        return false;
    const float factors[3] = {sx, sy, sz};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m.at(row, column) *= factors[row];
    return true;
}

void Matrix4::toQuaternion(const Matrix4& m, bool normalize, float q[4])
{
    const float trace = m.m[0] + m.m[5] + m.m[10];
    if (trace > 0) {
        const float s = std::sqrt(trace + 1);
        q[3] = s / 2;
        const float h = 0.5f / s;
        q[0] = h * (m.m[6] - m.m[9]);
        q[1] = h * (m.m[8] - m.m[2]);
        q[2] = h * (m.m[1] - m.m[4]);
    } else {
        static constexpr int next[3] = {1, 2, 0};
        int i = 0;
        if (m.m[10] > std::max(m.m[0], m.m[5]))
            i = 2;
        else if (m.m[0] < m.m[5])
            i = 1;
        const int j = next[i];
        const int k = next[j];
        float s = std::sqrt(m.at(i, i) - (m.at(j, j) + m.at(k, k)) + 1);
        q[i] = s / 2;
        if (s != 0)
            s = 0.5f / s;
        q[j] = s * (m.at(i, j) + m.at(j, i));
        q[k] = s * (m.at(i, k) + m.at(k, i));
        q[3] = s * (m.at(j, k) - m.at(k, j));
    }
    if (!normalize)
        return;
    const float squared = dot4(q, q);
    if (squared != 0 && squared != 1) {
        const float length = std::sqrt(squared);
        for (int i = 0; i < 4; ++i)
            q[i] /= length;
    }
}

void Matrix4::slerp(const float a[4], const float b[4], float t, float out[4])
{
    const float d = dot4(a, b);
    const float e = std::fabs(d);
    float wa, wb;
    if (1 - e > 0.01f) {
        const float theta = std::acos(e);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    } else {
        wa = 1 - t;
        wb = t;
    }
    if (d < 0)
        wb = -wb;
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] * wa + b[i] * wb;
}

void Matrix4::interpolate(Matrix4& m, const Matrix4& target, float t)
{
    float from[4], to[4], between[4];
    toQuaternion(m, true, from);
    toQuaternion(target, true, to);
    slerp(from, to, t, between);
    float position[3];
    for (int i = 0; i < 3; ++i)
        position[i] = (1 - t) * m.m[12 + i] + t * target.m[12 + i];
    fromQuaternion(m, true, between[0], between[1], between[2], between[3]);
    m.m[12] = position[0];
    m.m[13] = position[1];
    m.m[14] = position[2];
    m.m[15] = 1;
}

void Matrix4::quaternionToAxisAngle(const float q[4], float axis[4], float& angle)
{
    angle = 2 * std::acos(q[3]);
    const float s = std::sin(angle / 2);
    if (s == 0) {
        axis[0] = axis[1] = axis[2] = 0;
    } else {
        axis[0] = q[0] / s;
        axis[1] = q[1] / s;
        axis[2] = q[2] / s;
    }
    axis[3] = 1;
}

bool Matrix4::pointAt(Matrix4& m, const float target[3], const float up[3])
{
    if (m.m[12] == target[0] && m.m[13] == target[1] && m.m[14] == target[2])
        return false;
    float position[4], scale[3];
    Matrix4 shearXZYZ, shearXY, rotation;
    if (!decomposeWithShear(m, position, shearXZYZ, shearXY, rotation, scale))
        return false;

    float d[4] = {position[0] - target[0], position[1] - target[1], position[2] - target[2], 0};
    normalizeVector(d);
    float r[4] = {0, 0, 0, 0};
    cross3(up, d, r);
    normalizeVector(r);
    if (dot3(r, r) < 0.00001f)
        return false;
    float u[3];
    cross3(d, r, u);

    Matrix4 result;
    scaling(result, true, scale[0], scale[1], scale[2]);
    const float axes[16] = {r[0], r[1], r[2], 0, u[0], u[1], u[2], 0, d[0], d[1], d[2], 0, 0, 0, 0, 1};
    setOrAppend(result, false, axes);
    multiply(result, result, shearXY);
    multiply(result, result, shearXZYZ);
    translation(result, false, position[0], position[1], position[2]);
    copy(m, result);
    return true;
}

} // namespace display
