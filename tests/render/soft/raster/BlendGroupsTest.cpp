#include "display/ColorTransform.h"
#include "display/render/RenderTransform.h"
#include "render/soft/raster/PixelFormats.h"

#include "RasterFixtures.h"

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
    };

    explicit GroupScene(const std::vector<Layered>& fills, int32_t left = 0) : scene(FormatAlpha32, 4, 4, 4)
    {
        const std::vector<std::pair<int32_t, int32_t>> whole {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        const std::vector<std::pair<int32_t, int32_t>> square {{left, 0}, {16, 0}, {16, 16}, {left, 16}};
        edges.reserve(fills.size() + 1);
        edges.push_back(testing::polygonEdges(whole, &scene.solid(128, 128, 128, 255), ruleNonZero));
        scene.add(edges.back(), *scene.fills.back());
        for (const Layered& f : fills) {
            RColor& fill = scene.solid(int32_t(f.rgba >> 24), int32_t((f.rgba >> 16) & 0xff), int32_t((f.rgba >> 8) & 0xff), int32_t(f.rgba & 0xff));
            display::TransformStack stack;
            for (auto [mode, id] : f.layers)
                stack.push(mode, f.transform, id);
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
        // No shader program is ever compiled, so a shader layer has no shader and composites normally.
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

} // namespace
} // namespace render
