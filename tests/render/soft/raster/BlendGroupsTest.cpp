#include "display/ColorTransform.h"
#include "display/render/RenderTransform.h"
#include "render/soft/raster/PixelFormats.h"

#include "RasterFixtures.h"
#include "tests/render/soft/shader/ShaderPrograms.h"

#include <gtest/gtest.h>

namespace render {
namespace {

// A grey backdrop, then fills over the same 4 × 4 pixels (from sub-pixel column `left` on), each
// inside the layers given for it.
struct GroupScene {
    struct Layered {
        uint32_t rgba;
        std::vector<std::pair<uint8_t, uint16_t>> layers;
        const display::ColorTransform* transform = nullptr;
        // The shader set every shader-mode layer of the fill blends with, unless levelShaders names
        // the set of each layer in turn.
        ShaderInterpreter* shader = nullptr;
        std::vector<ShaderInterpreter*> levelShaders {};
    };

    explicit GroupScene(const std::vector<Layered>& fills, int32_t left = 0, int32_t size = 4,
                        RasterServices services = {})
        : scene(FormatAlpha32, size, size, 4, services)
    {
        const int32_t extent = size * 4;
        const std::vector<std::pair<int32_t, int32_t>> whole {{0, 0}, {extent, 0}, {extent, extent}, {0, extent}};
        const std::vector<std::pair<int32_t, int32_t>> square {{left, 0}, {extent, 0}, {extent, extent}, {left, extent}};
        edges.reserve(fills.size() + 1);
        edges.push_back(testing::polygonEdges(whole, &scene.solid(128, 128, 128, 255), ruleNonZero));
        scene.add(edges.back(), *scene.fills.back());
        for (const Layered& f : fills) {
            RColor& fill = scene.solid(int32_t(f.rgba >> 24), int32_t((f.rgba >> 16) & 0xff), int32_t((f.rgba >> 8) & 0xff), int32_t(f.rgba & 0xff));
            display::TransformStack stack;
            for (std::size_t level = 0; level < f.layers.size(); ++level)
                stack.push(f.layers[level].first, f.transform, f.layers[level].second,
                           level < f.levelShaders.size() ? f.levelShaders[level] : f.shader);
            edges.push_back(testing::polygonEdges(square, &fill, ruleNonZero));
            fill.next = nullptr;
            scene.context.addColors(edges.back().data(), &fill, nullptr, &stack);
        }
        scene.paint();
    }
    uint32_t centre() const { return scene.surface.pixel(2, 2); }

    testing::Scene scene;
    std::vector<std::vector<REdge>> edges;
};

TEST(BlendGroupsTest, GroupsCompositeTheirFillsFirstThenBlendAsOne)
{
    struct Case {
        const char* name;
        std::vector<GroupScene::Layered> fills;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no layer", {{0xff0000ff, {}}}, 0xffff0000},
        {"multiply", {{0xff0000ff, {{BlendMultiply, 1}}}}, 0xff800000},
        {"one group: green over red, then multiplied", {{0xff0000ff, {{BlendMultiply, 1}}}, {0x00ff00ff, {{BlendMultiply, 1}}}}, 0xff008000},
        {"two groups multiply in turn", {{0xff0000ff, {{BlendMultiply, 1}}}, {0x00ff00ff, {{BlendMultiply, 2}}}}, 0xff000000},
        {"normal layer inside multiply", {{0x0000ffff, {{BlendMultiply, 1}, {BlendNormal, 2}}}}, 0xff000080},
        {"difference", {{0xffffffff, {{BlendDifference, 1}}}}, 0xff7f7f7f},
        {"alpha outside a layer of its own draws nothing", {{0xff0000ff, {{BlendAlpha, 1}}}}, 0xff808080},
        {"half blue in a normal layer", {{0x0000ff80, {{BlendNormal, 1}}}}, 0xff4040c0},
        // Without a shader of its own a shader layer composites normally.
        {"half blue in a shader layer", {{0x0000ff80, {{BlendShader, 1}}}}, 0xff4040c0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupScene(c.fills).centre(), c.expected) << c.name;
}

TEST(BlendGroupsTest, PartlyCoveredPixelsBlendWithTheBackdrop)
{
    // Half of pixel column 0 is multiplied red over grey, half stays grey.
    const GroupScene scene({{0xff0000ff, {{BlendMultiply, 1}}}}, 2);
    const uint32_t edge = scene.scene.surface.pixel(0, 2);
    EXPECT_NEAR(int((edge >> 16) & 0xff), 128, 2);
    EXPECT_NEAR(int((edge >> 8) & 0xff), 64, 2);
    EXPECT_NEAR(int(edge & 0xff), 64, 2);
    EXPECT_EQ(scene.centre(), 0xff800000u);
}

TEST(BlendGroupsTest, LayerColourTransformAppliesToTheComposite)
{
    display::ColorTransform half;
    half.multiplier[display::ColorTransform::Alpha] = 128;
    half.updateFlags();
    // Red at half alpha over grey: the layer's transform fades the group, not each fill.
    const uint32_t pixel = GroupScene({{0xff0000ff, {{BlendNormal, 1}}, &half}}).centre();
    EXPECT_NEAR(int((pixel >> 16) & 0xff), 191, 2);
    EXPECT_NEAR(int(pixel & 0xff), 64, 2);
}

using Op = ShaderInterpreter::Opcode;

// out = background - foreground per colour channel, alpha 1.
shadertest::Program subtractingShader()
{
    shadertest::Program program(12);
    program.io(Op::Sample, 0, 0xF, 1).io(Op::Sample, 4, 0xF, 2).add(2, 8, 4, 0).add(2, 9, 5, 1).add(2, 10, 6, 2);
    program.constant(11, 1.0f).io(Op::Output, 8, 0xF);
    return program;
}

// The fills give `expected` on one thread and, each band job blending with its own instances, on
// every row of a scene painted in bands.
void expectOnEveryThread(const std::vector<GroupScene::Layered>& fills, uint32_t expected)
{
    EXPECT_EQ(GroupScene(fills).centre(), expected);
    const testing::ThreadedServices threaded(4);
    const GroupScene banded(fills, 0, 100, threaded.services);
    for (int32_t y = 0; y < 100; ++y)
        ASSERT_EQ(banded.scene.surface.pixel(40, y), expected) << y;
}

TEST(BlendGroupsTest, AShaderLayerBlendsThroughItsShaderInEveryPaintingThread)
{
    shadertest::SetOwner set(subtractingShader().make(true));
    ASSERT_NE(set.set, nullptr);
    expectOnEveryThread({{0x402010ff, {{BlendShader, 1}}, nullptr, set.set}}, 0xff406070u);
}

TEST(BlendGroupsTest, NestedShaderLayersEachBlendThroughTheirOwnShader)
{
    // Outer: background - foreground. Inner: the foreground with red and blue swapped.
    shadertest::Program swap(12);
    swap.io(Op::Sample, 4, 0xF, 2).add(Op::Move, 8, 6).add(Op::Move, 9, 5).add(Op::Move, 10, 4);
    swap.constant(11, 1.0f).io(Op::Output, 8, 0xF);
    shadertest::SetOwner outer(subtractingShader().make(true));
    shadertest::SetOwner inner(swap.make(true));
    ASSERT_NE(outer.set, nullptr);
    ASSERT_NE(inner.set, nullptr);
    GroupScene::Layered fill {0x402010ff, {{BlendShader, 1}, {BlendShader, 2}}};
    fill.levelShaders = {outer.set, inner.set};
    // Swapped to (0x10, 0x20, 0x40), then taken from the grey backdrop. One shader at both levels
    // would give grey (outer) or the fill's own colour (inner).
    expectOnEveryThread({fill}, 0xff706040u);
}

} // namespace
} // namespace render
