#include "display/Matrix4.h"

#include "display/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace display {
namespace {

#include "Matrix4Reference.inc"

constexpr float pi = std::numbers::pi_v<float>;

Matrix4 make(const float (&values)[16])
{
    Matrix4 m;
    std::memcpy(m.m, values, sizeof m.m);
    return m;
}

// Float32 results of different but sound operation orders agree to a few units of the largest value.
void expectNear(const float* actual, const float* expected, int count, float tolerance = 2e-5f)
{
    float largest = 1;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, std::fabs(expected[i]));
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * largest) << "element " << i;
}

TEST(Matrix4Test, InverseAndDeterminantsMatchNumpy)
{
    for (const InverseCase& test : inverseCases) {
        Matrix4 m = make(test.m);
        ASSERT_TRUE(Matrix4::invert(m));
        expectNear(m.m, test.inverse, 16, 1e-4f);
        const Matrix4 original = make(test.m);
        EXPECT_NEAR(Matrix4::determinant(original), test.determinant, 1e-4f * std::max(1.0f, std::fabs(test.determinant)));
        EXPECT_NEAR(Matrix4::determinantLegacy(original), test.legacy, 1e-4f * std::max(1.0f, std::fabs(test.legacy)));
    }
    Matrix4 identity;
    Matrix4::setDiagonal(identity, 1);
    EXPECT_EQ(Matrix4::determinantLegacy(identity), -1.0f);
    EXPECT_EQ(Matrix4::determinant(identity), 1.0f);

    Matrix4 diagonal = make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
    ASSERT_TRUE(Matrix4::invert(diagonal));
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(diagonal.m, expected, sizeof expected));
}

TEST(Matrix4Test, SingularMatrixIsLeftUnchanged)
{
    const float values[16] = {1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 12, 13, 14, 0, 16};
    Matrix4 m = make(values);
    EXPECT_FALSE(Matrix4::invert(m));
    EXPECT_EQ(0, std::memcmp(m.m, values, sizeof values));
}

TEST(Matrix4Test, ProductsAndPointsMatchNumpy)
{
    for (const ProductCase& test : productCases) {
        const Matrix4 a = make(test.a);
        const Matrix4 b = make(test.b);
        Matrix4 product;
        Matrix4::multiply(product, a, b);
        expectNear(product.m, test.product, 16);
        // The destination may be an operand.
        Matrix4 aliased = a;
        Matrix4::multiply(aliased, aliased, b);
        EXPECT_EQ(0, std::memcmp(aliased.m, product.m, sizeof product.m));
        Matrix4 appended = a;
        Matrix4::setOrAppend(appended, false, test.b);
        EXPECT_EQ(0, std::memcmp(appended.m, product.m, sizeof product.m));

        float point[4];
        Matrix4::transformPoint(a, test.point, point);
        expectNear(point, test.transformed, 4);
        float in[4] = {test.point[0], test.point[1], test.point[2], 1};
        Matrix4::transformVectors4(a, in, in, 1);
        expectNear(in, test.transformed, 4);
    }
}

TEST(Matrix4Test, RotationsMatchNumpyAndRoundTripThroughQuaternions)
{
    for (const RotationCase& test : rotationCases) {
        Matrix4 m;
        Matrix4::axisRotation(m, true, test.axis[0], test.axis[1], test.axis[2], test.angle);
        expectNear(m.m, test.m, 16);

        float q[4];
        Matrix4::toQuaternion(m, true, q);
        Matrix4 back;
        Matrix4::fromQuaternion(back, true, q[0], q[1], q[2], q[3]);
        expectNear(back.m, test.m, 16, 1e-5f);

        float axis[4], angle;
        Matrix4::quaternionToAxisAngle(q, axis, angle);
        Matrix4 again;
        Matrix4::axisRotation(again, true, axis[0], axis[1], axis[2], angle);
        expectNear(again.m, test.m, 16, 1e-5f);
    }

    Matrix4 aboutZ;
    Matrix4::principalRotation(aboutZ, true, 2, pi / 2);
    const float x[3] = {1, 0, 0};
    float out[4];
    Matrix4::transformPoint(aboutZ, x, out);
    const float y[4] = {0, 1, 0, 1};
    expectNear(out, y, 4);

    Matrix4 aboutX;
    Matrix4::principalRotation(aboutX, true, 0, rotationCases[0].angle);
    expectNear(aboutX.m, rotationCases[0].m, 16);
    Matrix4 aboutY;
    Matrix4::principalRotation(aboutY, true, 1, rotationCases[1].angle);
    expectNear(aboutY.m, rotationCases[1].m, 16);

    const float identityQuaternion[4] = {0, 0, 0, 1};
    float axis[4], angle;
    Matrix4::quaternionToAxisAngle(identityQuaternion, axis, angle);
    EXPECT_EQ(angle, 0.0f);
    const float noAxis[4] = {0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(axis, noAxis, sizeof noAxis));
}

TEST(Matrix4Test, DecomposeTakesComposedMatricesApart)
{
    for (const ComposedCase& test : composedCases) {
        const Matrix4 m = make(test.m);
        float translation[4], scale[3];
        Matrix4 rotation;
        ASSERT_TRUE(Matrix4::decompose(m, translation, rotation, scale));
        expectNear(scale, test.scale, 3, 1e-4f);
        expectNear(rotation.m, test.rotation, 16, 1e-4f);
        expectNear(translation, test.translation, 3);
        EXPECT_EQ(translation[3], 0.0f);

        // Scale x rotation x shears x translation gives the matrix back.
        float position[4], shearedScale[3];
        Matrix4 shearXZYZ, shearXY, shearedRotation;
        ASSERT_TRUE(Matrix4::decomposeWithShear(m, position, shearXZYZ, shearXY, shearedRotation, shearedScale));
        Matrix4 back;
        Matrix4::scaling(back, true, shearedScale[0], shearedScale[1], shearedScale[2]);
        Matrix4::multiply(back, back, shearedRotation);
        Matrix4::multiply(back, back, shearXY);
        Matrix4::multiply(back, back, shearXZYZ);
        Matrix4::translation(back, false, position[0], position[1], position[2]);
        expectNear(back.m, test.m, 16, 1e-4f);
    }

    const Matrix4 sheared = make({2, 0, 0, 0, 1, 3, 0, 0, 0.5f, -1, 4, 0, 7, 8, 9, 1});
    float position[4], scale[3];
    Matrix4 shearXZYZ, shearXY, rotation;
    ASSERT_TRUE(Matrix4::decomposeWithShear(sheared, position, shearXZYZ, shearXY, rotation, scale));
    Matrix4 back;
    Matrix4::scaling(back, true, scale[0], scale[1], scale[2]);
    Matrix4::multiply(back, back, rotation);
    Matrix4::multiply(back, back, shearXY);
    Matrix4::multiply(back, back, shearXZYZ);
    Matrix4::translation(back, false, position[0], position[1], position[2]);
    expectNear(back.m, sheared.m, 16, 1e-5f);
}

TEST(Matrix4Test, DecomposeReportsMirrorsSnapsScalesAndRefusesSingularMatrices)
{
    const Matrix4 mirrored = make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 0, 0, 0, 1});
    float translation[4], scale[3];
    Matrix4 rotation;
    ASSERT_TRUE(Matrix4::decompose(mirrored, translation, rotation, scale));
    const float expectedScale[3] = {2, 3, -4};
    EXPECT_EQ(0, std::memcmp(scale, expectedScale, sizeof scale));
    const float expectedRotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rotation.m[i], expectedRotation[i]) << "element " << i;

    const Matrix4 nearlyUnit = make({1.0005f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    ASSERT_TRUE(Matrix4::decompose(nearlyUnit, translation, rotation, scale));
    EXPECT_EQ(scale[0], 1.0f);

    const Matrix4 flat = make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_FALSE(Matrix4::decompose(flat, translation, rotation, scale));
    Matrix4 unchanged = flat;
    EXPECT_FALSE(Matrix4::scaleRows(unchanged, true, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(0, std::memcmp(unchanged.m, flat.m, sizeof flat.m));
    EXPECT_TRUE(Matrix4::scaleRows(unchanged, true, 2, 2, 2));
    EXPECT_EQ(unchanged.m[0], 2.0f);
}

TEST(Matrix4Test, EulerAnglesTakeTheGimbalBranchAtAQuarterTurnAboutY)
{
    Matrix4 m;
    Matrix4::principalRotation(m, true, 1, pi / 2);
    float angles[3];
    Matrix4::eulerFromRotation(m, angles);
    EXPECT_NEAR(angles[1], pi / 2, 1e-3f);
    EXPECT_EQ(angles[2], 0.0f);

    Matrix4 tilted;
    Matrix4::principalRotation(tilted, true, 0, 0.3f);
    Matrix4::principalRotation(tilted, false, 2, -0.4f);
    float translation[4], scale[3];
    ASSERT_TRUE(Matrix4::decomposeEuler(tilted, translation, angles, scale));
    EXPECT_NEAR(angles[0], 0.3f, 1e-5f);
    EXPECT_NEAR(angles[1], 0.0f, 1e-5f);
    EXPECT_NEAR(angles[2], -0.4f, 1e-5f);
}

TEST(Matrix4Test, InterpolationAndPointing)
{
    Matrix4 from, to;
    Matrix4::translation(from, true, 0, 0, 0);
    Matrix4::principalRotation(to, true, 2, pi / 2);
    Matrix4::translation(to, false, 10, 20, 30);
    Matrix4::interpolate(from, to, 0.5f);
    Matrix4 halfway;
    Matrix4::principalRotation(halfway, true, 2, pi / 4);
    Matrix4::translation(halfway, false, 5, 10, 15);
    expectNear(from.m, halfway.m, 16, 1e-5f);

    Matrix4 eye;
    Matrix4::translation(eye, true, 0, 0, 10);
    const Matrix4 before = eye;
    const float here[3] = {0, 0, 10};
    const float up[3] = {0, 1, 0};
    EXPECT_FALSE(Matrix4::pointAt(eye, here, up));
    EXPECT_EQ(0, std::memcmp(eye.m, before.m, sizeof before.m));
    const float along[3] = {0, 10, 10};
    EXPECT_FALSE(Matrix4::pointAt(eye, along, up));

    const float origin[3] = {0, 0, 0};
    ASSERT_TRUE(Matrix4::pointAt(eye, origin, up));
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    expectNear(eye.m, expected, 16);
}

TEST(Matrix4Test, ConversionsAndProjection)
{
    MATRIX fixed;
    fixed.a = 0x10000;
    fixed.d = 0x20000;
    fixed.tx = 40;
    fixed.ty = -20;
    Matrix4 m;
    Matrix4::fromMatrix(m, fixed, 3);
    const float expected[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 40, -20, 0, 1};
    EXPECT_EQ(0, std::memcmp(m.m, expected, sizeof expected));
    MATRIX odd = fixed;
    odd.mode = 7;
    Matrix4::setDiagonal(m, 5);
    Matrix4::fromMatrix(m, odd);
    EXPECT_EQ(m.m[0], 5.0f);

    Matrix4 projection;
    const float focal = Matrix4::perspective(projection, true, 100, 50, pi / 2);
    EXPECT_NEAR(focal, 100.0f, 1e-4f);
    Matrix4 place;
    Matrix4::translation(place, true, 0, 0, 100);
    int32_t x = 0, y = 0;
    // (200, 100, 100, 100) after the projection; w divides x and y.
    Matrix4::projectTwipPoint(place, 200, 50, &projection, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);

    double vectors[6] = {1, 2, 3, -1, 0, 0.5};
    Matrix4::transformVectors(place, 2, vectors);
    EXPECT_EQ(vectors[2], 103.0);
    EXPECT_EQ(vectors[5], 100.5);
}

} // namespace
} // namespace display
