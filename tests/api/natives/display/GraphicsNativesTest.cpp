#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/ShapeBuilder.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using display::ShapeBuilder;

class GraphicsNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
        root(shape);
        root(graphics);
        shape = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Shape, {})));
        graphics = get(shape->toAtom(), "graphics");
    }

    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom draw(const char* method, std::initializer_list<vm::Atom> arguments) { return invoke(graphics, method, arguments); }
    vm::Atom invoke(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    // A Vector of the given specialised class holding the values.
    vm::Atom vector(int32_t vectorClass, std::initializer_list<vm::Atom> values)
    {
        auto* type = static_cast<vm::TypedVectorClass*>(toplevel->getClass(vectorClass));
        vm::TypedVectorObject* made = type->newVector(0);
        for (vm::Atom value : values)
            made->insertValues(made->getLength(), &value, 1);
        return made->toAtom();
    }
    std::string elements(vm::Atom value)
    {
        auto* list = static_cast<vm::TypedVectorObject*>(vm::atomPointer(value));
        std::string out;
        for (uint32_t i = 0; i < list->getLength(); ++i)
            out += (i ? "," : "") + std::to_string(int(core->atomToNumber(list->elementAt(i))));
        return out;
    }
    // The drawing of an object: one word per command, coordinates in twips.
    static std::string commandsOf(DisplayObject* object)
    {
        const ShapeBuilder* builder = object->node()->aux().graphics.get();
        std::string out;
        for (const uint8_t* command = builder ? builder->firstCommand() : nullptr; command; command = builder->nextCommand(command)) {
            if (!out.empty())
                out += " | ";
            switch (ShapeBuilder::kindOf(command)) {
            case ShapeBuilder::MoveTo:
                if (command[2]) {
                    out += "separator";
                    break;
                }
                [[fallthrough]];
            case ShapeBuilder::LineTo:
                out += (ShapeBuilder::kindOf(command) == ShapeBuilder::MoveTo ? "move " : "line ") +
                       std::to_string(ShapeBuilder::readI32(command, 4)) + " " + std::to_string(ShapeBuilder::readI32(command, 8));
                break;
            case ShapeBuilder::CurveTo:
                out += "curve";
                break;
            case ShapeBuilder::LineStyle:
                out += "style " + std::to_string(ShapeBuilder::readI16(command, 8));
                break;
            case ShapeBuilder::SolidFill:
                out += std::string("fill") + (command[4] ? " none" : "") + " alpha " + std::to_string(ShapeBuilder::readI16(command, 6));
                break;
            case ShapeBuilder::GradientFill:
                out += "gradient";
                break;
            case ShapeBuilder::EndFill:
                out += "end";
                break;
            case ShapeBuilder::BitmapFill:
                out += std::string(command[5] ? "line " : "") + "bitmap " + std::to_string(ShapeBuilder::matrixOf(command)->getA()) +
                       (command[6] ? " clipped" : "") + (command[7] ? " smooth" : "");
                break;
            case ShapeBuilder::Path:
                out += ShapeBuilder::pathOf(command).continues ? "path+" : "path";
                break;
            case ShapeBuilder::Triangles:
                out += "triangles";
                break;
            default:
                out += "other";
            }
        }
        return out;
    }
    std::string drawing() { return commandsOf(shape); }
    // A Vector.<IGraphicsData> of the records.
    vm::Atom records(std::initializer_list<vm::Atom> values)
    {
        vm::ClassClosure* dataVector = static_cast<vm::ClassClosure*>(vm::atomPointer(toplevel->getClass(vm::kClassVector)->applyTypeArgs(
            1, std::vector<vm::Atom> {toplevel->playerClass(Block::ClassId::IGraphicsData)->toAtom()}.data())));
        vm::Atom argv[1] = {dataVector->toAtom()};
        auto* made = static_cast<vm::TypedVectorObject*>(vm::atomPointer(dataVector->construct(0, argv)));
        for (vm::Atom value : values)
            made->insertValues(made->getLength(), &value, 1);
        return made->toAtom();
    }
    std::string recordsOf(vm::Atom records);
    void clear() { draw("clear", {}); }

    DisplayObject* shape = nullptr;
    vm::Atom graphics = vm::kNullObjectAtom;
};

TEST_F(GraphicsNativesTest, StylesAndPointsBecomeTwips)
{
    EXPECT_EQ(get(shape->toAtom(), "graphics"), graphics);
    for (double thickness : {0.4, 2.5, 300.0})
        draw("lineStyle", {number(thickness)});
    draw("beginFill", {number(0xFFFFFFFF)});
    draw("beginFill", {number(0xFF0000), number(std::numeric_limits<double>::quiet_NaN())});
    draw("moveTo", {number(std::numeric_limits<double>::quiet_NaN()), number(5)});
    draw("lineTo", {number(0.025), number(-1)});
    draw("endFill", {});
    EXPECT_EQ(drawing(), "style 0 | style 40 | style 5100 | fill none alpha 25500 | fill alpha 0 | move 0 100 | line 0 -20 | end");
}

TEST_F(GraphicsNativesTest, RectanglesAndCircles)
{
    // A zero ellipse width makes square corners: the plain rectangle from its bottom-right corner.
    draw("drawRoundRect", {number(0), number(0), number(100), number(50), number(0), number(30)});
    EXPECT_EQ(drawing(), "move 2000 1000 | line 0 1000 | line 0 0 | line 2000 0 | line 2000 1000");
    clear();

    // Top radii of 8 do not fit a width of 10: both become 5 (100 twips).
    draw("drawRoundRectComplex", {number(0), number(0), number(10), number(10), number(8), number(8), number(0), number(0)});
    EXPECT_EQ(drawing(), "move 200 200 | line 0 200 | line 0 100 | curve | curve | curve | curve | line 200 200");
    clear();

    draw("drawCircle", {number(0), number(0), number(10)});
    const std::string circle = drawing();
    clear();
    draw("drawRoundRect", {number(-10), number(-10), number(20), number(20), number(20), number(20)});
    EXPECT_EQ(drawing(), circle);
    EXPECT_EQ(circle.substr(0, 14), "move 200 0 | c");

    EXPECT_EQ(errorOf([&] { draw("drawRect", {number(0), number(0), number(std::numeric_limits<double>::quiet_NaN()), number(1)}); }),
              "ArgumentError: Error #2004");
}

TEST_F(GraphicsNativesTest, GradientsPathsAndTriangles)
{
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    auto array = [&](int count, double value) {
        vm::Atom argv[1] = {arrayClass->toAtom()};
        auto* made = static_cast<vm::VMObject*>(vm::atomPointer(arrayClass->construct(0, argv)));
        for (int i = 0; i < count; ++i)
            made->setUintProperty(uint32_t(i), number(value == 0 ? i * 10 : value));
        return made->toAtom();
    };
    // Twenty colours are cut to the sixteen the drawing keeps.
    draw("beginGradientFill", {string("linear"), array(20, 0xFF), array(20, 1), array(20, 0)});
    EXPECT_EQ(drawing(), "gradient");
    EXPECT_EQ(errorOf([&] { draw("beginGradientFill", {string("conic"), array(2, 1), array(2, 1), array(2, 0)}); }),
              "ArgumentError: Error #2008");
    clear();

    const vm::Atom square = vector(vm::kClassVectorInt, {vm::integerAtom(1), vm::integerAtom(2), vm::integerAtom(5)});
    const vm::Atom data = vector(vm::kClassVectorDouble, {number(0), number(0), number(10), number(0), number(9), number(9), number(10), number(10)});
    draw("drawPath", {square, data});
    draw("drawPath", {square, data, string("evenOdd")});
    draw("drawPath", {square, data, string("nonZero")});
    // Paths of one winding in a row continue one another after a single separator.
    EXPECT_EQ(drawing(), "separator | path | path+ | separator | path");
    const vm::Atom three = vector(vm::kClassVectorDouble, {number(0), number(0), number(1)});
    EXPECT_EQ(errorOf([&] { draw("drawPath", {square, three}); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorOf([&] { draw("drawPath", {square, data, string("NONZERO")}); }), "ArgumentError: Error #2008");
    clear();

    const vm::Atom eight = vector(vm::kClassVectorDouble, {number(0), number(0), number(1), number(0), number(0), number(1), number(1), number(1)});
    EXPECT_EQ(errorOf([&] { draw("drawTriangles", {eight}); }), "ArgumentError: Error #2004");
    const vm::Atom six = vector(vm::kClassVectorDouble, {number(0), number(0), number(1), number(0), number(0), number(1)});
    draw("drawTriangles", {six});
    EXPECT_EQ(drawing(), "separator | triangles");
    EXPECT_EQ(errorOf([&] { draw("drawTriangles", {six, vm::kNullObjectAtom, vm::kNullObjectAtom, string("both")}); }),
              "ArgumentError: Error #2008");
    const vm::Atom five = vector(vm::kClassVectorDouble, {number(0), number(0), number(1), number(1), number(0)});
    EXPECT_EQ(errorOf([&] { draw("drawTriangles", {six, vm::kNullObjectAtom, five}); }), "ArgumentError: Error #2004");
}

TEST_F(GraphicsNativesTest, BitmapStylesTakeTheirMatrixInTwips)
{
    const vm::Atom bitmap = construct(Block::ClassId::BitmapData, {vm::integerAtom(2), vm::integerAtom(2)});
    draw("beginBitmapFill", {bitmap});
    const vm::Atom doubled = construct(Block::ClassId::Matrix, {number(2), number(0), number(0), number(2), number(5), number(5)});
    draw("lineBitmapStyle", {bitmap, doubled, vm::kFalseAtom, vm::kTrueAtom});
    EXPECT_EQ(drawing(), "bitmap 20.000000 | line bitmap 40.000000 clipped smooth");
    EXPECT_EQ(errorOf([&] { draw("beginBitmapFill", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
    draw("beginShaderFill", {vm::kNullObjectAtom});
    EXPECT_EQ(drawing(), "bitmap 20.000000 | line bitmap 40.000000 clipped smooth") << "shader fills draw nothing";

    // Replayed, a bitmap fill begins a fill; a stroke of a shader fill keeps only its line style.
    clear();
    const vm::Atom shaderFill = construct(Block::ClassId::GraphicsShaderFill, {});
    const vm::Atom stroke = construct(Block::ClassId::GraphicsStroke, {number(2)});
    toplevel->setPublicProperty(stroke, text("fill"), shaderFill);
    draw("drawGraphicsData", {records({construct(Block::ClassId::GraphicsBitmapFill, {bitmap}), shaderFill, stroke})});
    EXPECT_EQ(drawing(), "bitmap 20.000000 | style 40");
}

TEST_F(GraphicsNativesTest, RecordsGrowAndReplay)
{
    const vm::Atom path = construct(Block::ClassId::GraphicsPath, {});
    invoke(path, "moveTo", {number(1), number(2)});
    EXPECT_EQ(elements(get(path, "commands")), "1");
    EXPECT_EQ(elements(get(path, "data")), "1,2");
    invoke(path, "wideLineTo", {number(3), number(4)});
    EXPECT_EQ(elements(get(path, "commands")), "1,5");
    EXPECT_EQ(elements(get(path, "data")), "1,2,0,0,3,4");
    EXPECT_EQ(errorOf([&] { toplevel->setPublicProperty(path, text("winding"), string("NONZERO")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(textOf(get(path, "winding")), "evenOdd");

    construct(Block::ClassId::GraphicsGradientFill, {string("linear"), vm::kNullObjectAtom, vm::kNullObjectAtom,
                                                      vm::kNullObjectAtom, vm::kNullObjectAtom, string("none")});
    EXPECT_EQ(errorOf([&] {
                  construct(Block::ClassId::GraphicsGradientFill, {string("linear"), vm::kNullObjectAtom, vm::kNullObjectAtom,
                                                                    vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom});
              }),
              "ArgumentError: Error #2008");
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::GraphicsStroke, {number(2), vm::kFalseAtom, string("normal"), string("none"), string("square")}); }),
              "ArgumentError: Error #2008");

    // A null record in the middle is skipped; the others replay in order.
    draw("drawGraphicsData", {records({construct(Block::ClassId::GraphicsSolidFill, {number(0xFF), number(0.5)}), vm::kNullObjectAtom,
                                       path, construct(Block::ClassId::GraphicsEndFill, {})})});
    EXPECT_EQ(drawing(), "fill alpha 12750 | separator | path | end");
    EXPECT_EQ(recordsOf(draw("readGraphicsData", {})), "GraphicsSolidFill 255 | GraphicsPath 1,2 / 1,2,3,4 | GraphicsEndFill");
}

// Each record by its class, paths with their commands and data, strokes with their thickness.
std::string GraphicsNativesTest::recordsOf(vm::Atom records)
{
    auto* list = static_cast<vm::TypedVectorObject*>(vm::atomPointer(records));
    std::string out;
    for (uint32_t i = 0; i < list->getLength(); ++i) {
        const vm::Atom record = list->elementAt(i);
        std::string name = textOf(record);
        name = name.substr(8, name.size() - 9);
        out += (i ? " | " : "") + name;
        if (name == "GraphicsPath")
            out += " " + elements(get(record, "commands")) + " / " + elements(get(record, "data"));
        if (name == "GraphicsStroke")
            out += " " + textOf(get(record, "thickness"));
        if (name == "GraphicsSolidFill")
            out += " " + textOf(get(record, "color"));
    }
    return out;
}

TEST_F(GraphicsNativesTest, ReadsBackWhatWasDrawnAndReplaysIt)
{
    draw("beginFill", {number(0xFF0000), number(0.5)});
    draw("drawRect", {number(1), number(2), number(10), number(20)});
    draw("endFill", {});
    const vm::Atom filled = draw("readGraphicsData", {});
    EXPECT_EQ(recordsOf(filled), "GraphicsSolidFill 16711680 | GraphicsPath 1,2,2,2,2 / 1,2,11,2,11,22,1,22,1,2 | GraphicsEndFill");
    auto* fill = static_cast<vm::TypedVectorObject*>(vm::atomPointer(filled));
    EXPECT_NEAR(core->atomToNumber(get(fill->elementAt(0), "alpha")), 0.5, 0.01);

    // Replayed onto another shape, the records read back as they were.
    auto* other = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Shape, {})));
    const vm::Atom otherGraphics = get(other->toAtom(), "graphics");
    invoke(otherGraphics, "drawGraphicsData", {filled});
    EXPECT_EQ(recordsOf(invoke(otherGraphics, "readGraphicsData", {})), recordsOf(filled));

    // A stroke holds its fill and is closed by an empty stroke; a path's figures come back as moves and lines.
    clear();
    draw("lineStyle", {number(2), number(0x00FF00)});
    const vm::Atom commands = vector(vm::kClassVectorInt, {vm::integerAtom(1), vm::integerAtom(2), vm::integerAtom(1), vm::integerAtom(2)});
    const vm::Atom data = vector(vm::kClassVectorDouble, {number(0), number(0), number(5), number(0), number(0), number(3), number(5), number(3)});
    draw("drawPath", {commands, data});
    EXPECT_EQ(recordsOf(draw("readGraphicsData", {})), "GraphicsStroke 2 | GraphicsPath 1,2,1,2 / 0,0,5,0,0,3,5,3 | GraphicsStroke NaN");

    // Two fills come back in the order they were begun.
    clear();
    for (double colour : {0x0000FF, 0x00FF00}) {
        draw("beginFill", {number(colour)});
        draw("drawRect", {number(0), number(0), number(1), number(1)});
    }
    const std::string twoFills = recordsOf(draw("readGraphicsData", {}));
    EXPECT_LT(twoFills.find("GraphicsSolidFill 255"), twoFills.find("GraphicsSolidFill 65280")) << twoFills;

    toplevel->setPublicProperty(shape->toAtom(), text("visible"), vm::kFalseAtom);
    EXPECT_EQ(recordsOf(draw("readGraphicsData", {})), "") << "an invisible object reads back nothing";
}

TEST_F(GraphicsNativesTest, ReadsBackBitmapFillsAndChildren)
{
    const vm::Atom bitmap = construct(Block::ClassId::BitmapData, {vm::integerAtom(2), vm::integerAtom(2), vm::kFalseAtom, number(0xFF336699)});
    const vm::Atom doubled = construct(Block::ClassId::Matrix, {number(2), number(0), number(0), number(2), number(5), number(5)});
    auto* sprite = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
    const vm::Atom spriteGraphics = get(sprite->toAtom(), "graphics");
    invoke(spriteGraphics, "beginBitmapFill", {bitmap, doubled});
    invoke(spriteGraphics, "drawRect", {number(0), number(0), number(4), number(4)});
    toplevel->setPublicProperty(shape->toAtom(), text("x"), number(100));
    draw("beginFill", {number(0x0000FF)});
    draw("drawRect", {number(0), number(0), number(1), number(1)});
    invoke(sprite->toAtom(), "addChild", {shape->toAtom()});

    const vm::Atom own = invoke(spriteGraphics, "readGraphicsData", {vm::kFalseAtom});
    EXPECT_EQ(recordsOf(own), "GraphicsBitmapFill | GraphicsPath 1,2,2,2,2 / 0,0,4,0,4,4,0,4,0,0 | GraphicsEndFill");
    const vm::Atom bitmapFill = static_cast<vm::TypedVectorObject*>(vm::atomPointer(own))->elementAt(0);
    const vm::Atom sharing = get(bitmapFill, "bitmapData");
    EXPECT_NE(sharing, bitmap) << "a new BitmapData";
    EXPECT_EQ(uint32_t(core->atomToNumber(invoke(sharing, "getPixel32", {vm::integerAtom(1), vm::integerAtom(1)}))), 0xFF336699u);
    EXPECT_EQ(core->atomToNumber(get(get(bitmapFill, "matrix"), "a")), 2);
    EXPECT_EQ(core->atomToNumber(get(get(bitmapFill, "matrix"), "tx")), 5);

    // With recurse the child comes after, placed by its matrix.
    const std::string all = recordsOf(invoke(spriteGraphics, "readGraphicsData", {}));
    EXPECT_NE(all.find("GraphicsSolidFill 255 | GraphicsPath 1,2,2,2,2 / 100,0,101,0,101,1,100,1,100,0"), std::string::npos) << all;

    // A copied drawing holds the bitmap of its own: clearing the original leaves it drawn.
    const vm::Atom copy = get(construct(Block::ClassId::Shape, {}), "graphics");
    invoke(copy, "copyFrom", {spriteGraphics});
    invoke(spriteGraphics, "clear", {});
    const vm::Atom copied = invoke(copy, "readGraphicsData", {});
    EXPECT_EQ(recordsOf(copied), recordsOf(own));
    const vm::Atom copiedFill = static_cast<vm::TypedVectorObject*>(vm::atomPointer(copied))->elementAt(0);
    EXPECT_EQ(uint32_t(core->atomToNumber(invoke(get(copiedFill, "bitmapData"), "getPixel32", {vm::integerAtom(0), vm::integerAtom(0)}))),
              0xFF336699u);
}

} // namespace
} // namespace api::testing
