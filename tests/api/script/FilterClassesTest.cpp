#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using ClassId = PlayerApiFixtureBlock::ClassId;

class FilterClassesTest : public SystemNativesTest {
protected:
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
    vm::Atom array(std::initializer_list<double> values)
    {
        vm::ArrayObject* made = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
        uint32_t i = 0;
        for (double value : values)
            made->setUintProperty(i++, number(value));
        return made->toAtom();
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    double field(vm::Atom object, const char* name) { return core->atomToNumber(get(object, name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    std::vector<double> numbers(vm::Atom object, const char* name)
    {
        std::vector<double> out;
        vm::ArrayObject* values = toplevel->asArray(get(object, name));
        for (uint32_t i = 0; values && i < values->getLength(); ++i)
            out.push_back(core->atomToNumber(values->getUintProperty(i)));
        return out;
    }
};

TEST_F(FilterClassesTest, ConstructorDefaultsReadBackThroughTheNatives)
{
    const vm::Atom glow = construct(ClassId::GlowFilter, {});
    EXPECT_EQ(field(glow, "color"), 0xFF0000);
    EXPECT_EQ(field(glow, "alpha"), 1);
    EXPECT_EQ(field(glow, "blurX"), 6);
    EXPECT_EQ(field(glow, "blurY"), 6);
    EXPECT_EQ(field(glow, "strength"), 2);
    EXPECT_EQ(field(glow, "quality"), 1);
    EXPECT_EQ(get(glow, "inner"), vm::kFalseAtom);
    EXPECT_EQ(get(glow, "knockout"), vm::kFalseAtom);

    const vm::Atom bevel = construct(ClassId::BevelFilter, {});
    EXPECT_EQ(field(bevel, "highlightColor"), 0xFFFFFF);
    EXPECT_EQ(field(bevel, "shadowColor"), 0);
    EXPECT_EQ(field(bevel, "shadowAlpha"), 1);
    EXPECT_EQ(textOf(get(bevel, "type")), "inner");
    EXPECT_NEAR(field(bevel, "angle"), 45, 1e-9);

    const vm::Atom shadow = construct(ClassId::DropShadowFilter, {});
    EXPECT_EQ(field(shadow, "distance"), 4);
    EXPECT_EQ(get(shadow, "hideObject"), vm::kFalseAtom);

    // The argument converts through the setter on the way in.
    const vm::Atom blur = construct(ClassId::BlurFilter, {number(-3), number(4), number(20)});
    EXPECT_EQ(field(blur, "blurX"), 0);
    EXPECT_EQ(field(blur, "quality"), 15);
}

TEST_F(FilterClassesTest, SettersClampAndConvert)
{
    struct Case {
        uint32_t classId;
        const char* property;
        double written;
        double read;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {ClassId::GlowFilter, "alpha", 0.5, 127.0 / 255},
        {ClassId::GlowFilter, "alpha", 1.5, 1},
        {ClassId::GlowFilter, "alpha", -1, 0},
        {ClassId::GlowFilter, "strength", 300, 255},
        {ClassId::GlowFilter, "strength", 1.001, 1},
        {ClassId::GlowFilter, "quality", 20, 15},
        {ClassId::GlowFilter, "quality", -3, 0},
        {ClassId::GlowFilter, "blurY", 300, 255},
        {ClassId::GlowFilter, "color", 0x12345678, 0x345678},
        {ClassId::DropShadowFilter, "angle", 405, 45},
        {ClassId::DropShadowFilter, "angle", -370, -10},
        {ClassId::DropShadowFilter, "angle", -90, -90},
        {ClassId::BevelFilter, "shadowAlpha", 0.25, 63.0 / 255},
        {ClassId::ConvolutionFilter, "divisor", 0.1, double(0.1f)},
        {ClassId::ConvolutionFilter, "matrixX", 40, 15},
        {ClassId::ConvolutionFilter, "matrixY", 2.9, 2},
        {ClassId::DisplacementMapFilter, "scaleX", 70000, 65535},
        {ClassId::DisplacementMapFilter, "scaleY", -0.1, double(-0.1f)},
        // NaN never reaches the engine's integer conversions.
        {ClassId::GlowFilter, "blurX", nan, 0},
        {ClassId::GlowFilter, "strength", nan, 0},
        {ClassId::DisplacementMapFilter, "scaleX", nan, 0},
    };
    for (const Case& c : cases) {
        const vm::Atom filter = construct(c.classId, {});
        set(filter, c.property, number(c.written));
        EXPECT_NEAR(field(filter, c.property), c.read, 1e-9) << c.property << " " << c.written;
    }

    const vm::Atom bevel = construct(ClassId::BevelFilter, {});
    for (const char* word : {"outer", "full", "diagonal", "inner"}) {
        set(bevel, "type", string(word));
        EXPECT_EQ(textOf(get(bevel, "type")), std::string(word) == "diagonal" ? "full" : word);
    }
}

TEST_F(FilterClassesTest, GradientEntriesFollowColoursThenAlphasThenRatios)
{
    // Three colours, two alphas, five ratios: three entries, the missing alpha 1.
    const vm::Atom glow = construct(ClassId::GradientGlowFilter, {number(4), number(45), array({0xFF0000, 0x00FF00, 0x0000FF}),
                                                                   array({0.5, 0}), array({0, 64, 128, 200, 255})});
    EXPECT_EQ(numbers(glow, "colors"), (std::vector<double> {0xFF0000, 0x00FF00, 0x0000FF}));
    EXPECT_EQ(numbers(glow, "alphas"), (std::vector<double> {127.0 / 255, 0, 1}));
    EXPECT_EQ(numbers(glow, "ratios"), (std::vector<double> {0, 64, 128}));

    // Twenty colours keep sixteen; fewer ratios cut the entries; a short alphas fills with 1.
    set(glow, "colors", array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(numbers(glow, "colors").size(), 16u);
    set(glow, "ratios", array({10, 300, -5}));
    EXPECT_EQ(numbers(glow, "ratios"), (std::vector<double> {10, 255, 0}));
    set(glow, "alphas", array({0}));
    EXPECT_EQ(numbers(glow, "alphas"), (std::vector<double> {0, 1, 1}));

    // Null arrays are skipped by the constructor, refused by the setters.
    const vm::Atom bevel = construct(ClassId::GradientBevelFilter, {});
    EXPECT_TRUE(numbers(bevel, "colors").empty());
    EXPECT_NE(errorOf([&] { set(bevel, "colors", vm::kNullObjectAtom); }).find("2007"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(bevel, "type", vm::kNullObjectAtom); }).find("2007"), std::string::npos);
}

TEST_F(FilterClassesTest, MatricesKeepTheirStoredCells)
{
    const vm::Atom convolution = construct(ClassId::ConvolutionFilter, {number(2), number(2), array({1, 2, 3, 4})});
    set(convolution, "matrixX", number(3));
    EXPECT_EQ(numbers(convolution, "matrix"), (std::vector<double> {1, 2, 3, 4, 0, 0}));
    // Narrowing keeps the six cells.
    set(convolution, "matrixX", number(2));
    EXPECT_EQ(field(convolution, "matrixX"), 2);
    EXPECT_EQ(numbers(convolution, "matrix").size(), 6u);
    set(convolution, "matrix", array({9}));
    EXPECT_EQ(numbers(convolution, "matrix"), (std::vector<double> {9, 0, 0, 0, 0, 0}));

    const vm::Atom colours = construct(ClassId::ColorMatrixFilter, {array({1, 2, 3, 4, 5})});
    std::vector<double> expected(20, 0);
    for (int i = 0; i < 5; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(numbers(colours, "matrix"), expected);
    // Without a matrix the native default stays: the identity.
    EXPECT_EQ(numbers(construct(ClassId::ColorMatrixFilter, {}), "matrix")[6], 1);
}

TEST_F(FilterClassesTest, ClonePassesTheGettersInConstructorOrder)
{
    const vm::Atom glow = construct(ClassId::GlowFilter, {number(0x00FF00), number(0.5), number(3), number(7), number(1.5),
                                                          number(2), vm::kTrueAtom, vm::kTrueAtom});
    const vm::Atom copy = invoke(glow, "clone");
    ASSERT_NE(copy, glow);
    for (const char* name : {"color", "alpha", "blurX", "blurY", "strength", "quality"})
        EXPECT_EQ(field(copy, name), field(glow, name)) << name;
    EXPECT_EQ(field(copy, "alpha"), 127.0 / 255);
    EXPECT_EQ(get(copy, "inner"), vm::kTrueAtom);

    const vm::Atom gradient = construct(ClassId::GradientBevelFilter, {number(2), number(90), array({0xFF}), array({1}), array({7})});
    const vm::Atom gradientCopy = invoke(gradient, "clone");
    EXPECT_EQ(numbers(gradientCopy, "ratios"), (std::vector<double> {7}));
    EXPECT_EQ(field(gradientCopy, "distance"), 2);

    const vm::Atom displacement = construct(ClassId::DisplacementMapFilter, {});
    set(displacement, "mode", string("clamp"));
    EXPECT_EQ(textOf(get(invoke(displacement, "clone"), "mode")), "clamp");

    // ShaderFilter keeps the base clone, which gives null.
    EXPECT_EQ(invoke(construct(ClassId::ShaderFilter, {}), "clone"), vm::kNullObjectAtom);
}

TEST_F(FilterClassesTest, RefusedValuesRaiseTheirErrors)
{
    struct Case {
        std::function<void()> work;
        const char* error;
    };
    const vm::Atom displacement = construct(ClassId::DisplacementMapFilter, {});
    const vm::Atom shader = construct(ClassId::ShaderFilter, {});
    const Case cases[] = {
        {[&] { construct(ClassId::BitmapFilter, {}); }, "ArgumentError: Error #2012"},
        {[&] { construct(ClassId::DisplacementMapFilter, {vm::kNullObjectAtom, vm::kNullObjectAtom, number(0), number(0), number(0),
                                                          number(0), string("mirror")}); },
         "ArgumentError: Error #2008"},
        {[&] { set(displacement, "mode", string("Wrap")); }, "ArgumentError: Error #2008"},
        {[&] { set(displacement, "mapPoint", vm::kNullObjectAtom); }, "TypeError: Error #2007"},
        {[&] { set(shader, "leftExtension", number(-1)); }, "RangeError: Error #2006"},
        {[&] { set(shader, "shader", construct(ClassId::Shader, {})); }, "ArgumentError: Error #2171"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.work).rfind(c.error, 0), 0u) << errorOf(c.work);
}

TEST_F(FilterClassesTest, TheMapBitmapIsSharedAndADisposedOneIsRefused)
{
    const vm::Atom bitmap = construct(ClassId::BitmapData, {number(4), number(3)});
    const vm::Atom filter = construct(ClassId::DisplacementMapFilter, {bitmap, construct(ClassId::Point, {number(2.9), number(-1.5)})});
    const vm::Atom first = get(filter, "mapBitmap");
    EXPECT_NE(first, bitmap);
    EXPECT_NE(get(filter, "mapBitmap"), first) << "a new object on every read";
    EXPECT_EQ(field(first, "width"), 4);
    EXPECT_EQ(field(get(filter, "mapPoint"), "x"), 2);
    EXPECT_EQ(field(get(filter, "mapPoint"), "y"), -1);

    invoke(bitmap, "dispose");
    EXPECT_EQ(errorOf([&] { set(filter, "mapBitmap", bitmap); }).rfind("ArgumentError: Error #2015", 0), 0u);
}

TEST_F(FilterClassesTest, BitmapDataAppliesAFilterAndNamesItsOutputRectangle)
{
    auto rect = [&](double x, double y, double w, double h) {
        return construct(ClassId::Rectangle, {number(x), number(y), number(w), number(h)});
    };
    auto pixel = [&](vm::Atom bitmap, int x, int y) {
        return uint32_t(core->atomToNumber(invoke(bitmap, "getPixel32", {number(x), number(y)})));
    };
    const vm::Atom source = construct(ClassId::BitmapData, {number(10), number(10), vm::kFalseAtom, number(0xFFFF0000u)});
    const vm::Atom target = construct(ClassId::BitmapData, {number(12), number(12), vm::kTrueAtom, number(0)});
    // Red becomes blue; the output lands at the destination point.
    const vm::Atom swap = construct(ClassId::ColorMatrixFilter,
                                    {array({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0})});
    invoke(target, "applyFilter", {source, rect(0, 0, 4, 4), construct(ClassId::Point, {number(2), number(3)}), swap});
    EXPECT_EQ(pixel(target, 2, 3), 0xFF0000FFu);
    EXPECT_EQ(pixel(target, 5, 6), 0xFF0000FFu);
    EXPECT_EQ(pixel(target, 6, 6), 0u);
    EXPECT_EQ(pixel(target, 1, 3), 0u);

    // A blur grows its output past every edge of the target; only what lies inside is painted.
    const vm::Atom blur = construct(ClassId::BlurFilter, {number(4), number(4), number(1)});
    invoke(target, "applyFilter", {source, rect(0, 0, 10, 10), construct(ClassId::Point, {number(0), number(0)}), blur});
    EXPECT_EQ(pixel(target, 5, 5) >> 24, 255u);
    EXPECT_LT(pixel(target, 11, 11) >> 24, 255u);

    const vm::Atom grown = invoke(source, "generateFilterRect", {rect(0, 0, 10, 10), blur});
    EXPECT_EQ(field(grown, "x"), -2);
    EXPECT_EQ(field(grown, "width"), 14);

    EXPECT_EQ(errorOf([&] { invoke(target, "applyFilter", {source, rect(0, 0, 4, 4), construct(ClassId::Point, {}),
                                                            vm::kNullObjectAtom}); }),
              "TypeError: Error #2007");
    EXPECT_EQ(errorOf([&] { invoke(target, "applyFilter", {source, rect(0, 0, 4, 4), construct(ClassId::Point, {}),
                                                            construct(ClassId::ShaderFilter, {})}); }),
              "ArgumentError: Error #2171");
}

TEST_F(FilterClassesTest, AppliedFiltersCentreTheirOutputWhereTheSourceLands)
{
    auto rect = [&](double x, double y, double w, double h) {
        return construct(ClassId::Rectangle, {number(x), number(y), number(w), number(h)});
    };
    auto alpha = [&](vm::Atom bitmap, int x, int y) {
        return uint32_t(core->atomToNumber(invoke(bitmap, "getPixel32", {number(x), number(y)}))) >> 24;
    };
    // An opaque 4 x 4 block at (8, 8) of the source; the rectangle from (4, 4) put at (2, 2) lands it at
    // pixels 6..9 of the target, so a symmetric filter's output mirrors around 7.5.
    const vm::Atom source = construct(ClassId::BitmapData, {number(20), number(20), vm::kTrueAtom, number(0)});
    invoke(source, "fillRect", {rect(8, 8, 4, 4), number(0xFF0000FFu)});
    const vm::Atom neutralMap = construct(ClassId::BitmapData, {number(20), number(20), vm::kFalseAtom, number(0xFF808080u)});
    struct Case {
        const char* name;
        vm::Atom filter;
    };
    const Case cases[] = {
        {"blur", construct(ClassId::BlurFilter, {number(4), number(4), number(1)})},
        {"glow", construct(ClassId::GlowFilter, {number(0xFF0000), number(1), number(4), number(4), number(1)})},
        {"shadow at distance 0", construct(ClassId::DropShadowFilter, {number(0)})},
        {"convolution", construct(ClassId::ConvolutionFilter, {number(3), number(3), array({1, 1, 1, 1, 1, 1, 1, 1, 1}),
                                                                number(9)})},
        {"colour matrix", construct(ClassId::ColorMatrixFilter, {})},
        {"displacement by a neutral map", construct(ClassId::DisplacementMapFilter,
                                                    {neutralMap, construct(ClassId::Point, {}), number(1), number(2),
                                                     number(10), number(10), string("color")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vm::Atom target = construct(ClassId::BitmapData, {number(20), number(20), vm::kTrueAtom, number(0)});
        invoke(target, "applyFilter", {source, rect(4, 4, 8, 8), construct(ClassId::Point, {number(2), number(2)}), c.filter});
        EXPECT_GT(alpha(target, 7, 7), 0u);
        std::string unmatched;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 16 && unmatched.empty(); ++x) {
                if (alpha(target, x, y) != alpha(target, 15 - x, y))
                    unmatched = "row " + std::to_string(y) + " at x " + std::to_string(x);
                if (alpha(target, y, x) != alpha(target, y, 15 - x))
                    unmatched = "column " + std::to_string(y) + " at y " + std::to_string(x);
            }
        }
        EXPECT_EQ(unmatched, "");
    }
}

TEST_F(FilterClassesTest, ShaderExtensionsKeepTheOppositeEdge)
{
    const vm::Atom filter = construct(ClassId::ShaderFilter, {});
    set(filter, "rightExtension", number(20));
    set(filter, "bottomExtension", number(5));
    set(filter, "leftExtension", number(10));
    EXPECT_EQ(field(filter, "leftExtension"), 10);
    EXPECT_EQ(field(filter, "rightExtension"), 20);
    set(filter, "topExtension", number(3));
    EXPECT_EQ(field(filter, "bottomExtension"), 5);
}

TEST_F(FilterClassesTest, ConstantClasses)
{
    auto constant = [&](uint32_t classId, const char* name) { return get(toplevel->playerClass(int32_t(classId))->toAtom(), name); };
    EXPECT_EQ(core->atomToNumber(constant(ClassId::BitmapFilterQuality, "HIGH")), 3);
    EXPECT_EQ(textOf(constant(ClassId::BitmapFilterType, "FULL")), "full");
    EXPECT_EQ(textOf(constant(ClassId::DisplacementMapFilterMode, "IGNORE")), "ignore");
}

} // namespace
} // namespace api::testing
