#include "display/GraphicsPathData.h"
#include "display/bitmap/ShaderSource.h"
#include "display/render/ShapeBuilder.h"
#include "render/soft/bitmapdata/BitmapDataFill.h"

#include "RenderFixtures.h"
#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/shader/ShaderPrograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace displaytest {
namespace {

using render::testing::BitmapDataFixture;

constexpr uint32_t kGreen = 0xFF00FF00;

// The sprite at depth 8 stands at pixel (100, 100) of the stage, its own red box over its first 20 pixels;
// one stage pixel is 20 twips. The drawings below stay right of the box.
SObject* plainSprite(RenderStage& s)
{
    SObject* sprite = s.at(8);
    sprite->makeAuxOwn().blendMode = 1;
    return sprite;
}

uint32_t spritePixel(RenderStage& s, int32_t x, int32_t y)
{
    return s.rasterizer.surface.pixel(100 + x, 100 + y);
}

void render(RenderStage& s)
{
    s.list().invalidateAll();
    s.list().render();
}

// Two pixels: red, then blue.
render::PlayerBitmapData& redThenBlue(BitmapDataFixture& bitmaps)
{
    render::PlayerBitmapData& pair = bitmaps.make(2, 1, false, 0xFFFF0000);
    pair.setPixel32(1, 0, 0xFF0000FF);
    return pair;
}

MATRIX bitmapPixelsToTwips(int32_t scale, int32_t left)
{
    MATRIX m;
    m.a = m.d = scale * 20 * 0x10000;
    m.tx = left * 20;
    return m;
}

TEST(DrawingCommands, PathsFillByTheirWindingAndOnlyFiguresOfTwoSegments)
{
    for (const int32_t winding : {ShapeBuilder::WindingEvenOdd, ShapeBuilder::WindingNonZero}) {
        RenderStage s;
        SObject* sprite = plainSprite(s);
        ShapeBuilder& g = sprite->graphics();
        g.beginFill(sprite, 0x00ff00, false, 100);
        // The inner square turns the same way as the outer one: a hole only under even-odd.
        const int32_t squares[] = {1, 2, 2, 2, 2, 1, 2, 2, 2, 2};
        const double corners[] = {30, 0, 70, 0, 70, 40, 30, 40, 30, 0, 40, 10, 60, 10, 60, 30, 40, 30, 40, 10};
        g.drawPath(sprite, squares, 10, corners, 20, winding);
        // One curve alone makes no filled figure.
        const int32_t lens[] = {1, 3};
        const double curve[] = {75, 0, 95, 20, 75, 40};
        g.drawPath(sprite, lens, 2, curve, 6, winding);
        g.endFill(sprite);
        render(s);
        EXPECT_EQ(spritePixel(s, 35, 5), kGreen) << winding;
        EXPECT_EQ(spritePixel(s, 50, 20) == kGreen, winding == ShapeBuilder::WindingNonZero) << winding;
        EXPECT_NE(spritePixel(s, 80, 20), kGreen) << winding;
    }
}

TEST(DrawingCommands, PathCommandsJoinOnlyUnderOneWindingAndCopyAsTheirOwn)
{
    ShapeBuilder g;
    const int32_t line[] = {1, 2};
    const double points[] = {0, 0, 10, 0};
    g.drawPath(nullptr, line, 1, points, 1, ShapeBuilder::WindingEvenOdd);
    g.drawPath(nullptr, line, 0, points, 4, ShapeBuilder::WindingEvenOdd);
    EXPECT_EQ(g.count, 0u) << "one coordinate or no command draws nothing";
    g.drawPath(nullptr, line, 2, points, 4, ShapeBuilder::WindingEvenOdd);
    g.drawPath(nullptr, line, 2, points, 4, ShapeBuilder::WindingEvenOdd);
    g.drawPath(nullptr, line, 2, points, 4, ShapeBuilder::WindingNonZero);
    std::string kinds;
    for (const uint8_t* c = g.firstCommand(); c; c = g.nextCommand(c))
        kinds += ShapeBuilder::kindOf(c) == ShapeBuilder::MoveTo ? "s" : ShapeBuilder::pathOf(c).continues ? "P" : "p";
    EXPECT_EQ(kinds, "spPsp");
    EXPECT_EQ(g.edgeBounds, (SRECT {0, 200, 0, 0}));
    // Each path keeps a closing move to (0, 0) after its own commands.
    EXPECT_EQ(g.pathData()->commandCount(), 9u);

    const std::unique_ptr<ShapeBuilder> copied = g.copy(nullptr);
    std::string copiedKinds;
    for (const uint8_t* c = copied->firstCommand(); c; c = copied->nextCommand(c))
        copiedKinds += ShapeBuilder::kindOf(c) == ShapeBuilder::MoveTo ? "s" : ShapeBuilder::pathOf(c).continues ? "P" : "p";
    EXPECT_EQ(copiedKinds, "sppsp");
    g.clear(nullptr);
    EXPECT_EQ(copied->pathData()->commandCount(), 9u) << "the copy's path data is its own";
}

TEST(DrawingCommands, TrianglesAreCulledAndMappedOntoTheirBitmap)
{
    BitmapDataFixture bitmaps;
    render::PlayerBitmapData& texture = redThenBlue(bitmaps);
    RenderStage s;
    SObject* sprite = plainSprite(s);
    ShapeBuilder& g = sprite->graphics();
    g.beginBitmapFill(sprite, std::make_unique<render::BitmapDataFill>(&texture, sprite), bitmapPixelsToTwips(1, 0), false, false, false);
    // A 40-pixel square of two triangles over which the bitmap spans once: red left, blue right.
    const double square[] = {30, 0, 70, 0, 70, 40, 30, 40};
    const int32_t order[] = {0, 1, 2, 0, 2, 3};
    const double uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    g.drawTriangles(sprite, square, 8, order, 6, uv, 8, 0);
    // Below it, one triangle of positive area under each culling.
    for (const int32_t culling : {1, -1}) {
        const double left = culling > 0 ? 30 : 60;
        const double triangle[] = {left, 50, left + 20, 50, left, 70};
        g.drawTriangles(sprite, triangle, 6, nullptr, 0, nullptr, 0, culling);
    }
    g.endFill(sprite);
    render(s);
    // Probed clear of where the texels meet: the rasterizer samples a magnified bitmap at texel centres.
    EXPECT_EQ(spritePixel(s, 35, 30), 0xFFFF0000u);
    EXPECT_EQ(spritePixel(s, 55, 10), 0xFF0000FFu);
    // Without texture coordinates the bitmap keeps the fill's own matrix: even columns are red.
    EXPECT_NE(spritePixel(s, 30, 52), 0xFFFF0000u) << "culled by a culling of 1";
    EXPECT_EQ(spritePixel(s, 60, 52), 0xFFFF0000u) << "kept by a culling of -1";
}

TEST(DrawingCommands, BitmapFillsRepeatOrStretchTheirEdges)
{
    for (const bool clipped : {false, true}) {
        BitmapDataFixture bitmaps;
        render::PlayerBitmapData& pair = redThenBlue(bitmaps);
        RenderStage s;
        SObject* sprite = plainSprite(s);
        ShapeBuilder& g = sprite->graphics();
        // Each bitmap pixel 10 stage pixels wide, the bitmap starting at the rectangle's left side.
        g.beginBitmapFill(sprite, std::make_unique<render::BitmapDataFill>(&pair, sprite), bitmapPixelsToTwips(10, 30), clipped, false, false);
        g.moveTo(sprite, 600, 0);
        g.lineTo(sprite, 1400, 0);
        g.lineTo(sprite, 1400, 200);
        g.lineTo(sprite, 600, 200);
        g.endFill(sprite);
        render(s);
        EXPECT_EQ(spritePixel(s, 35, 5), 0xFFFF0000u) << clipped;
        EXPECT_EQ(spritePixel(s, 45, 5), 0xFF0000FFu) << clipped;
        EXPECT_EQ(spritePixel(s, 55, 5), clipped ? 0xFF0000FFu : 0xFFFF0000u) << clipped;
    }
}

// A shader whose instances live as long as it does.
struct ProgramShader : display::ShaderSource {
    explicit ProgramShader(render::ShaderInterpreter* set) : owner(set) {}
    void* interpreterSet() const override { return owner.set; }
    render::shadertest::SetOwner owner;
};

TEST(DrawingCommands, ShaderFillsPaintTheShaderInItsOwnPixelsAndShareTheShader)
{
    using render::shadertest::Op;
    // Red = shader x / 64, opaque.
    render::shadertest::Program program(9);
    program.constant(4, 64.0f).constant(6, 0.0f).constant(7, 1.0f);
    program.io(Op::LoadX, 0, 0).add(4, 0, 4, 0).add(Op::Move, 1, 6).add(Op::Move, 2, 6).add(Op::Move, 3, 7);
    program.io(Op::Output, 0, 0xF);
    auto shader = std::make_shared<ProgramShader>(program.make(true));
    ASSERT_NE(shader->owner.set, nullptr);
    RenderStage s;
    SObject* sprite = plainSprite(s);
    ShapeBuilder& g = sprite->graphics();
    g.beginShaderFill(sprite, shader, bitmapPixelsToTwips(1, 30), false);
    g.moveTo(sprite, 600, 0);
    g.lineTo(sprite, 1400, 0);
    g.lineTo(sprite, 1400, 200);
    g.lineTo(sprite, 600, 200);
    g.endFill(sprite);
    const uint8_t* command = g.firstCommand();
    EXPECT_EQ(ShapeBuilder::kindOf(command), ShapeBuilder::ShaderFill);
    EXPECT_EQ(command[1], 8);
    EXPECT_EQ(shader.use_count(), 2);
    render(s);
    for (const int32_t x : {31, 45, 69}) {
        const uint32_t pixel = spritePixel(s, x, 5);
        EXPECT_NEAR(double(pixel >> 16 & 0xff), (x - 30 + 0.5) / 64 * 255, 1.0) << x;
        EXPECT_EQ(pixel & 0xff00ffff, 0xff000000u) << x;
    }
    {
        std::unique_ptr<ShapeBuilder> copied = g.copy(sprite);
        EXPECT_EQ(ShapeBuilder::shaderOf(copied->firstCommand()), shader.get());
        EXPECT_EQ(shader.use_count(), 3);
    }
    g.clear(sprite);
    EXPECT_EQ(shader.use_count(), 1);
}

} // namespace
} // namespace displaytest
