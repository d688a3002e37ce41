#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "gc/GCRoot.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using ClassId = PlayerApiFixtureBlock::ClassId;

enum class MatrixOperation { Invert, Concat, Rotate, CreateBox, GradientBox };
struct MatrixCase {
    MatrixOperation operation;
    double matrix[6];
    double argument[6];
    double result[6];
};
constexpr double inf = std::numeric_limits<double>::infinity();
#include "GeometryReference.inc"

constexpr const char* matrixFields[6] = {"a", "b", "c", "d", "tx", "ty"};

class GeometryClassesTest : public SystemNativesTest {
protected:
    // Without a movie frame the calls see the core's newest API, where the members of API 674 live.
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        core->player().apiVersion = vm::VMCore::kApiVersionCount - 1;
    }

    // The boxed numbers live in the vector's heap block: it is a root while they are made.
    vm::Atom make(uint32_t classId, std::initializer_list<double> values)
    {
        vm::ClassClosure* type = toplevel->playerClass(int32_t(classId));
        std::vector<vm::Atom> arguments(values.size() + 1, vm::kUndefinedAtom);
        gc::GCRoot root(collector, arguments.data(), arguments.size() * sizeof(vm::Atom));
        arguments[0] = type->toAtom();
        size_t i = 1;
        for (double value : values)
            arguments[i++] = core->doubleToAtom(value);
        return type->construct(int32_t(values.size()), arguments.data());
    }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    double field(vm::Atom object, const char* name) { return core->atomToNumber(get(object, name)); }
    void set(vm::Atom object, const char* name, double value) { toplevel->setPublicProperty(object, text(name), number(value)); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    std::string describe(vm::Atom object) { return textOf(invoke(object, "toString")); }
    std::vector<double> fields(vm::Atom object, std::initializer_list<const char*> names)
    {
        std::vector<double> values;
        for (const char* name : names)
            values.push_back(field(object, name));
        return values;
    }
    std::vector<double> box(vm::Atom rectangle) { return fields(rectangle, {"x", "y", "width", "height"}); }
    vm::Atom numbers(std::initializer_list<double> values)
    {
        auto* type = static_cast<vm::TypedVectorClass*>(toplevel->getClass(vm::kClassVectorDouble));
        auto* vector = static_cast<vm::DoubleVectorObject*>(type->newVector(int64_t(values.size())));
        uint32_t i = 0;
        for (double value : values)
            vector->set(i++, value);
        return vector->toAtom();
    }
    std::vector<double> listOf(vm::Atom vector)
    {
        auto* doubles = static_cast<vm::DoubleVectorObject*>(vm::atomPointer(vector));
        std::vector<double> out;
        for (uint32_t i = 0; i < doubles->getLength(); ++i)
            out.push_back(doubles->getUnsigned(i));
        return out;
    }
    std::vector<double> rawData(vm::Atom matrix) { return listOf(get(matrix, "rawData")); }
    std::vector<double> xyzw(vm::Atom vector) { return fields(vector, {"x", "y", "z", "w"}); }
    void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-6)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
    }
};

const std::vector<double> kIdentity4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(GeometryClassesTest, MatrixOperationsMatchPythonDoubles)
{
    for (const MatrixCase& test : matrixCases) {
        const double* m = test.matrix;
        const double* arg = test.argument;
        vm::Atom matrix = make(ClassId::Matrix, {m[0], m[1], m[2], m[3], m[4], m[5]});
        switch (test.operation) {
        case MatrixOperation::Invert:
            invoke(matrix, "invert");
            break;
        case MatrixOperation::Concat:
            invoke(matrix, "concat", {make(ClassId::Matrix, {arg[0], arg[1], arg[2], arg[3], arg[4], arg[5]})});
            break;
        case MatrixOperation::Rotate:
            invoke(matrix, "rotate", {number(arg[0])});
            break;
        case MatrixOperation::CreateBox:
            invoke(matrix, "createBox", {number(arg[0]), number(arg[1]), number(arg[2]), number(arg[3]), number(arg[4])});
            break;
        case MatrixOperation::GradientBox:
            invoke(matrix, "createGradientBox",
                   {number(arg[0]), number(arg[1]), number(arg[2]), number(arg[3]), number(arg[4])});
            break;
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(sameBits(field(matrix, matrixFields[i]), test.result[i]))
                << "case " << (&test - matrixCases) << " field " << matrixFields[i] << ": "
                << field(matrix, matrixFields[i]) << " instead of " << test.result[i];
    }
}

TEST_F(GeometryClassesTest, MatrixTextsPointsRowsAndNullArguments)
{
    vm::Atom matrix = make(ClassId::Matrix, {});
    EXPECT_EQ(describe(matrix), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    invoke(matrix, "setTo", {number(2), number(0.5), number(-1), number(3), number(10), number(20)});
    EXPECT_EQ(describe(matrix), "(a=2, b=0.5, c=-1, d=3, tx=10, ty=20)");

    vm::Atom point = invoke(matrix, "transformPoint", {make(ClassId::Point, {1, 2})});
    EXPECT_EQ(describe(point), "(x=10, y=26.5)");
    point = invoke(matrix, "deltaTransformPoint", {make(ClassId::Point, {1, 2})});
    EXPECT_EQ(describe(point), "(x=0, y=6.5)");

    vm::Atom vector = make(ClassId::Vector3D, {7, 7, 7, 9});
    invoke(matrix, "copyRowTo", {number(2), vector});
    EXPECT_EQ(fields(vector, {"x", "y", "z", "w"}), (std::vector<double> {0, 0, 1, 9}));
    invoke(matrix, "copyRowTo", {number(0), vector});
    EXPECT_EQ(fields(vector, {"x", "y", "z"}), (std::vector<double> {2, -1, 10}));
    invoke(matrix, "copyRowFrom", {number(2), make(ClassId::Vector3D, {5, 5, 5, 5})});
    EXPECT_EQ(describe(matrix), "(a=2, b=0.5, c=-1, d=3, tx=10, ty=20)");
    invoke(matrix, "copyColumnFrom", {number(2), make(ClassId::Vector3D, {4, 6, 8, 0})});
    vm::Atom column = make(ClassId::Vector3D, {});
    invoke(matrix, "copyColumnTo", {number(2), column});
    EXPECT_EQ(fields(column, {"x", "y", "z"}), (std::vector<double> {4, 6, 1}));

    // Rows and columns other than 0 to 2 never read the vector.
    EXPECT_EQ(errorOf([&] { invoke(matrix, "copyRowTo", {number(3), vm::kNullObjectAtom}); }), "");
    for (const char* method : {"concat", "copyFrom", "transformPoint", "deltaTransformPoint"})
        EXPECT_NE(errorOf([&] { invoke(matrix, method, {vm::kNullObjectAtom}); }).find("1009"), std::string::npos) << method;
    EXPECT_NE(errorOf([&] { invoke(matrix, "copyColumnTo", {number(1), vm::kNullObjectAtom}); }).find("1009"),
              std::string::npos);
}

TEST_F(GeometryClassesTest, PointArithmetic)
{
    vm::Atom point = make(ClassId::Point, {1.5, -2});
    EXPECT_EQ(describe(point), "(x=1.5, y=-2)");

    vm::Atom zero = make(ClassId::Point, {});
    invoke(zero, "normalize", {number(5)});
    EXPECT_EQ(describe(zero), "(x=0, y=0)");
    vm::Atom p = make(ClassId::Point, {3, 4});
    EXPECT_EQ(field(p, "length"), 5);
    invoke(p, "normalize", {number(10)});
    EXPECT_EQ(describe(p), "(x=6, y=8)");

    vm::Atom pointClass = toplevel->playerClass(int32_t(ClassId::Point))->toAtom();
    EXPECT_EQ(core->atomToNumber(invoke(pointClass, "distance", {make(ClassId::Point, {1, 1}), make(ClassId::Point, {4, 5})})), 5);
    vm::Atom between = invoke(pointClass, "interpolate", {make(ClassId::Point, {10, 0}), make(ClassId::Point, {0, 20}), number(0.25)});
    EXPECT_EQ(describe(between), "(x=2.5, y=15)");
    vm::Atom polar = invoke(pointClass, "polar", {number(2), number(0)});
    EXPECT_EQ(describe(polar), "(x=2, y=0)");
    EXPECT_FALSE(core->atomToBoolean(invoke(make(ClassId::Point, {std::nan(""), 0}), "equals", {make(ClassId::Point, {std::nan(""), 0})})));
    EXPECT_NE(errorOf([&] { invoke(pointClass, "distance", {vm::kNullObjectAtom, p}); }).find("1009"), std::string::npos);
}

TEST_F(GeometryClassesTest, RectangleEdgesContainmentAndSetOperations)
{
    vm::Atom square = make(ClassId::Rectangle, {0, 0, 10, 10});
    struct Probe {
        double x, y;
        bool inside;
    };
    for (const Probe& probe : {Probe {0, 0, true}, Probe {10, 5, false}, Probe {5, 10, false}, Probe {9.99, 9.99, true},
                               Probe {std::nan(""), 5, false}})
        EXPECT_EQ(core->atomToBoolean(invoke(square, "contains", {number(probe.x), number(probe.y)})), probe.inside)
            << probe.x << ", " << probe.y;

    vm::Atom beside = make(ClassId::Rectangle, {10, 0, 5, 5});
    EXPECT_EQ(box(invoke(square, "intersection", {beside})), (std::vector<double> {0, 0, 0, 0}));
    EXPECT_FALSE(core->atomToBoolean(invoke(square, "intersects", {beside})));
    EXPECT_EQ(box(invoke(square, "intersection", {make(ClassId::Rectangle, {5, -5, 10, 10})})),
              (std::vector<double> {5, 0, 5, 5}));

    vm::Atom empty = make(ClassId::Rectangle, {});
    EXPECT_EQ(box(invoke(empty, "union", {make(ClassId::Rectangle, {1, 1, 2, 2})})), (std::vector<double> {1, 1, 2, 2}));
    EXPECT_EQ(box(invoke(make(ClassId::Rectangle, {0, 0, 1, 1}), "union", {make(ClassId::Rectangle, {5, 5, 1, 1})})),
              (std::vector<double> {0, 0, 6, 6}));
    // The receiver's emptiness is settled before a null argument is touched.
    EXPECT_FALSE(core->atomToBoolean(invoke(empty, "intersects", {vm::kNullObjectAtom})));
    EXPECT_EQ(box(invoke(empty, "intersection", {vm::kNullObjectAtom})), (std::vector<double> {0, 0, 0, 0}));
    EXPECT_NE(errorOf([&] { invoke(empty, "union", {vm::kNullObjectAtom}); }).find("1009"), std::string::npos);

    vm::Atom edges = make(ClassId::Rectangle, {0, 0, 10, 10});
    set(edges, "left", 2);
    EXPECT_EQ(box(edges), (std::vector<double> {2, 0, 8, 10}));
    set(edges, "right", 5);
    EXPECT_EQ(field(edges, "width"), 3);
    EXPECT_EQ(describe(get(edges, "bottomRight")), "(x=5, y=10)");

    vm::Atom inflated = make(ClassId::Rectangle, {0, 0, 10, 10});
    invoke(inflated, "inflate", {number(1), number(2)});
    EXPECT_EQ(box(inflated), (std::vector<double> {-1, -2, 12, 14}));
    EXPECT_EQ(describe(make(ClassId::Rectangle, {1, 2, 3, 4})), "(x=1, y=2, w=3, h=4)");

    vm::Atom withNaN = make(ClassId::Rectangle, {std::nan(""), 0, 1, 1});
    EXPECT_FALSE(core->atomToBoolean(invoke(withNaN, "equals", {make(ClassId::Rectangle, {std::nan(""), 0, 1, 1})})));
    // A zero-width rectangle strictly inside is contained; on the left edge it is not.
    EXPECT_TRUE(core->atomToBoolean(invoke(square, "containsRect", {make(ClassId::Rectangle, {5, 5, 0, 2})})));
    EXPECT_FALSE(core->atomToBoolean(invoke(square, "containsRect", {make(ClassId::Rectangle, {0, 5, 0, 2})})));
}

TEST_F(GeometryClassesTest, Vector3DArithmeticAndAxes)
{
    vm::Atom v = make(ClassId::Vector3D, {1, 2, 3, 4});
    EXPECT_EQ(describe(v), "Vector3D(1, 2, 3)");
    vm::Atom w1 = make(ClassId::Vector3D, {1, 0, 0, 1});
    EXPECT_EQ(field(invoke(w1, "add", {w1}), "w"), 0);
    EXPECT_EQ(field(invoke(w1, "subtract", {w1}), "w"), 0);
    vm::Atom cross = invoke(make(ClassId::Vector3D, {1, 0, 0}), "crossProduct", {make(ClassId::Vector3D, {0, 1, 0})});
    EXPECT_EQ(fields(cross, {"x", "y", "z", "w"}), (std::vector<double> {0, 0, 1, 1}));

    vm::Atom zero = make(ClassId::Vector3D, {});
    EXPECT_EQ(core->atomToNumber(invoke(zero, "normalize")), 0);
    EXPECT_EQ(describe(zero), "Vector3D(0, 0, 0)");
    vm::Atom v345 = make(ClassId::Vector3D, {3, 4, 0, 7});
    EXPECT_EQ(core->atomToNumber(invoke(v345, "normalize")), 5);
    // Scaled by the reciprocal of the length, as the formula has it: 3 * 0.2 is not quite 0.6.
    EXPECT_EQ(fields(v345, {"x", "y", "z", "w"}), (std::vector<double> {3 * (1 / 5.0), 4 * (1 / 5.0), 0, 7}));

    vm::Atom a = make(ClassId::Vector3D, {1, 1, 1, 1});
    vm::Atom b = make(ClassId::Vector3D, {1, 1, 1, 2});
    EXPECT_TRUE(core->atomToBoolean(invoke(a, "equals", {b})));
    EXPECT_FALSE(core->atomToBoolean(invoke(a, "equals", {b, vm::kTrueAtom})));
    EXPECT_TRUE(core->atomToBoolean(invoke(a, "nearEquals", {b, number(0.1)})));
    EXPECT_FALSE(core->atomToBoolean(invoke(a, "nearEquals", {b, number(0.1), vm::kTrueAtom})));
    EXPECT_EQ(field(a, "w"), 1);
    EXPECT_EQ(field(b, "w"), 2);

    vm::Atom vectorClass = toplevel->playerClass(int32_t(ClassId::Vector3D))->toAtom();
    vm::Atom xAxis = get(vectorClass, "X_AXIS");
    EXPECT_EQ(core->atomToNumber(invoke(vectorClass, "angleBetween", {xAxis, get(vectorClass, "Y_AXIS")})),
              std::numbers::pi / 2);
    EXPECT_EQ(core->atomToNumber(invoke(vectorClass, "distance", {make(ClassId::Vector3D, {1, 2, 3}), make(ClassId::Vector3D, {1, 2, 5})})), 2);
    // The axes are ordinary objects: a change is seen by later readers.
    set(xAxis, "x", 9);
    EXPECT_EQ(field(get(vectorClass, "X_AXIS"), "x"), 9);
    EXPECT_NE(errorOf([&] { invoke(vectorClass, "angleBetween", {xAxis, vm::kNullObjectAtom}); }).find("1009"), std::string::npos);
}

TEST_F(GeometryClassesTest, ColorTransformConcatColorAndText)
{
    EXPECT_EQ(describe(make(ClassId::ColorTransform, {})),
              "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
              "blueOffset=0, alphaOffset=0)");

    vm::Atom squared = make(ClassId::ColorTransform, {2, 1, 1, 0.5, 10, 0, 0, 20});
    invoke(squared, "concat", {squared});
    EXPECT_EQ(fields(squared, {"redMultiplier", "redOffset", "alphaMultiplier", "alphaOffset"}),
              (std::vector<double> {4, 30, 0.25, 30}));

    vm::Atom tint = make(ClassId::ColorTransform, {1, 1, 1, 0.5, 0, 0, 0, 7});
    set(tint, "color", double(0xFF336699u));
    EXPECT_EQ(fields(tint, {"redMultiplier", "greenMultiplier", "blueMultiplier", "redOffset", "greenOffset", "blueOffset",
                            "alphaMultiplier", "alphaOffset"}),
              (std::vector<double> {0, 0, 0, 0x33, 0x66, 0x99, 0.5, 7}));
    EXPECT_EQ(field(tint, "color"), double(0x336699));

    vm::Atom fractions = make(ClassId::ColorTransform, {1, 1, 1, 1, 10.9, 20.5, 30.2, 0});
    EXPECT_EQ(field(fractions, "color"), double((10 << 16) | (20 << 8) | 30));
    vm::Atom spilling = make(ClassId::ColorTransform, {1, 1, 1, 1, 256, 0, 0, 0});
    EXPECT_EQ(field(spilling, "color"), double(1u << 24));
    vm::Atom negative = make(ClassId::ColorTransform, {1, 1, 1, 1, 0, 0, -1, 0});
    EXPECT_EQ(field(negative, "color"), double(0xFFFFFFFFu));

    vm::Atom untouched = make(ClassId::ColorTransform, {});
    EXPECT_NE(errorOf([&] { invoke(untouched, "concat", {vm::kNullObjectAtom}); }).find("1009"), std::string::npos);
    EXPECT_EQ(field(untouched, "redMultiplier"), 1);
}


// Elements in rawData order: column by column, translation in 12 to 14.
TEST_F(GeometryClassesTest, Matrix3DElementsRowsColumnsAndLists)
{
    EXPECT_EQ(rawData(make(ClassId::Matrix3D, {})), kIdentity4);
    const vm::Atom fifteen = numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    vm::ClassClosure* matrixType = toplevel->playerClass(int32_t(ClassId::Matrix3D));
    vm::Atom constructArgs[2] = {matrixType->toAtom(), fifteen};
    vm::Atom m = matrixType->construct(1, constructArgs);
    EXPECT_EQ(rawData(m), kIdentity4);
    toplevel->setPublicProperty(m, text("rawData"), fifteen);
    EXPECT_EQ(rawData(m), kIdentity4);
    toplevel->setPublicProperty(m, text("rawData"), numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(rawData(m)[15], 16);

    vm::Atom v = make(ClassId::Vector3D, {});
    invoke(m, "copyRowTo", {number(1), v});
    EXPECT_EQ(xyzw(v), (std::vector<double> {2, 6, 10, 14}));
    invoke(m, "copyColumnTo", {number(3), v});
    EXPECT_EQ(xyzw(v), (std::vector<double> {13, 14, 15, 16}));
    EXPECT_EQ(errorOf([&] { invoke(m, "copyRowTo", {number(4), v}); }), "ArgumentError: Error #2004");
    invoke(m, "copyColumnFrom", {number(0), make(ClassId::Vector3D, {-1, -2, -3, -4})});
    const std::vector<double> columnSet = rawData(m);
    EXPECT_EQ(std::vector<double>(columnSet.begin(), columnSet.begin() + 4), (std::vector<double> {-1, -2, -3, -4}));

    const vm::Atom out = numbers({7, 7});
    invoke(m, "copyRawDataTo", {out, number(2), vm::kTrueAtom});
    const std::vector<double> copied = listOf(out);
    ASSERT_EQ(copied.size(), 18u);
    EXPECT_EQ(std::vector<double>(copied.begin(), copied.begin() + 7), (std::vector<double> {7, 7, -1, 5, 9, 13, -2}));
    EXPECT_EQ(errorOf([&] { invoke(m, "copyRawDataFrom", {numbers({1, 2, 3}), number(0)}); }), "ArgumentError: Error #2004");

    // Appending a translation adds to 12 to 14 only, whatever the projective column holds.
    vm::Atom t = make(ClassId::Matrix3D, {});
    toplevel->setPublicProperty(t, text("rawData"), numbers({1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    invoke(t, "appendTranslation", {number(10), number(20), number(30)});
    EXPECT_EQ(rawData(t), (std::vector<double> {1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 11, 22, 33, 1}));
    EXPECT_EQ(errorOf([&] { invoke(t, "appendScale", {number(1), number(0), number(1)}); }), "ArgumentError: Error #2183");

    // Seven numbers are two triples; the output grows to six.
    vm::Atom scale = make(ClassId::Matrix3D, {});
    invoke(scale, "appendScale", {number(2), number(3), number(4)});
    invoke(scale, "appendTranslation", {number(1), number(1), number(1)});
    const vm::Atom results = numbers({});
    invoke(scale, "transformVectors", {numbers({1, 1, 1, 2, 2, 2, 9}), results});
    EXPECT_EQ(listOf(results), (std::vector<double> {3, 4, 5, 5, 7, 9}));
    EXPECT_EQ(field(scale, "determinant"), 24);
}

TEST_F(GeometryClassesTest, Matrix3DRotationsDecompositionAndProjection)
{
    // The axis is normalised: a quarter turn about (0, 0, 2) takes x to y.
    vm::Atom r = make(ClassId::Matrix3D, {});
    invoke(r, "appendRotation", {number(90), make(ClassId::Vector3D, {0, 0, 2})});
    expectNear(xyzw(invoke(r, "transformVector", {make(ClassId::Vector3D, {1, 0, 0})})), {0, 1, 0, 1});
    // About a pivot: (1, 0, 0) turns a quarter about (1, 1, 0) to (2, 1, 0).
    vm::Atom p = make(ClassId::Matrix3D, {});
    invoke(p, "prependRotation", {number(90), make(ClassId::Vector3D, {0, 0, 1}), make(ClassId::Vector3D, {1, 1, 0})});
    expectNear(xyzw(invoke(p, "transformVector", {make(ClassId::Vector3D, {1, 0, 0})})), {2, 1, 0, 1});

    // Decompose then recompose gives the matrix back.
    vm::Atom m = make(ClassId::Matrix3D, {});
    invoke(m, "appendScale", {number(2), number(3), number(4)});
    invoke(m, "appendRotation", {number(30), make(ClassId::Vector3D, {1, 0, 0})});
    invoke(m, "appendRotation", {number(-50), make(ClassId::Vector3D, {0, 1, 0})});
    invoke(m, "appendTranslation", {number(5), number(6), number(7)});
    const std::vector<double> before = rawData(m);
    for (const char* style : {"eulerAngles", "axisAngle", "quaternion"}) {
        const vm::Atom parts = invoke(m, "decompose", {text(style)->toAtom()});
        vm::Atom copy = make(ClassId::Matrix3D, {});
        EXPECT_EQ(invoke(copy, "recompose", {parts, text(style)->toAtom()}), vm::kTrueAtom) << style;
        expectNear(rawData(copy), before, 1e-5);
    }
    const vm::Atom parts = invoke(m, "decompose", {});
    expectNear(xyzw(static_cast<vm::VMObject*>(vm::atomPointer(parts))->getUintProperty(2)), {2, 3, 4, 0});
    expectNear(xyzw(static_cast<vm::VMObject*>(vm::atomPointer(parts))->getUintProperty(0)), {5, 6, 7, 0});
    EXPECT_NE(errorOf([&] { invoke(m, "decompose", {text("euler")->toAtom()}); }).find("2187"), std::string::npos);

    // A quaternion must be of unit length.
    vm::Atom q = make(ClassId::Matrix3D, {});
    auto components = [&](double w) {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* list = vectors->newVectorOf(toplevel->playerClass(int32_t(ClassId::Vector3D)), 3);
        list->setUintProperty(0, make(ClassId::Vector3D, {}));
        list->setUintProperty(1, make(ClassId::Vector3D, {0, 0, 0, w}));
        list->setUintProperty(2, make(ClassId::Vector3D, {1, 1, 1}));
        return list->toAtom();
    };
    EXPECT_EQ(errorOf([&] { invoke(q, "recompose", {components(std::sqrt(0.9999)), text("quaternion")->toAtom()}); }),
              "ArgumentError: Error #2004");
    EXPECT_EQ(invoke(q, "recompose", {components(1), text("quaternion")->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(rawData(q), kIdentity4);

    // Interpolation blends translations; percent is clamped.
    vm::Atom far = make(ClassId::Matrix3D, {});
    invoke(far, "appendTranslation", {number(10), number(0), number(0)});
    const vm::Atom matrixClass = toplevel->playerClass(int32_t(ClassId::Matrix3D))->toAtom();
    EXPECT_EQ(xyzw(get(invoke(matrixClass, "interpolate", {make(ClassId::Matrix3D, {}), far, number(0.5)}), "position")),
              (std::vector<double> {5, 0, 0, 0}));
    EXPECT_EQ(xyzw(get(invoke(matrixClass, "interpolate", {make(ClassId::Matrix3D, {}), far, number(2)}), "position")),
              (std::vector<double> {10, 0, 0, 0}));

    // w' = z + 1 here: the vertices divide by it and T takes its reciprocal; U and V stay.
    vm::Atom perspective = make(ClassId::Matrix3D, {});
    toplevel->setPublicProperty(perspective, text("rawData"), numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}));
    const vm::Atom projected = numbers({});
    const vm::Atom uvts = numbers({0.25, 0.75, 0});
    const vm::Atom utils = toplevel->playerClass(int32_t(ClassId::Utils3D))->toAtom();
    invoke(utils, "projectVectors", {perspective, numbers({4, 6, 1}), projected, uvts});
    EXPECT_EQ(listOf(projected), (std::vector<double> {2, 3}));
    EXPECT_EQ(listOf(uvts), (std::vector<double> {0.25, 0.75, 0.5}));
    EXPECT_EQ(xyzw(invoke(utils, "projectVector", {perspective, make(ClassId::Vector3D, {4, 6, 1})})),
              (std::vector<double> {2, 3, 0.5, 2}));
}

// A projection of its own sees the default 500-pixel stage: 55 degrees from (250, 250). Field of
// view and focal length follow each other through half the stage width; the projection matrix
// takes a point straight ahead of the eye to the projection centre.
TEST_F(GeometryClassesTest, PerspectiveProjectionFieldOfViewFocalLengthAndCentre)
{
    constexpr double degree = std::numbers::pi / 180;
    const vm::Atom p = make(ClassId::PerspectiveProjection, {});
    EXPECT_NEAR(field(p, "fieldOfView"), 55, 1e-12);
    EXPECT_EQ(fields(get(p, "projectionCenter"), {"x", "y"}), (std::vector<double> {250, 250}));
    EXPECT_NEAR(field(p, "focalLength"), 250 / std::tan(27.5 * degree), 1e-3);

    set(p, "focalLength", 250);
    EXPECT_NEAR(field(p, "fieldOfView"), 90, 1e-4);
    EXPECT_NEAR(field(p, "focalLength"), 250, 1e-3);
    set(p, "fieldOfView", 60);
    EXPECT_NEAR(field(p, "focalLength"), 250 / std::tan(30 * degree), 1e-3);

    for (double wrong : {0.0, 180.0, -1.0, std::nan("")}) {
        EXPECT_EQ(messageOf([&] { set(p, "fieldOfView", wrong); }),
                  "Error #2182: Invalid fieldOfView value.  The value must be greater than 0 and less than 180.")
            << wrong;
    }
    EXPECT_EQ(messageOf([&] { set(p, "focalLength", -2.5); }), "Error #2186: Invalid focalLength -2.5.");
    for (double wrong : {0.0, inf, std::nan("")})
        EXPECT_EQ(errorOf([&] { set(p, "focalLength", wrong); }), "ArgumentError: Error #2186") << wrong;
    EXPECT_NEAR(field(p, "fieldOfView"), 60, 1e-9);

    toplevel->setPublicProperty(p, text("projectionCenter"), make(ClassId::Point, {100, 50}));
    EXPECT_EQ(fields(get(p, "projectionCenter"), {"x", "y"}), (std::vector<double> {100, 50}));
    EXPECT_EQ(errorOf([&] { toplevel->setPublicProperty(p, text("projectionCenter"), vm::kNullObjectAtom); }),
              "TypeError: Error #2007");
    const vm::Atom utils = toplevel->playerClass(int32_t(ClassId::Utils3D))->toAtom();
    const vm::Atom ahead = invoke(utils, "projectVector", {invoke(p, "toMatrix3D"), make(ClassId::Vector3D, {0, 0, 100})});
    expectNear(fields(ahead, {"x", "y"}), {100, 50}, 1e-4);
}

} // namespace
} // namespace api::testing
