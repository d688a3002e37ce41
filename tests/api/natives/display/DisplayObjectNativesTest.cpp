#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/DisplayObjectQueries.h"
#include "api/natives/display/SimpleButtonObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DRecord.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/SObject.h"
#include "display/render/ShapeBuilder.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <array>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class DisplayObjectNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    // A script object of the class bound to a new node.
    DisplayObject* make(uint32_t classId, const std::string& name = "object")
    {
        auto* object = static_cast<DisplayObject*>(vm::atomPointer(construct(classId, {})));
        object->bindNode(node(name));
        return object;
    }
    vm::Atom get(DisplayObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void set(DisplayObject* object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object->toAtom(), text(name), value); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(DisplayObject* object, const char* name) { return core->atomToNumber(get(object, name)); }
    vm::Atom invoke(DisplayObject* object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom point(double x, double y) { return construct(Block::ClassId::Point, {number(x), number(y)}); }
    // "(x, y)" of a Point, "(x, y, width, height)" of a Rectangle.
    std::string fields(vm::Atom value, std::initializer_list<const char*> names)
    {
        std::string out;
        for (const char* name : names) {
            char part[48];
            std::snprintf(part, sizeof part, "%s%g", out.empty() ? "(" : ", ",
                          core->atomToNumber(toplevel->getPublicProperty(value, text(name))));
            out += part;
        }
        return out + ")";
    }
    std::string pointText(vm::Atom value) { return fields(value, {"x", "y"}); }
    std::string rectText(vm::Atom value) { return fields(value, {"x", "y", "width", "height"}); }
    // A filled rectangle drawn into the object, in pixels.
    void drawRect(DisplayObject* object, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        display::SObject* node = object->node();
        display::ShapeBuilder& graphics = node->graphics();
        graphics.beginFill(node, 0xff0000, false, 100);
        graphics.moveTo(node, left * 20, top * 20);
        graphics.lineTo(node, right * 20, top * 20);
        graphics.lineTo(node, right * 20, bottom * 20);
        graphics.lineTo(node, left * 20, bottom * 20);
        graphics.lineTo(node, left * 20, top * 20);
        graphics.endFill(node);
    }
};

TEST_F(DisplayObjectNativesTest, NumberedPropertiesGoThroughThePropertyEngine)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    display::SObject* node = object->node();
    set(object, "x", number(12.5));
    EXPECT_EQ(node->matrix.tx, 250);
    EXPECT_EQ(numberOf(object, "x"), 12.5);
    set(object, "y", number(-3.07));
    EXPECT_EQ(node->matrix.ty, -61);
    // The engine stores NaN coordinates as 0.
    set(object, "y", number(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(node->matrix.ty, 0);

    // alpha 0.5 reaches the engine as 50 percent: a multiplier of 128 / 256.
    set(object, "alpha", number(0.5));
    EXPECT_EQ(node->colorTransform().multiplier[display::ColorTransform::Alpha], 128);
    EXPECT_EQ(numberOf(object, "alpha"), 0.5);

    set(object, "visible", vm::kTrueAtom);
    EXPECT_TRUE(node->flags & display::SObject::Visible);
    set(object, "visible", vm::kFalseAtom);
    EXPECT_FALSE(node->flags & display::SObject::Visible);
    EXPECT_EQ(get(object, "visible"), vm::kFalseAtom);

    set(object, "scaleX", number(2));
    EXPECT_EQ(node->xScale, 200);
    EXPECT_EQ(numberOf(object, "scaleX"), 2);
    set(object, "rotation", number(270));
    EXPECT_NEAR(numberOf(object, "rotation"), -90, 1e-9);
    EXPECT_EQ(numberOf(object, "scaleY"), 1);

    drawRect(object, 0, 0, 10, 5);
    set(object, "rotation", number(0));
    set(object, "scaleX", number(1));
    EXPECT_EQ(numberOf(object, "width"), 10);
    set(object, "width", number(30));
    EXPECT_NEAR(numberOf(object, "scaleX"), 3, 1e-9);
    EXPECT_EQ(numberOf(object, "height"), 5);
}

TEST_F(DisplayObjectNativesTest, CoordinatesAndBoundsFollowTheParentChain)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* shape = make(Block::ClassId::Shape, "shape");
    invoke(box, "addChild", {shape->toAtom()});
    set(box, "x", number(100));
    set(box, "y", number(50));
    set(shape, "x", number(10));
    drawRect(shape, 0, 0, 40, 20);

    EXPECT_EQ(pointText(invoke(shape, "localToGlobal", {point(1, 2)})), "(111, 52)");
    EXPECT_EQ(pointText(invoke(box, "globalToLocal", {point(111, 52)})), "(11, 2)");
    EXPECT_EQ(errorOf([&] { invoke(box, "globalToLocal", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");

    EXPECT_EQ(rectText(invoke(shape, "getBounds", {vm::kNullObjectAtom})), "(0, 0, 40, 20)");
    EXPECT_EQ(rectText(invoke(shape, "getBounds", {shape->toAtom()})), "(0, 0, 40, 20)");
    EXPECT_EQ(rectText(invoke(shape, "getRect", {box->toAtom()})), "(10, 0, 40, 20)");
    EXPECT_EQ(rectText(invoke(box, "getBounds", {vm::kNullObjectAtom})), "(10, 0, 40, 20)");
    DisplayObject* empty = make(Block::ClassId::Shape, "empty");
    EXPECT_EQ(rectText(invoke(empty, "getBounds", {box->toAtom()})), "(0, 0, 0, 0)");

    // Stage bounds of the shape run from 110 to 150; the neighbour's start at 150.
    DisplayObject* neighbour = make(Block::ClassId::Shape, "neighbour");
    drawRect(neighbour, 150, 60, 160, 80);
    EXPECT_EQ(invoke(shape, "hitTestObject", {neighbour->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(rectText(invoke(neighbour, "getBounds", {box->toAtom()})), "(50, 10, 10, 20)");
    set(neighbour, "x", number(0.05));
    EXPECT_EQ(invoke(shape, "hitTestObject", {neighbour->toAtom()}), vm::kFalseAtom);
    EXPECT_EQ(invoke(shape, "hitTestObject", {empty->toAtom()}), vm::kFalseAtom);
    EXPECT_EQ(errorOf([&] { invoke(shape, "hitTestObject", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
    EXPECT_EQ(invoke(shape, "hitTestPoint", {number(150), number(70)}), vm::kTrueAtom);
    EXPECT_EQ(invoke(shape, "hitTestPoint", {number(150.05), number(70)}), vm::kFalseAtom);

    EXPECT_EQ(get(shape, "parent"), box->toAtom());
    EXPECT_TRUE(vm::atomIsNull(get(box, "parent")));
}

TEST_F(DisplayObjectNativesTest, TransformHandlesTheMatrixAndColoursOfItsObject)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* object = make(Block::ClassId::Sprite, "object");
    object->bindNode(node("object", box->node()));
    auto member = [&](vm::Atom value, const char* name) { return toplevel->getPublicProperty(value, text(name)); };
    auto assign = [&](vm::Atom value, const char* name, vm::Atom to) { toplevel->setPublicProperty(value, text(name), to); };
    const vm::Atom transform = get(object, "transform");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    assign(transform, "matrix", construct(Block::ClassId::Matrix, {number(2), number(0), number(0), number(2), number(5.57), number(nan)}));
    EXPECT_EQ(object->node()->matrix.tx, 111);
    EXPECT_EQ(object->node()->matrix.ty, 0);
    EXPECT_EQ(numberOf(object, "scaleX"), 2);
    EXPECT_EQ(fields(member(transform, "matrix"), {"a", "d", "tx", "ty"}), "(2, 2, 5.55, 0)");

    assign(transform, "colorTransform", construct(Block::ClassId::ColorTransform, {number(0.5), number(1), number(1), number(0.5),
                                                                                  number(10), number(0), number(0), number(-20)}));
    const display::ColorTransform& colours = object->node()->colorTransform();
    EXPECT_EQ(colours.multiplier[display::ColorTransform::Red], 128);
    EXPECT_EQ(colours.offset[display::ColorTransform::Red], 10);
    EXPECT_EQ(colours.offset[display::ColorTransform::Alpha], -20);
    EXPECT_EQ(fields(member(transform, "colorTransform"), {"redMultiplier", "redOffset", "alphaOffset"}), "(0.5, 10, -20)");

    set(box, "x", number(100));
    set(box, "alpha", number(0.5));
    EXPECT_EQ(fields(member(transform, "concatenatedMatrix"), {"a", "tx"}), "(2, 105.55)");
    EXPECT_EQ(fields(member(transform, "concatenatedColorTransform"), {"alphaMultiplier"}), "(0.25)");

    // Another object takes over the matrix and the colours.
    DisplayObject* copy = make(Block::ClassId::Shape, "copy");
    set(copy, "transform", transform);
    EXPECT_EQ(copy->node()->matrix, object->node()->matrix);
    EXPECT_EQ(copy->node()->colorTransform(), colours);

    EXPECT_EQ(errorOf([&] { set(copy, "transform", vm::kNullObjectAtom); }), "TypeError: Error #2007");
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::Transform, {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
}

// The first 3-D write moves the 2-D matrix into the 3-D transform; the 2-D matrix becomes the
// identity and the 2-D numbered properties read the 3-D translation.
TEST_F(DisplayObjectNativesTest, ThreeDPropertiesTurnTheObjectThreeD)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    display::SObject* node = object->node();
    EXPECT_EQ(numberOf(object, "scaleZ"), 1);
    EXPECT_EQ(numberOf(object, "rotationX"), 0);
    EXPECT_FALSE(node->has3DMatrix());
    set(object, "scaleX", number(2));
    set(object, "x", number(5));
    set(object, "y", number(2.5));

    set(object, "z", number(7));
    ASSERT_TRUE(node->has3DMatrix());
    EXPECT_EQ(node->matrix, display::MATRIX::identity(node->matrix.isFloat()));
    const float* m = node->transform3D()->matrix;
    EXPECT_EQ(std::vector<float>(m, m + 16), (std::vector<float> {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 50, 140, 1}));
    EXPECT_EQ(numberOf(object, "x"), 5);
    EXPECT_EQ(numberOf(object, "z"), 7);
    EXPECT_EQ(numberOf(object, "scaleX"), 2);
    EXPECT_EQ(get(object, "cacheAsBitmap"), vm::kTrueAtom);
    EXPECT_TRUE(vm::atomIsNull(toplevel->getPublicProperty(get(object, "transform"), text("matrix"))));

    // A NaN coordinate is 0 here; the 2-D path would hand it to the engine.
    set(object, "x", number(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(numberOf(object, "x"), 0);
    EXPECT_EQ(m[12], 0);

    // Rotations keep the scale; rotation is rotationZ.
    set(object, "rotationY", number(30));
    set(object, "rotation", number(45));
    EXPECT_EQ(numberOf(object, "rotationY"), 30);
    EXPECT_EQ(numberOf(object, "rotationZ"), 45);
    EXPECT_EQ(numberOf(object, "scaleX"), 2);
    // Scaled, turned about y by 30, then about z by 45 (row vectors): the x axis lands on
    // 2 * (cos30 cos45, cos30 sin45, -sin30).
    EXPECT_NEAR(m[0], 2 * std::cos(M_PI / 6) * std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(m[1], 2 * std::cos(M_PI / 6) * std::sin(M_PI / 4), 1e-6);
    EXPECT_NEAR(m[2], -2 * std::sin(M_PI / 6), 1e-6);
    EXPECT_EQ(numberOf(object, "z"), 7);

    // A 3-D scale is never zero.
    set(object, "scaleZ", number(0));
    EXPECT_EQ(numberOf(object, "scaleZ"), 1.175494351e-36);
    set(object, "scaleY", number(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(numberOf(object, "scaleY"), 1.175494351e-36);

    // scaleZ alone turns a 2-D object 3-D as well.
    DisplayObject* flat = make(Block::ClassId::Shape, "flat");
    set(flat, "scaleZ", number(3));
    EXPECT_TRUE(flat->node()->has3DMatrix());
    EXPECT_EQ(numberOf(flat, "scaleZ"), 3);
}

// A matrix set from outside is taken apart once, at the first rotation read: the angles come out
// in degrees and the position with them. From then on a rotation write changes only its own angle,
// even where the matrix alone cannot tell the others apart (a quarter turn about y); a new matrix
// is taken apart again.
TEST_F(DisplayObjectNativesTest, RotationsAreReadInDegreesAndKeptBetweenWrites)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    auto member = [&](vm::Atom value, const char* name) { return toplevel->getPublicProperty(value, text(name)); };
    auto call = [&](vm::Atom value, const char* name, std::initializer_list<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {value};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(member(value, name), int32_t(arguments.size()), argv.data());
    };
    const vm::Atom matrix = construct(Block::ClassId::Matrix3D, {});
    call(matrix, "appendRotation", {number(-40), construct(Block::ClassId::Vector3D, {number(0), number(1), number(0)})});
    call(matrix, "appendTranslation", {number(3), number(4), number(5)});
    toplevel->setPublicProperty(get(object, "transform"), text("matrix3D"), matrix);
    const display::RotationAndPosition& components = object->node()->transform3D()->components;
    EXPECT_FALSE(components.set);

    EXPECT_NEAR(numberOf(object, "rotationY"), -40, 1e-4);
    ASSERT_TRUE(components.set);
    EXPECT_NEAR(components.rotation[0], 0, 1e-4);
    EXPECT_NEAR(components.rotation[2], 0, 1e-4);
    EXPECT_EQ(std::vector<double>(components.position, components.position + 3), (std::vector<double> {60, 80, 100}));

    set(object, "rotationY", number(90));
    set(object, "rotationX", number(20));
    set(object, "rotationZ", number(35));
    EXPECT_EQ(numberOf(object, "rotationX"), 20);
    EXPECT_EQ(numberOf(object, "rotationY"), 90);
    EXPECT_EQ(numberOf(object, "rotationZ"), 35);
    EXPECT_EQ(numberOf(object, "z"), 5);

    call(matrix, "identity", {});
    EXPECT_FALSE(components.set);
    EXPECT_EQ(numberOf(object, "rotationY"), 0);
}

// Transform.matrix3D hands out one Matrix3D bound to the object: writes through it reach the
// object at once, in twips; a 2-D matrix turns the object back.
TEST_F(DisplayObjectNativesTest, TheMatrix3DOfATransformIsBoundToItsObject)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    display::SObject* node = object->node();
    auto member = [&](vm::Atom value, const char* name) { return toplevel->getPublicProperty(value, text(name)); };
    auto assign = [&](vm::Atom value, const char* name, vm::Atom to) { toplevel->setPublicProperty(value, text(name), to); };
    auto call = [&](vm::Atom value, const char* name, std::initializer_list<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {value};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(member(value, name), int32_t(arguments.size()), argv.data());
    };
    const vm::Atom transform = get(object, "transform");
    EXPECT_TRUE(vm::atomIsNull(member(transform, "matrix3D")));

    const vm::Atom matrix = construct(Block::ClassId::Matrix3D, {});
    call(matrix, "appendTranslation", {number(10), number(20), number(30)});
    assign(transform, "matrix3D", matrix);
    ASSERT_TRUE(node->has3DMatrix());
    EXPECT_EQ(node->transform3D()->matrix[14], 600);
    EXPECT_EQ(numberOf(object, "y"), 20);
    EXPECT_EQ(member(transform, "matrix3D"), matrix);
    EXPECT_EQ(member(get(object, "transform"), "matrix3D"), matrix);

    // Bound: every change lands in the object.
    call(matrix, "appendScale", {number(2), number(2), number(2)});
    EXPECT_EQ(numberOf(object, "x"), 20);
    EXPECT_EQ(numberOf(object, "scaleX"), 2);
    set(object, "z", number(5));
    EXPECT_EQ(fields(member(matrix, "position"), {"x", "y", "z"}), "(20, 40, 5)");

    // A singular raw matrix keeps the old one.
    auto* doubles = static_cast<vm::TypedVectorClass*>(toplevel->getClass(vm::kClassVectorDouble));
    const vm::Atom zeros = doubles->newVector(16)->toAtom();
    EXPECT_EQ(errorOf([&] { assign(matrix, "rawData", zeros); }), "ArgumentError: Error #2188");
    EXPECT_EQ(numberOf(object, "x"), 20);

    DisplayObject* other = make(Block::ClassId::Sprite, "other");
    EXPECT_EQ(errorOf([&] { assign(get(other, "transform"), "matrix3D", matrix); }), "ArgumentError: Error #2189");
    assign(transform, "matrix3D", matrix);
    const vm::Atom singular = construct(Block::ClassId::Matrix3D, {zeros});
    EXPECT_EQ(errorOf([&] { assign(get(other, "transform"), "matrix3D", singular); }), "ArgumentError: Error #2188");

    // Another object takes over the 3-D transform through transform.
    set(other, "transform", transform);
    ASSERT_TRUE(other->node()->has3DMatrix());
    EXPECT_EQ(numberOf(other, "z"), 5);

    // A 2-D matrix turns the object 2-D; the Matrix3D keeps what the object showed and lets go.
    assign(transform, "matrix", construct(Block::ClassId::Matrix, {}));
    EXPECT_FALSE(node->has3DMatrix());
    EXPECT_TRUE(vm::atomIsNull(member(transform, "matrix3D")));
    EXPECT_FALSE(vm::atomIsNull(member(transform, "matrix")));
    call(matrix, "appendTranslation", {number(1), number(0), number(0)});
    EXPECT_EQ(fields(member(matrix, "position"), {"x", "y", "z"}), "(21, 40, 5)");
    EXPECT_EQ(numberOf(object, "x"), 0);

    // Null as the 2-D matrix turns it 3-D again (content of version 10 on).
    assign(transform, "matrix", vm::kNullObjectAtom);
    EXPECT_TRUE(node->has3DMatrix());
    assign(transform, "matrix3D", vm::kNullObjectAtom);
    EXPECT_FALSE(node->has3DMatrix());
}

// Points between an object and the stage go through the perspective it is seen with, here its
// own: centre (0, 0), focal length 100, so that a depth of 100 halves a point's distance from the
// centre. The centre lies in the object's space (its parent's once it is 3-D, its place then being
// in its 3-D transform). globalToLocal3D finds the point of a 3-D object's plane under a stage
// point again.
TEST_F(DisplayObjectNativesTest, PointsThroughThePerspectiveTheObjectIsSeenWith)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    auto member = [&](vm::Atom value, const char* name) { return toplevel->getPublicProperty(value, text(name)); };
    auto assign = [&](vm::Atom value, const char* name, vm::Atom to) { toplevel->setPublicProperty(value, text(name), to); };
    auto vector = [&](double x, double y, double z) { return construct(Block::ClassId::Vector3D, {number(x), number(y), number(z)}); };
    auto toStage = [&](double x, double y, double z) { return pointText(invoke(object, "local3DToGlobal", {vector(x, y, z)})); };
    const vm::Atom transform = get(object, "transform");
    EXPECT_TRUE(vm::atomIsNull(member(transform, "perspectiveProjection")));

    const vm::Atom projection = construct(Block::ClassId::PerspectiveProjection, {});
    assign(projection, "projectionCenter", point(0, 0));
    assign(projection, "focalLength", number(100));
    assign(transform, "perspectiveProjection", projection);
    ASSERT_NE(object->node()->projection(), nullptr);
    // The object holds a copy; the transform hands out projections bound to it.
    const vm::Atom own = member(transform, "perspectiveProjection");
    EXPECT_NE(own, projection);
    EXPECT_NEAR(core->atomToNumber(member(own, "focalLength")), 100, 1e-3);

    set(object, "x", number(100));
    set(object, "y", number(50));
    EXPECT_EQ(toStage(10, 20, 0), "(110, 70)");
    EXPECT_EQ(toStage(10, 20, 100), "(105, 60)");
    EXPECT_EQ(errorOf([&] { invoke(object, "globalToLocal3D", {point(55, 35)}); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorOf([&] { invoke(object, "local3DToGlobal", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
    EXPECT_EQ(errorOf([&] { invoke(object, "globalToLocal3D", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");

    set(object, "z", number(100));
    EXPECT_EQ(toStage(10, 20, 0), "(55, 35)");
    EXPECT_EQ(fields(invoke(object, "globalToLocal3D", {point(55, 35)}), {"x", "y", "z", "w"}), "(10, 20, 0, 1)");
    // Turned out of the stage's plane, the object still finds its own points.
    set(object, "rotationY", number(40));
    set(object, "rotationX", number(-25));
    const vm::Atom seen = invoke(object, "local3DToGlobal", {vector(7, -3, 0)});
    const vm::Atom back = invoke(object, "globalToLocal3D", {seen});
    EXPECT_NEAR(core->atomToNumber(member(back, "x")), 7, 1e-3);
    EXPECT_NEAR(core->atomToNumber(member(back, "y")), -3, 1e-3);
    // A child of the turned object meets the stage point on the object's plane, then goes through its
    // own matrix (within the twip the stage point was truncated to, seen through the turn).
    DisplayObject* inner = make(Block::ClassId::Shape, "inner");
    invoke(object, "addChild", {inner->toAtom()});
    set(inner, "x", number(5));
    set(inner, "y", number(4));
    const vm::Atom below = invoke(inner, "globalToLocal", {seen});
    EXPECT_NEAR(core->atomToNumber(member(below, "x")), 2, 0.2);
    EXPECT_NEAR(core->atomToNumber(member(below, "y")), -7, 0.2);

    // Writes through the bound projection reach the object: at 90 degrees the focal length is half
    // the default 500-pixel stage.
    set(object, "rotationY", number(0));
    set(object, "rotationX", number(0));
    assign(own, "fieldOfView", number(90));
    const vm::Atom wide = invoke(object, "local3DToGlobal", {vector(10, 20, 0)});
    EXPECT_NEAR(core->atomToNumber(member(wide, "x")), 110 * 250.0 / 350, 1e-3);
    // Without a projection of its own the object is seen with the stage's: centre (250, 250).
    assign(transform, "perspectiveProjection", vm::kNullObjectAtom);
    EXPECT_EQ(object->node()->projection(), nullptr);
    EXPECT_EQ(toStage(150, 200, -100), "(250, 250)");
}

// getRelativeMatrix3D relates two objects through the stage; only an object with a 3-D transform
// of its own has one.
TEST_F(DisplayObjectNativesTest, RelativeMatricesGoThroughTheStage)
{
    DisplayObject* parent = make(Block::ClassId::Sprite, "parent");
    auto* child = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
    child->bindNode(node("child", parent->node()));
    auto relative = [&](DisplayObject* of, vm::Atom to) {
        const vm::Atom transform = get(of, "transform");
        vm::Atom argv[2] = {transform, to};
        return toplevel->callValue(toplevel->getPublicProperty(transform, text("getRelativeMatrix3D")), 1, argv);
    };
    set(parent, "x", number(10));
    set(parent, "scaleX", number(2));
    set(child, "x", number(3));
    EXPECT_TRUE(vm::atomIsNull(relative(child, parent->toAtom())));

    set(child, "z", number(5));
    EXPECT_EQ(fields(toplevel->getPublicProperty(relative(child, parent->toAtom()), text("position")), {"x", "y", "z"}), "(3, 0, 5)");
    // To the stage: the parent's scale and place come in.
    DisplayObject* stage = make(Block::ClassId::Sprite, "stage");
    const vm::Atom toTop = relative(child, stage->toAtom());
    EXPECT_EQ(fields(toplevel->getPublicProperty(toTop, text("position")), {"x", "y", "z"}), "(16, 0, 5)");
    EXPECT_EQ(errorOf([&] { relative(child, vm::kNullObjectAtom); }), "TypeError: Error #2007");
    EXPECT_TRUE(vm::atomIsNull(relative(parent, child->toAtom())));
}

TEST_F(DisplayObjectNativesTest, MaskPairingAndLayerSwitches)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    DisplayObject* cover = make(Block::ClassId::Shape, "cover");
    set(object, "mask", cover->toAtom());
    EXPECT_EQ(get(object, "mask"), cover->toAtom());
    // The pairing is symmetric: the mask names what it masks.
    EXPECT_EQ(get(cover, "mask"), object->toAtom());
    set(object, "mask", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(cover, "mask")));

    EXPECT_EQ(get(object, "cacheAsBitmap"), vm::kFalseAtom);
    set(object, "cacheAsBitmap", vm::kFalseAtom);
    EXPECT_EQ(object->node()->layer(), nullptr);
    set(object, "cacheAsBitmap", vm::kTrueAtom);
    EXPECT_EQ(get(object, "cacheAsBitmap"), vm::kTrueAtom);
    set(object, "cacheAsBitmap", vm::kFalseAtom);
    EXPECT_EQ(get(object, "cacheAsBitmap"), vm::kFalseAtom);

    EXPECT_TRUE(vm::atomIsNull(get(object, "opaqueBackground")));
    set(object, "opaqueBackground", core->intToAtom(-1));
    EXPECT_EQ(numberOf(object, "opaqueBackground"), 0xffffff);
    set(object, "opaqueBackground", vm::kUndefinedAtom);
    EXPECT_TRUE(vm::atomIsNull(get(object, "opaqueBackground")));
}

// The object keeps copies: later changes to a script filter show only after the list is assigned again.
TEST_F(DisplayObjectNativesTest, FiltersAreCopiedInAndOut)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(get(object, "filters"), text("length"))), 0);
    set(object, "filters", vm::kNullObjectAtom);
    EXPECT_EQ(object->node()->layer(), nullptr);

    const vm::Atom glow = construct(Block::ClassId::GlowFilter, {number(0x00FF00), number(0.5)});
    const vm::Atom blur = construct(Block::ClassId::BlurFilter, {number(8)});
    auto arrayOf = [&](std::initializer_list<vm::Atom> values) {
        vm::ArrayObject* made = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
        uint32_t i = 0;
        for (vm::Atom value : values)
            made->setUintProperty(i++, value);
        return made->toAtom();
    };
    set(object, "filters", arrayOf({glow, blur}));
    ASSERT_NE(object->node()->layer(), nullptr);
    EXPECT_TRUE(object->node()->layer()->options.flags & display::RenderRoot::Filters);
    EXPECT_EQ(get(object, "cacheAsBitmap"), vm::kTrueAtom);

    toplevel->setPublicProperty(glow, text("alpha"), number(1));
    vm::ArrayObject* read = toplevel->asArray(get(object, "filters"));
    ASSERT_EQ(read->getLength(), 2u);
    const vm::Atom glowCopy = read->getUintProperty(0);
    EXPECT_NE(glowCopy, glow);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(glowCopy, text("color"))), 0x00FF00);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(glowCopy, text("alpha"))), 127.0 / 255);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(read->getUintProperty(1), text("blurX"))), 8);
    // Every read makes new objects.
    EXPECT_NE(toplevel->asArray(get(object, "filters"))->getUintProperty(0), glowCopy);

    // A second element that is no filter: the first is already in the list.
    EXPECT_EQ(errorOf([&] { set(object, "filters", arrayOf({blur, number(5)})); }), "ArgumentError: Error #2005");
    read = toplevel->asArray(get(object, "filters"));
    ASSERT_EQ(read->getLength(), 1u);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(read->getUintProperty(0), text("blurX"))), 8);

    // A ShaderFilter cannot be shown here: no shader, or no program for one.
    EXPECT_EQ(errorOf([&] { set(object, "filters", arrayOf({construct(Block::ClassId::ShaderFilter, {})})); }),
              "ArgumentError: Error #2171");

    set(object, "filters", arrayOf({}));
    EXPECT_FALSE(object->node()->layer()->options.flags & display::RenderRoot::Filters);
    EXPECT_EQ(toplevel->asArray(get(object, "filters"))->getLength(), 0u);
}

TEST_F(DisplayObjectNativesTest, NameIsTheNodesAndTimelineObjectsKeepTheirs)
{
    DisplayObject* object = make(Block::ClassId::Sprite, "hero");
    EXPECT_EQ(textOf(get(object, "name")), "hero");
    set(object, "name", string("villain"));
    EXPECT_EQ(object->node()->name, "villain");
    EXPECT_EQ(errorOf([&] { set(object, "name", vm::kNullStringAtom); }),
              "TypeError: Error #2007");

    object->setFlags(object->flags() | DisplayObject::kTimelinePlaced);
    // Even the same name again is refused.
    EXPECT_NE(errorOf([&] { set(object, "name", string("villain")); }).find("Error #2078"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    EXPECT_EQ(object->node()->name, "villain");
}

// What the timeline placed keeps its name; what script made and put on no list has no root and so
// no LoaderInfo.
TEST_F(DisplayObjectNativesTest, PlacedObjectsKeepTheirNamesAndUnlistedOnesHaveNoLoaderInfo)
{
    display::SObject* placed = node("placed");
    placed->character = movie.adoptPrivateCharacter(std::make_unique<display::SCharacter>(&movie, 9, display::SCharacter::Sprite));
    auto* timeline = reinterpret_cast<DisplayObject*>(scriptApi->constructDisplayObject(toplevel, placed));
    ASSERT_NE(timeline, nullptr);
    EXPECT_NE(errorOf([&] { set(timeline, "name", string("renamed")); }).find("Error #2078"), std::string::npos);
    EXPECT_EQ(placed->name, "placed");

    auto* made = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
    ASSERT_NE(made->node(), nullptr);
    EXPECT_TRUE(vm::atomIsNull(get(made, "loaderInfo")));
    EXPECT_TRUE(vm::atomIsNull(get(made, "root")));
    set(made, "name", string("free"));
    EXPECT_EQ(textOf(get(made, "name")), "free");
}

TEST_F(DisplayObjectNativesTest, BlendModesByNameAndOpaqueReadsNull)
{
    DisplayObject* object = make(Block::ClassId::Shape);
    EXPECT_EQ(textOf(get(object, "blendMode")), "normal");
    set(object, "blendMode", string("multiply"));
    EXPECT_EQ(object->node()->aux().blendMode, 3);
    EXPECT_EQ(textOf(get(object, "blendMode")), "multiply");
    set(object, "blendMode", string("opaque"));
    EXPECT_EQ(object->node()->aux().blendMode, 0);
    EXPECT_TRUE(vm::atomIsNull(get(object, "blendMode")));

    EXPECT_EQ(errorOf([&] { set(object, "blendMode", string("sparkle")); }),
              "ArgumentError: Error #2008");
    EXPECT_EQ(errorOf([&] { set(object, "blendMode", vm::kNullStringAtom); }),
              "TypeError: Error #2007");
    EXPECT_EQ(object->node()->aux().blendMode, 0);

    // A blend shader needs its byte code; the object then blends in mode "shader".
    EXPECT_EQ(messageOf([&] { set(object, "blendShader", vm::kNullObjectAtom); }), "Error #2007: Parameter blendShader must be non-null.");
    EXPECT_EQ(messageOf([&] { set(object, "blendShader", construct(Block::ClassId::Shader, {})); }),
              "Error #2007: Parameter data must be non-null.");
    EXPECT_EQ(object->node()->aux().blendMode, 0);
    vm::ClassClosure* bytes = toplevel->getClass(vm::kClassByteArray);
    vm::Atom argv[1] = {bytes->toAtom()};
    set(object, "blendShader", construct(Block::ClassId::Shader, {bytes->construct(0, argv)}));
    EXPECT_EQ(textOf(get(object, "blendMode")), "shader");
}

TEST_F(DisplayObjectNativesTest, TabIndexAndFocusRectangle)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    EXPECT_EQ(core->atomToNumber(get(object, "tabIndex")), -1);
    set(object, "tabIndex", core->intToAtom(4));
    EXPECT_EQ(object->node()->aux().tabIndex, 4);
    set(object, "tabIndex", core->intToAtom(-1));
    EXPECT_EQ(object->node()->aux().tabIndex, -1);
    EXPECT_EQ(errorOf([&] { set(object, "tabIndex", core->intToAtom(-2)); }),
              "RangeError: Error #2027");
    EXPECT_EQ(object->node()->aux().tabIndex, -1);

    EXPECT_TRUE(vm::atomIsNull(get(object, "focusRect")));
    set(object, "focusRect", core->intToAtom(1));
    EXPECT_EQ(get(object, "focusRect"), vm::kFalseAtom);
    set(object, "focusRect", vm::kTrueAtom);
    EXPECT_EQ(get(object, "focusRect"), vm::kTrueAtom);
    set(object, "focusRect", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(object, "focusRect")));
}

// Containers listen for "contextMenu" only once a menu is assigned. A handled event stops; a
// cancelled one leaves the menu closed and travels on.
TEST_F(DisplayObjectNativesTest, ContextMenusListenOnceAssignedAndStopOnlyTheEventsTheyHandle)
{
    DisplayObject* parent = make(Block::ClassId::Sprite, "parent");
    DisplayObject* child = make(Block::ClassId::Sprite, "child");
    invoke(parent, "addChild", {child->toAtom()});
    const vm::Atom contextMenu = string("contextMenu");
    EXPECT_EQ(invoke(child, "hasEventListener", {contextMenu}), vm::kFalseAtom);
    EXPECT_EQ(invoke(make(Block::ClassId::SimpleButton, "button"), "hasEventListener", {contextMenu}), vm::kTrueAtom);
    EXPECT_TRUE(vm::atomIsNull(get(child, "contextMenu")));

    const vm::Atom menu = construct(Block::ClassId::ContextMenu, {});
    set(child, "contextMenu", menu);
    EXPECT_EQ(get(child, "contextMenu"), menu);
    EXPECT_EQ(invoke(child, "hasEventListener", {contextMenu}), vm::kTrueAtom);

    int reachedParent = 0;
    invoke(parent, "addEventListener", {contextMenu, scriptFunction([&](int32_t, vm::Atom*) { ++reachedParent; })->toAtom()});
    auto dispatch = [&](DisplayObject* target, bool cancelled) {
        const vm::Atom event = construct(Block::ClassId::MouseEvent, {contextMenu, vm::kTrueAtom, vm::kTrueAtom});
        if (cancelled)
            toplevel->callValue(toplevel->getPublicProperty(event, text("preventDefault")), 0, std::vector<vm::Atom> {event}.data());
        invoke(target, "dispatchEvent", {event});
    };
    dispatch(child, false);
    EXPECT_EQ(reachedParent, 0);
    dispatch(child, true);
    EXPECT_EQ(reachedParent, 1);

    // An input field builds its own menu; no link lies under the pointer here, so link is null.
    DisplayObject* field = make(Block::ClassId::TextField, "field");
    invoke(parent, "addChild", {field->toAtom()});
    set(field, "type", string("dynamic"));
    EXPECT_TRUE(vm::atomIsNull(get(field, "contextMenu")));
    set(field, "type", string("input"));
    const vm::Atom own = get(field, "contextMenu");
    ASSERT_FALSE(vm::atomIsNull(own));
    EXPECT_EQ(get(field, "contextMenu"), own);
    dispatch(field, false);
    EXPECT_EQ(reachedParent, 1);
    EXPECT_TRUE(vm::atomIsNull(toplevel->getPublicProperty(own, text("link"))));
}

// The tab switches: their defaults per class, a change event only on a change, and what the focus
// walk reads back through the queries.
TEST_F(DisplayObjectNativesTest, TabEnabledAndTabChildren)
{
    DisplayObjectQueries queries(Block::ClassId::Sprite, Block::ClassId::SimpleButton);
    DisplayObject* sprite = make(Block::ClassId::Sprite);
    DisplayObject* button = make(Block::ClassId::SimpleButton);
    std::vector<std::string> heard;
    for (const char* type : {"tabEnabledChange", "tabChildrenChange"})
        sprite->addEventListener(text(type), scriptFunction([&, type](int32_t, vm::Atom*) { heard.push_back(type); }), false, 0, false);

    EXPECT_EQ(get(sprite, "tabEnabled"), vm::kFalseAtom);
    EXPECT_TRUE(queries.legacyBoolProperty(*sprite->node(), "tabEnabled", true));
    set(sprite, "buttonMode", vm::kTrueAtom);
    EXPECT_EQ(get(sprite, "tabEnabled"), vm::kTrueAtom);
    set(sprite, "tabEnabled", vm::kTrueAtom);
    EXPECT_TRUE(heard.empty());
    set(sprite, "tabEnabled", vm::kFalseAtom);
    EXPECT_EQ(get(sprite, "tabEnabled"), vm::kFalseAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*sprite->node(), "tabEnabled", true));

    EXPECT_EQ(get(sprite, "tabChildren"), vm::kTrueAtom);
    set(sprite, "tabChildren", vm::kTrueAtom);
    set(sprite, "tabChildren", vm::kFalseAtom);
    set(sprite, "tabChildren", vm::kFalseAtom);
    EXPECT_EQ(get(sprite, "tabChildren"), vm::kFalseAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*sprite->node(), "tabChildren", true));
    EXPECT_EQ(heard, (std::vector<std::string> {"tabEnabledChange", "tabChildrenChange"}));

    EXPECT_EQ(get(button, "tabEnabled"), vm::kTrueAtom);
    set(button, "tabEnabled", vm::kFalseAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*button->node(), "tabEnabled", true));
}

TEST_F(DisplayObjectNativesTest, QueriesAnswerTheInteractiveSwitchesAndClasses)
{
    DisplayObjectQueries queries(Block::ClassId::Sprite, Block::ClassId::SimpleButton);
    DisplayObject* sprite = make(Block::ClassId::Sprite);
    DisplayObject* button = make(Block::ClassId::SimpleButton);
    DisplayObject* shape = make(Block::ClassId::Shape);
    display::SObject* bare = node("bare");

    EXPECT_EQ(queries.interactiveFlags(*sprite->node()), display::ScriptObjectQueries::defaultFlags);
    set(sprite, "buttonMode", vm::kTrueAtom);
    set(sprite, "mouseChildren", vm::kFalseAtom);
    set(sprite, "doubleClickEnabled", vm::kTrueAtom);
    EXPECT_EQ(queries.interactiveFlags(*sprite->node()), uint32_t(display::ScriptObjectQueries::MouseEnabled |
                                                                   display::ScriptObjectQueries::ButtonMode |
                                                                   display::ScriptObjectQueries::DoubleClickEnabled));
    set(sprite, "mouseEnabled", vm::kFalseAtom);
    EXPECT_EQ(get(sprite, "mouseEnabled"), vm::kFalseAtom);
    EXPECT_FALSE(queries.interactiveFlags(*sprite->node()) & display::ScriptObjectQueries::MouseEnabled);
    EXPECT_EQ(queries.interactiveFlags(*bare), display::ScriptObjectQueries::defaultFlags);

    EXPECT_TRUE(queries.isSprite(*sprite->node()));
    EXPECT_FALSE(queries.isSprite(*button->node()));
    EXPECT_FALSE(queries.isSprite(*shape->node()));
    EXPECT_FALSE(queries.isSprite(*bare));
    EXPECT_TRUE(queries.isSimpleButton(*button->node()));
    EXPECT_FALSE(queries.isSimpleButton(*sprite->node()));
    EXPECT_EQ(queries.hitArea(*sprite->node()), nullptr);
    // The hit area stands in for the sprite's own shape; setting it drops the cached hit.
    DisplayObject* area = make(Block::ClassId::Sprite, "area");
    set(sprite, "hitArea", area->toAtom());
    EXPECT_EQ(get(sprite, "hitArea"), area->toAtom());
    EXPECT_EQ(queries.hitArea(*sprite->node()), area->node());
    set(sprite, "hitArea", vm::kNullObjectAtom);
    EXPECT_EQ(queries.hitArea(*sprite->node()), nullptr);
    // The soft keyboard's area of interest is kept as given, and may be cleared.
    const vm::Atom keyboardArea = construct(Block::ClassId::Rectangle, {number(1), number(2), number(30), number(40)});
    set(sprite, "softKeyboardInputAreaOfInterest", keyboardArea);
    EXPECT_EQ(get(sprite, "softKeyboardInputAreaOfInterest"), keyboardArea);
    set(sprite, "softKeyboardInputAreaOfInterest", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(sprite, "softKeyboardInputAreaOfInterest")));
    // A sprite shows the hand cursor until content turns it off.
    EXPECT_TRUE(queries.legacyBoolProperty(*sprite->node(), "useHandCursor", false));
    set(sprite, "useHandCursor", vm::kFalseAtom);
    EXPECT_EQ(get(sprite, "useHandCursor"), vm::kFalseAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*sprite->node(), "useHandCursor", true));

    // A clip used as a button is switched off through its own enabled.
    DisplayObject* clip = make(Block::ClassId::MovieClip);
    EXPECT_TRUE(queries.legacyBoolProperty(*clip->node(), "enabled", false));
    set(clip, "enabled", vm::kFalseAtom);
    set(clip, "trackAsMenu", vm::kTrueAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*clip->node(), "enabled", true));
    EXPECT_TRUE(queries.legacyBoolProperty(*clip->node(), "trackAsMenu", false));
    EXPECT_FALSE(queries.legacyBoolProperty(*sprite->node(), "enabled", false));

    // The player's display tree asks the queries of the block its script core loaded.
    display::ScriptObjectQueries* installed = player->movieContent().tree().scriptQueries;
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->isSimpleButton(*button->node()));
    EXPECT_FALSE(installed->isSprite(*shape->node()));
}

TEST_F(DisplayObjectNativesTest, GridCachedMatrixAndStoredValues)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    EXPECT_TRUE(vm::atomIsNull(get(object, "scale9Grid")));
    set(object, "scale9Grid", construct(Block::ClassId::Rectangle, {number(1.02), number(2), number(10.5), number(-3)}));
    const display::SRECT& grid = object->node()->aux().scale9Grid;
    EXPECT_EQ(grid, (display::SRECT {20, 230, 40, -20}));
    // Whole pixels back, by integer division of the twips.
    EXPECT_EQ(rectText(get(object, "scale9Grid")), "(1, 2, 10, -3)");
    set(object, "scale9Grid", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(object, "scale9Grid")));

    set(object, "cacheAsBitmapMatrix", construct(Block::ClassId::Matrix, {number(2), number(0), number(0), number(0.5), number(3), number(4)}));
    EXPECT_EQ(fields(get(object, "cacheAsBitmapMatrix"), {"a", "d", "tx", "ty"}), "(2, 0.5, 3, 4)");
    // A matrix without an inverse is refused and clears the stored one.
    EXPECT_EQ(errorOf([&] { set(object, "cacheAsBitmapMatrix", construct(Block::ClassId::Matrix, {number(0), number(0), number(0), number(0)})); }),
              "ArgumentError: Error #2004");
    EXPECT_TRUE(vm::atomIsNull(get(object, "cacheAsBitmapMatrix")));

    vm::Atom data = construct(Block::ClassId::Point, {});
    set(object, "metaData", data);
    EXPECT_EQ(get(object, "metaData"), data);
    EXPECT_EQ(errorOf([&] { set(object, "metaData", number(3)); }), "TypeError: Error #2004");
    EXPECT_EQ(errorOf([&] { set(object, "metaData", vm::kNullObjectAtom); }), "TypeError: Error #2004");
    EXPECT_EQ(get(object, "metaData"), data);
}

TEST_F(DisplayObjectNativesTest, ScrollRectangleKeepsWholePixelsAndNoNegativeExtent)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    EXPECT_TRUE(vm::atomIsNull(get(object, "scrollRect")));
    // Edges at 1.4, 2.6, -3.6 and 13.1 round to 1, 3, -4 and 13: the width is negative, so 0.
    set(object, "scrollRect", construct(Block::ClassId::Rectangle, {number(1.4), number(2.6), number(-5), number(10.5)}));
    EXPECT_EQ(rectText(get(object, "scrollRect")), "(1, 3, 0, 10)");
    const display::RenderRoot* layer = object->node()->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->options.scrollHeight, 200);
    set(object, "scrollRect", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(object, "scrollRect")));
    EXPECT_FALSE(layer->options.flags & display::RenderRoot::ScrollRect);
}

class ContainerNativesTest : public DisplayObjectNativesTest {
protected:
    void SetUp() override
    {
        DisplayObjectNativesTest::SetUp();
        player->movieContent().setEventObserver([this](const std::string& line) { events.push_back(line); });
    }

    vm::Atom call(DisplayObject* container, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {container->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(container, method), int32_t(arguments.size()), argv.data());
    }
    std::string order(DisplayObject* container)
    {
        std::string names;
        for (display::SObject* child = container->node()->firstChild; child; child = child->nextSibling)
            names += (names.empty() ? "" : " ") + child->name;
        return names;
    }
    int added() const
    {
        int count = 0;
        for (const std::string& line : events)
            count += line.find("event added") != std::string::npos;
        return count;
    }

    std::vector<std::string> events;
};

TEST_F(ContainerNativesTest, AddingMovingAndTheirErrors)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* a = make(Block::ClassId::Sprite, "a");
    DisplayObject* b = make(Block::ClassId::Shape, "b");
    DisplayObject* c = make(Block::ClassId::Shape, "c");
    call(box, "addChild", {a->toAtom()});
    call(box, "addChild", {b->toAtom()});
    EXPECT_EQ(order(box), "a b");
    EXPECT_EQ(added(), 2);
    EXPECT_EQ(core->atomToNumber(get(box, "numChildren")), 2);

    // Adding a child again moves it to the top without a new "added".
    call(box, "addChild", {a->toAtom()});
    EXPECT_EQ(order(box), "b a");
    EXPECT_EQ(added(), 2);

    EXPECT_EQ(errorOf([&] { call(box, "addChildAt", {c->toAtom(), core->intToAtom(3)}); }), "RangeError: Error #2006");
    EXPECT_EQ(errorOf([&] { call(box, "addChildAt", {c->toAtom(), core->intToAtom(-1)}); }), "RangeError: Error #2006");
    call(box, "addChildAt", {c->toAtom(), core->intToAtom(2)});
    EXPECT_EQ(order(box), "b a c");
    call(box, "addChildAt", {c->toAtom(), core->intToAtom(0)});
    EXPECT_EQ(order(box), "c b a");

    EXPECT_EQ(errorOf([&] { call(box, "addChild", {box->toAtom()}); }), "ArgumentError: Error #2024");
    EXPECT_EQ(errorOf([&] { call(a, "addChild", {box->toAtom()}); }), "ArgumentError: Error #2150");
    EXPECT_EQ(errorOf([&] { call(box, "addChild", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
    EXPECT_EQ(order(box), "c b a");

    // The texts content shows, "it's" included.
    EXPECT_EQ(messageOf([&] { call(box, "addChild", {box->toAtom()}); }), "Error #2024: An object cannot be added as a child of itself.");
    EXPECT_EQ(messageOf([&] { call(a, "addChild", {box->toAtom()}); }),
              "Error #2150: An object cannot be added as a child to one of it's children (or children's children, etc.).");
    EXPECT_EQ(messageOf([&] { call(a, "removeChild", {box->toAtom()}); }), "Error #2025: The supplied DisplayObject must be a child of the caller.");
    EXPECT_EQ(messageOf([&] { call(box, "addChildAt", {c->toAtom(), core->intToAtom(4)}); }), "Error #2006: The supplied index is out of bounds.");
}

TEST_F(ContainerNativesTest, IndexesRemovalAndContainment)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* a = make(Block::ClassId::Sprite, "a");
    DisplayObject* b = make(Block::ClassId::Shape, "b");
    DisplayObject* stranger = make(Block::ClassId::Shape, "stranger");
    call(box, "addChild", {a->toAtom()});
    call(box, "addChild", {b->toAtom()});

    EXPECT_EQ(call(box, "getChildAt", {core->intToAtom(1)}), b->toAtom());
    EXPECT_EQ(errorOf([&] { call(box, "getChildAt", {core->intToAtom(2)}); }), "RangeError: Error #2006");
    EXPECT_EQ(core->atomToNumber(call(box, "getChildIndex", {b->toAtom()})), 1);
    EXPECT_EQ(errorOf([&] { call(box, "getChildIndex", {stranger->toAtom()}); }), "ArgumentError: Error #2025");
    EXPECT_EQ(errorOf([&] { call(box, "removeChild", {stranger->toAtom()}); }), "ArgumentError: Error #2025");

    EXPECT_EQ(call(box, "contains", {box->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(call(box, "contains", {b->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(call(box, "contains", {stranger->toAtom()}), vm::kFalseAtom);

    EXPECT_EQ(call(box, "removeChild", {a->toAtom()}), a->toAtom());
    EXPECT_EQ(order(box), "b");
    EXPECT_EQ(a->node()->parent, nullptr);
    EXPECT_EQ(core->atomToNumber(get(box, "numChildren")), 1);
}

TEST_F(ContainerNativesTest, ReorderingByIndexAndNameAndRemovingRanges)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    // On the stack, where the collector sees them: the display tree does not hold script objects.
    std::array<DisplayObject*, 4> children {};
    size_t made = 0;
    for (const char* name : {"a", "b", "c", "d"}) {
        children[made] = make(Block::ClassId::Shape, name);
        call(box, "addChild", {children[made++]->toAtom()});
    }
    EXPECT_EQ(call(box, "getChildByName", {string("c")}), children[2]->toAtom());
    EXPECT_TRUE(vm::atomIsNull(call(box, "getChildByName", {string("zebra")})));

    call(box, "setChildIndex", {children[0]->toAtom(), core->intToAtom(3)});
    EXPECT_EQ(order(box), "b c d a");
    EXPECT_EQ(errorOf([&] { call(box, "setChildIndex", {children[0]->toAtom(), core->intToAtom(4)}); }),
              "RangeError: Error #2006");
    call(box, "swapChildrenAt", {core->intToAtom(0), core->intToAtom(3)});
    EXPECT_EQ(order(box), "a c d b");
    call(box, "swapChildrenAt", {core->intToAtom(1), core->intToAtom(1)});
    EXPECT_EQ(order(box), "a c d b");
    call(box, "swapChildren", {children[0]->toAtom(), children[3]->toAtom()});
    EXPECT_EQ(order(box), "d c a b");
    call(box, "swapChildren", {children[3]->toAtom(), children[0]->toAtom()});
    EXPECT_EQ(order(box), "a c d b");
    EXPECT_EQ(errorOf([&] { call(box, "swapChildren", {children[0]->toAtom(), box->toAtom()}); }), "ArgumentError: Error #2025");
    EXPECT_EQ(errorOf([&] { call(box, "swapChildren", {vm::kNullObjectAtom, children[0]->toAtom()}); }), "TypeError: Error #2007");

    EXPECT_EQ(call(box, "removeChildAt", {core->intToAtom(1)}), children[2]->toAtom());
    EXPECT_EQ(order(box), "a d b");
    EXPECT_EQ(errorOf([&] { call(box, "removeChildren", {core->intToAtom(1), core->intToAtom(3)}); }),
              "RangeError: Error #2006");
    call(box, "removeChildren", {core->intToAtom(1)});
    EXPECT_EQ(order(box), "a");
    call(box, "removeChildren", {});
    EXPECT_EQ(order(box), "");
    // An empty container: no arguments remove nothing, (0, 0) is out of bounds.
    call(box, "removeChildren", {});
    EXPECT_EQ(errorOf([&] { call(box, "removeChildren", {core->intToAtom(0), core->intToAtom(0)}); }),
              "RangeError: Error #2006");
}

TEST_F(ContainerNativesTest, ObjectsUnderAPointOfWholePixels)
{
    // A stage of the view's size: stage pixels are view pixels.
    player->rootMovieWidth = 400;
    player->rootMovieHeight = 300;
    player->movieContent().setView(400, 300);
    display::DisplayTree& tree = player->movieContent().tree();
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* square = make(Block::ClassId::Shape, "square");
    DisplayObject* far = make(Block::ClassId::Shape, "far");
    call(box, "addChild", {square->toAtom()});
    call(box, "addChild", {far->toAtom()});
    for (DisplayObject* object : {box, square, far})
        set(object, "visible", vm::kTrueAtom);
    tree.insertChildAt(box->node(), tree.rootOf(nullptr), 0, false);
    // The square ends at 10.5 pixels: 10.9 lies outside it, the whole pixel 10 inside.
    square->node()->graphics().beginFill(square->node(), 0xff, false, 100);
    const int32_t corners[][2] = {{210, 0}, {210, 210}, {0, 210}, {0, 0}};
    for (const auto& corner : corners)
        square->node()->graphics().lineTo(square->node(), corner[0], corner[1]);
    square->node()->graphics().endFill(square->node());
    drawRect(far, 100, 100, 110, 110);

    auto under = [&](double x, double y) {
        vm::Atom found = call(box, "getObjectsUnderPoint", {point(x, y)});
        std::string names;
        const int32_t length = int32_t(core->atomToNumber(toplevel->getPublicProperty(found, text("length"))));
        for (int32_t i = 0; i < length; ++i)
            names += (names.empty() ? "" : " ") + static_cast<DisplayObject*>(vm::atomPointer(toplevel->getPublicProperty(found, core->intToString(i))))->node()->name;
        return names;
    };
    EXPECT_EQ(under(10.9, 10.9), "square");
    EXPECT_EQ(under(105, 105), "far");
    EXPECT_EQ(under(50, 50), "");
    EXPECT_EQ(call(box, "areInaccessibleObjectsUnderPoint", {point(10, 10)}), vm::kFalseAtom);
    EXPECT_EQ(errorOf([&] { call(box, "getObjectsUnderPoint", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");

    tree.removeObject(box->node(), false);
}

// Running code of one security context; every other context is foreign to it.
class OneContextServices : public RecordingSystemServices {
public:
    player::SecurityContext* running = nullptr;
    player::SecurityContext* securityContextOf(display::ScriptPlayer*) override { return running; }
};

TEST_F(ContainerNativesTest, ObjectsOfAnotherSecurityContextStayOutOfReach)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* own = make(Block::ClassId::Shape, "own");
    DisplayObject* foreign = make(Block::ClassId::Sprite, "foreign");
    DisplayObject* inner = make(Block::ClassId::Shape, "inner");
    call(box, "addChild", {own->toAtom()});
    call(box, "addChild", {foreign->toAtom()});
    call(foreign, "addChild", {inner->toAtom()});
    static int mine;
    static int theirs;
    OneContextServices contexts;
    contexts.running = reinterpret_cast<player::SecurityContext*>(&mine);
    core->systemServices = &contexts;
    for (DisplayObject* object : {box, own, inner})
        object->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&mine));
    foreign->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&theirs));

    EXPECT_EQ(call(box, "getChildAt", {core->intToAtom(0)}), own->toAtom());
    EXPECT_EQ(get(own, "parent"), box->toAtom());
    EXPECT_EQ(errorOf([&] { call(box, "getChildAt", {core->intToAtom(1)}); }), "SecurityError: Error #2047");
    EXPECT_EQ(errorOf([&] { call(box, "getChildByName", {string("foreign")}); }), "SecurityError: Error #2047");
    EXPECT_EQ(errorOf([&] { get(inner, "parent"); }), "SecurityError: Error #2047");
    EXPECT_EQ(errorOf([&] { call(box, "removeChildAt", {core->intToAtom(1)}); }), "SecurityError: Error #2047");
    EXPECT_EQ(order(box), "own foreign");
    // Code of the same context reaches everything.
    contexts.running = reinterpret_cast<player::SecurityContext*>(&theirs);
    EXPECT_EQ(call(box, "getChildAt", {core->intToAtom(1)}), foreign->toAtom());
    core->systemServices = &services;
}

class SimpleButtonTest : public ContainerNativesTest {
protected:
    void SetUp() override
    {
        ContainerNativesTest::SetUp();
        buttonMovie.setQS3(true);
        buttonCharacter.trackAsMenu = 1;
    }

    // A button of current content, its node standing for one the timeline placed.
    SimpleButtonObject* button(std::initializer_list<vm::Atom> states)
    {
        auto* made = static_cast<SimpleButtonObject*>(vm::atomPointer(construct(Block::ClassId::SimpleButton, states)));
        made->bindNode(node("button"));
        made->node()->character = &buttonCharacter;
        made->node()->kind = display::SCharacter::Button;
        return made;
    }
    display::DisplayTree& tree() { return player->movieContent().tree(); }
    int32_t shownState(SimpleButtonObject* object) { return display::DisplayTree::buttonState(object->node()); }

    display::ScriptPlayer buttonMovie {nullptr};
    display::SCharacter buttonCharacter {&buttonMovie, 7, display::SCharacter::Button};
};

TEST_F(SimpleButtonTest, TheShownStateIsTheButtonsOnlyChild)
{
    DisplayObject* up = make(Block::ClassId::Shape, "up");
    DisplayObject* down = make(Block::ClassId::Shape, "down");
    DisplayObject* over = make(Block::ClassId::Sprite, "over");
    SimpleButtonObject* object = button({up->toAtom(), vm::kNullObjectAtom, down->toAtom()});
    EXPECT_EQ(object->upState(), up);
    EXPECT_EQ(object->overState(), nullptr);
    EXPECT_EQ(object->downState(), down);
    EXPECT_EQ(order(object), "");

    object->updateButton();
    EXPECT_EQ(shownState(object), 1);
    EXPECT_EQ(order(object), "up");
    EXPECT_EQ(added(), 1);

    // Pointer input moves the button on; each state's object replaces the last one.
    tree().setButtonState(object->node(), 3, false);
    EXPECT_EQ(order(object), "down");
    tree().setButtonState(object->node(), 2, false);
    EXPECT_EQ(order(object), "");
    // A new object for the state on show appears at once; one for another state waits.
    set(object, "overState", over->toAtom());
    EXPECT_EQ(order(object), "over");
    set(object, "upState", down->toAtom());
    EXPECT_EQ(order(object), "over");
    tree().setButtonState(object->node(), 1, false);
    EXPECT_EQ(order(object), "down");
    EXPECT_EQ(get(object, "upState"), down->toAtom());

    // The button as its own state is reported, never thrown into the display list.
    traces.clear();
    set(object, "downState", object->toAtom());
    tree().setButtonState(object->node(), 3, false);
    EXPECT_EQ(order(object), "");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("Error #2024"), std::string::npos);
}

TEST_F(SimpleButtonTest, SwitchesSoundTransformAndWhatPointerInputReads)
{
    SimpleButtonObject* first = button({});
    SimpleButtonObject* second = button({});
    DisplayObjectQueries queries(Block::ClassId::Sprite, Block::ClassId::SimpleButton);

    EXPECT_EQ(get(first, "trackAsMenu"), vm::kTrueAtom);
    set(first, "trackAsMenu", vm::kFalseAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*first->node(), "trackAsMenu", true));
    EXPECT_TRUE(queries.legacyBoolProperty(*first->node(), "enabled", false));
    set(first, "enabled", vm::kFalseAtom);
    EXPECT_EQ(get(first, "enabled"), vm::kFalseAtom);
    EXPECT_FALSE(queries.legacyBoolProperty(*first->node(), "enabled", true));
    EXPECT_EQ(get(first, "useHandCursor"), vm::kTrueAtom);

    // Pointer input tests a button through its hitTestState object.
    EXPECT_EQ(queries.hitTestState(*first->node()), nullptr);
    DisplayObject* hit = make(Block::ClassId::Shape, "hit");
    set(first, "hitTestState", hit->toAtom());
    EXPECT_EQ(queries.hitTestState(*first->node()), hit->node());

    // One transform for every button.
    set(first, "soundTransform", construct(Block::ClassId::SoundTransform, {number(0.25)}));
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(get(second, "soundTransform"), text("volume"))), 0.25);
    EXPECT_EQ(errorOf([&] { set(second, "soundTransform", vm::kNullObjectAtom); }), "TypeError: Error #2007");
}

} // namespace
} // namespace api::testing
