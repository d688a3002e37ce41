#include "render/gpu/FramebufferConfig.h"
#include "tests/render/gpu/FakeGLInfo.h"

#include <gtest/gtest.h>

namespace render {
namespace {

GLCapabilities iosCapabilities(std::set<int32_t> accepted)
{
    testing::FakeGLInfo info("OpenGL ES 2.0 IMGSGX543", "GL_APPLE_framebuffer_multisample GL_EXT_discard_framebuffer");
    info.integerValues[GL_MAX_SAMPLES] = 4;
    info.acceptedSamples = std::move(accepted);
    GLCapabilities caps;
    EXPECT_TRUE(probeCapabilities(info, caps));
    adjustCapabilities(info, 7.1, caps);
    return caps;
}

TEST(FramebufferConfigTest, TableRowsCarryTheirFormats)
{
    const FramebufferConfig* rows = drawableConfigs();
    const uint32_t rgb565Rows = 0xFC0FC0, retainedRows = 0xCCE38E38;
    for (int32_t i = 0; i < kDrawableConfigCount; ++i) {
        EXPECT_EQ(rows[i].index, i);
        EXPECT_EQ(rows[i].red == 5, (rgb565Rows >> i & 1) != 0 || (i >= 28)) << i;
        EXPECT_EQ(rows[i].retained != 0, (retainedRows >> i & 1) != 0) << i;
    }
    EXPECT_EQ(rows[2].depth, 24);
    EXPECT_EQ(rows[2].samples, 0);
    EXPECT_EQ(rows[14].depth, 0);
    EXPECT_EQ(rows[28].bitsPerPixel, 32);
    EXPECT_EQ(rows[24].samples, 4);
}

TEST(FramebufferConfigTest, NoMultisampleRowFollowsTheDepthWish)
{
    const GLCapabilities caps = iosCapabilities({2, 4});
    ConfigWish wish;
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 0, caps, wish), 14);
    wish.depthAndStencil = true;
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 0, caps, wish), 2);
    // A gpu screen wants depth and stencil anyway.
    wish.depthAndStencil = false;
    wish.gpuScreen = true;
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 0, caps, wish), 2);
    // 16-bit colour is asked for: the 5:6:5 row without depth.
    ConfigWish rgb565;
    rgb565.red = rgb565.blue = 5;
    rgb565.green = 6;
    rgb565.alpha = 0;
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 0, caps, rgb565), 20);
    // Multisample types pick among the sampled rows.
    // More samples beat a best of at most 3 in both types.
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 1, caps, ConfigWish{}), 25);
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 2, caps, ConfigWish{}), 25);
    GLCapabilities noColorSamples = caps;
    noColorSamples.colorMultisampleScreen = false;
    EXPECT_EQ(chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 1, noColorSamples, ConfigWish{}), -1);
}

TEST(FramebufferConfigTest, MultisampleTablesOnIOS)
{
    const MultisampleTables tables = buildMultisampleTables(iosCapabilities({2, 3, 4}));
    const MultisampleMode* screen = tables.levels[1];
    EXPECT_TRUE(screen[0].empty());
    EXPECT_EQ(screen[1].colorSamples, 2);
    EXPECT_EQ(screen[2].colorSamples, 4) << "3 samples are placed first and replaced by 4";
    EXPECT_EQ(screen[3].colorSamples, 2) << "the copy inherited at the first placement";
    EXPECT_EQ(screen[3].level, 1);
    for (const MultisampleMode& offscreen : tables.levels[0])
        EXPECT_TRUE(offscreen.empty());
}

TEST(FramebufferConfigTest, SupersamplingMarksInheritedEntries)
{
    GLCapabilities caps = iosCapabilities({2});
    caps.supersampling = true;
    const MultisampleTables tables = buildMultisampleTables(caps);
    EXPECT_EQ(tables.levels[1][1].supersampleFactor, 0);
    EXPECT_EQ(tables.levels[1][2].supersampleFactor, 4);
    EXPECT_EQ(tables.levels[1][2].level, 2);
    EXPECT_EQ(tables.levels[1][3].supersampleFactor, 4) << "copied from level 2, already supersampled";
}

TEST(FramebufferConfigTest, QualityToAntialiasLevel)
{
    const int32_t expected[] = {0, 0, 1, 2, 2, 2};
    for (int32_t quality = 0; quality < 6; ++quality)
        EXPECT_EQ(antialiasLevelForQuality(quality, 2), expected[quality]) << quality;
    EXPECT_EQ(antialiasLevelForQuality(3, 1), 1);
    EXPECT_EQ(antialiasLevelForQuality(-1, 2), 0);
}

} // namespace
} // namespace render
