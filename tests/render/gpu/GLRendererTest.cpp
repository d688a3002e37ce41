#include "display/bitmap/SBitmapCore.h"
#include "display/render/RenderTransform.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/BitmapTextureCache.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUTexture.h"
#include "render/gpu/GradientRamp.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUScale9.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/RenderTargetNode.h"
#include "render/gpu/VertexBuffer.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/render/gpu/FetchRewritingGL.h"
#include "tests/render/gpu/FramebufferTarget.h"
#include "tests/render/gpu/GLCallLog.h"
#include "tests/render/gpu/RendererFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace render {
namespace {

using display::MATRIX;
using display::SRECT;
using platform::eagl::mesaGLFunctions;
using testing::FramebufferTarget;
using testing::GLCallLog;

class GLRendererTest : public testing::RendererFixture
{
protected:
    GLRendererTest() : RendererFixture(32) {}

    void SetUp() override
    {
        RendererFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(renderer->pushTarget(*target));
    }

    // Solid colour over the pixel rectangle through a draw state in twips.
    bool fill(const SRECT& pixels, uint32_t argb, int32_t blendMode = 0, const display::ColorTransform* transform = nullptr)
    {
        display::RenderTransform state;
        state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
        if (transform)
            state.colorTransform = *transform;
        const GPUSolidFill solid(argb);
        if (!renderer->setupFillProgram(state, 0, solid, nullptr, blendMode))
            return false;
        renderer->drawRect(float(pixels.xmin), float(pixels.ymin), float(pixels.xmax), float(pixels.ymax));
        return true;
    }

};

TEST_F(GLRendererTest, EqualBlendStatesAreSentOnce)
{
    GLCallLog log;
    renderer->applyBlendMode(4);
    renderer->applyBlendMode(8);
    EXPECT_EQ(GLCallLog::count("BlendFuncSeparate"), 1);
    renderer->applyBlendMode(3);
    EXPECT_EQ(GLCallLog::count("BlendFuncSeparate"), 2);
    EXPECT_EQ(GLCallLog::count("Enable 3042"), 1);
}

TEST_F(GLRendererTest, FramebufferFetchDrawsWithBlendingOff)
{
    GLRenderer fetching(translator, ProgramFeatures{true, true});
    ASSERT_TRUE(fetching.pushTarget(*target));
    GLCallLog log;
    for (int32_t mode = 1; mode <= 14; ++mode)
        fetching.applyBlendMode(mode);
    EXPECT_EQ(GLCallLog::count("Enable 3042"), 0);
    EXPECT_FALSE(mesaGLFunctions().IsEnabled(GL_BLEND));
}

TEST_F(GLRendererTest, AClearWithoutADrawClearsNothing)
{
    GLCallLog log;
    renderer->clear(nullptr, 0xFF336699);
    renderer->popTarget();
    EXPECT_EQ(GLCallLog::count("Clear "), 0);
}

TEST_F(GLRendererTest, EqualColourAndDepthRectanglesShareOneClear)
{
    GLCallLog log;
    renderer->clear(nullptr, 0xFF336699);
    renderer->scheduleClear(RenderTargetNode::kDepth);
    renderer->beginDepthLayer();
    ASSERT_TRUE(fill(SRECT{0, 4, 0, 4}, 0xFFFF0000));
    EXPECT_EQ(GLCallLog::count("Clear "), 1);
    EXPECT_EQ(GLCallLog::count("Clear 16640"), 1);
    // The clear reached the pixels the fill left alone.
    EXPECT_EQ(target->pixel(20, 20), (std::vector<int>{0x33, 0x66, 0x99, 0xFF}));
    EXPECT_EQ(target->pixel(1, 1), (std::vector<int>{0xFF, 0, 0, 0xFF}));

    // Different rectangles take one clear each.
    GLCallLog::calls().clear();
    const SRECT corner{0, 8, 0, 8};
    renderer->clear(&corner, 0xFF000000);
    renderer->scheduleClear(RenderTargetNode::kDepth);
    ASSERT_TRUE(fill(SRECT{30, 32, 30, 32}, 0xFFFF0000));
    EXPECT_EQ(GLCallLog::count("Clear "), 2);
}

TEST_F(GLRendererTest, NestedMasksTakeOneStencilBitEachUpToSeven)
{
    std::vector<uint32_t> levelBits;
    for (int depth = 0; depth < 8; ++depth) {
        renderer->beginMask(SRECT{0, 32, 0, 32});
        levelBits.push_back(target->levelBit);
        renderer->endMask();
    }
    EXPECT_EQ(levelBits, (std::vector<uint32_t>{0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0}));
    EXPECT_EQ(target->maskTestBits, 0x7Fu);
    EXPECT_EQ(renderer->maskDepth(), 8);
    for (int depth = 0; depth < 8; ++depth)
        renderer->popMask();
    EXPECT_EQ(target->maskTestBits, 0u);
    EXPECT_EQ(renderer->maskDepth(), 0);
    EXPECT_FALSE(mesaGLFunctions().IsEnabled(GL_STENCIL_TEST));
}

TEST_F(GLRendererTest, MaskShapesLimitLaterDrawing)
{
    renderer->clear(nullptr, 0xFF000000);
    renderer->beginMask(SRECT{0, 32, 0, 32});
    ASSERT_TRUE(fill(SRECT{0, 16, 0, 32}, 0xFFFFFFFF));
    renderer->endMask();
    // The eighth nested mask does not clip: the left half stays the only drawable part.
    for (int depth = 0; depth < 7; ++depth) {
        renderer->beginMask(SRECT{0, 32, 0, 32});
        ASSERT_TRUE(fill(SRECT{0, 32, 0, 32}, 0xFFFFFFFF));
        renderer->endMask();
    }
    ASSERT_TRUE(fill(SRECT{0, 32, 0, 32}, 0xFF00FF00));
    EXPECT_EQ(target->pixel(4, 10), (std::vector<int>{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(target->pixel(24, 10), (std::vector<int>{0, 0, 0, 0xFF}));
    for (int depth = 0; depth < 8; ++depth)
        renderer->popMask();
}

TEST_F(GLRendererTest, RectangleMasksUseTheScissorUnlessRotated)
{
    const MATRIX scale = MATRIX::scaleFixed(2 << 16, 3 << 16);
    MATRIX quarterTurn;
    quarterTurn.a = 0;
    quarterTurn.b = 1 << 16;
    quarterTurn.c = -(1 << 16);
    quarterTurn.d = 0;
    const SRECT rect{0, 200, 0, 200};
    {
        GLCallLog log;
        renderer->pushRectMask(SRECT{0, 10, 0, 10}, nullptr);
        renderer->pushRectMask(rect, &scale);
        renderer->pushRectMask(rect, &quarterTurn);
        EXPECT_EQ(GLCallLog::count("Enable 2960"), 0);
        EXPECT_EQ(GLCallLog::count("StencilFunc"), 0);
        EXPECT_EQ(renderer->maskDepth(), 3);
        for (int i = 0; i < 3; ++i)
            renderer->popMask();
    }
    const MATRIX turned = MATRIX::rotationFixed(45 << 16);
    GLCallLog log;
    renderer->pushRectMask(rect, &turned);
    EXPECT_GE(GLCallLog::count("Enable 2960"), 1);
    EXPECT_EQ(target->maskTestBits, 0x40u);
    renderer->popMask();
    EXPECT_EQ(target->maskTestBits, 0u);
}

TEST_F(GLRendererTest, DepthLayersWrapBeforeMinusOne)
{
    std::vector<float> depths;
    for (int i = 0; i < 2000; ++i) {
        renderer->beginDepthLayer();
        depths.push_back(target->screenDepth);
        renderer->endDepthLayer();
    }
    EXPECT_GT(*std::min_element(depths.begin(), depths.end()), -1.0f);
    const auto wrap = std::adjacent_find(depths.begin(), depths.end(), [](float a, float b) { return b > a; });
    ASSERT_NE(wrap, depths.end());
    EXPECT_FLOAT_EQ(*(wrap + 1), 1.0f - 2.0f * target->depthStep);
}

TEST_F(GLRendererTest, TransparentFillsDrawOnlyUnderAnExplicitMode)
{
    EXPECT_FALSE(fill(SRECT{0, 4, 0, 4}, 0x00FF0000, 0));
    EXPECT_FALSE(fill(SRECT{0, 4, 0, 4}, 0x00FF0000, 1));
    EXPECT_TRUE(fill(SRECT{0, 4, 0, 4}, 0x00FF0000, 8));
    display::ColorTransform invisible;
    invisible.multiplier[0] = 0;
    invisible.updateFlags();
    EXPECT_FALSE(fill(SRECT{0, 4, 0, 4}, 0xFFFF0000, 0, &invisible));
}

TEST_F(GLRendererTest, LostContextSetsUpAndDrawsWithoutGL)
{
    renderer->setContextLost(true);
    GLCallLog log;
    EXPECT_TRUE(fill(SRECT{0, 4, 0, 4}, 0xFFFF0000));
    renderer->beginMask(SRECT{0, 4, 0, 4});
    renderer->endMask();
    renderer->popMask();
    FramebufferTarget layer(8, 8);
    GLCallLog::calls().clear();
    ASSERT_TRUE(renderer->pushTarget(layer));
    renderer->clear(nullptr, 0xFFFFFFFF);
    renderer->drawRect(0, 0, 4, 4);
    renderer->popTarget();
    EXPECT_TRUE(GLCallLog::calls().empty());
}

TEST_F(GLRendererTest, UnscaledStrokesAreAtLeastHalfAPixelWide)
{
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(3 << 16, 3 << 16);
    const GPUSolidFill solid(0xFF0000FF);
    GPULineStyle stroke;
    stroke.scaleMode = 6;
    stroke.width = 10;
    ASSERT_TRUE(renderer->setupFillProgram(state, 0, solid, nullptr, 0));
    ASSERT_TRUE(renderer->setupFillProgram(state, 3, solid, &stroke, 0));
    EXPECT_FLOAT_EQ(renderer->lastHalfStrokeWidth(), 10.0f);
    stroke.width = 60;
    ASSERT_TRUE(renderer->setupFillProgram(state, 3, solid, &stroke, 0));
    EXPECT_FLOAT_EQ(renderer->lastHalfStrokeWidth(), 30.0f);
}

// A square and a triangle with a hole, tessellated and drawn through the renderer in twips.
TEST_F(GLRendererTest, TessellatedShapesFillTheirOutlines)
{
    GPUShapeBuilder builder;
    builder.begin(2, 0);
    builder.setFill0(1, true);
    builder.moveTo(40, 40);
    builder.lineTo(280, 40);
    builder.lineTo(280, 280);
    builder.lineTo(40, 280);
    builder.lineTo(40, 40);
    builder.moveTo(120, 120);
    builder.lineTo(200, 120);
    builder.lineTo(200, 200);
    builder.lineTo(120, 200);
    builder.lineTo(120, 120);
    builder.setFill0(2, false);
    builder.moveTo(360, 40);
    builder.curveTo(600, 40, 600, 600);
    builder.lineTo(360, 600);
    builder.lineTo(360, 40);
    auto shape = builder.end();
    shape->setFillStyle(1, std::make_unique<GPUSolidFill>(0xFFFF0000));
    shape->setFillStyle(2, std::make_unique<GPUSolidFill>(0xFF0000FF));
    renderer->clear(nullptr, 0xFF000000);
    display::RenderTransform state;
    ASSERT_TRUE(shape->draw(renderer.get(), state));
    const std::vector<int> red{0xFF, 0, 0, 0xFF}, blue{0, 0, 0xFF, 0xFF}, black{0, 0, 0, 0xFF};
    EXPECT_EQ(target->pixel(3, 3), red);
    EXPECT_EQ(target->pixel(12, 4), red);
    EXPECT_EQ(target->pixel(8, 8), black) << "the hole";
    EXPECT_EQ(target->pixel(20, 20), blue);
    EXPECT_EQ(target->pixel(29, 28), blue) << "inside the curve";
    EXPECT_EQ(target->pixel(28, 4), black) << "outside the curve";
    EXPECT_EQ(target->pixel(16, 8), black) << "between the shapes";
}

TEST_F(GLRendererTest, SolidFillsAndColourTransformsReachThePixels)
{
    renderer->clear(nullptr, 0xFF000000);
    ASSERT_TRUE(fill(SRECT{0, 16, 0, 16}, 0xFF40C080));
    display::ColorTransform halfRed;
    halfRed.multiplier[1] = 128;
    halfRed.offset[3] = 16;
    halfRed.updateFlags();
    ASSERT_TRUE(fill(SRECT{16, 32, 0, 16}, 0xFFFF0000, 0, &halfRed));
    EXPECT_EQ(target->pixel(8, 8), (std::vector<int>{0x40, 0xC0, 0x80, 0xFF}));
    EXPECT_EQ(target->pixel(24, 8), (std::vector<int>{0x7F, 0, 16, 0xFF}));
    EXPECT_EQ(target->pixel(8, 24), (std::vector<int>{0, 0, 0, 0xFF}));
}

// Destination (0x80, 0x40, 0xC0, 0xFF) under a half-transparent source through the fixed-function
// rows: colour factors on premultiplied colours, rounded like the test computes them.
TEST_F(GLRendererTest, BlendModesWithoutFetchFollowTheFixedFunctionTable)
{
    const int destination[4] = {0x80, 0x40, 0xC0, 0xFF};
    const uint32_t sourceArgb = 0x80FF8000;
    const double sa = 0x80 / 255.0;
    const double s[4] = {1.0 * sa, (0x80 / 255.0) * sa, 0, sa};
    const double d[4] = {destination[0] / 255.0, destination[1] / 255.0, destination[2] / 255.0, 1.0};
    struct Mode
    {
        int32_t mode;
        double (*channel)(double s, double d, double sa, bool alpha);
    } modes[] = {
        {1, [](double s, double d, double sa, bool) { return s + d * (1 - sa); }},
        {8, [](double s, double d, double, bool) { return std::min(1.0, s + d); }},
        {3, [](double s, double d, double sa, bool alpha) { return alpha ? s + d * (1 - sa) : s * d + d * (1 - sa); }},
        {9, [](double s, double d, double, bool alpha) { return alpha ? std::min(1.0, s + d) : std::max(0.0, d - s); }},
        {11, [](double, double d, double sa, bool) { return d * sa; }},
        {12, [](double, double d, double sa, bool) { return d * (1 - sa); }},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.mode);
        renderer->clear(nullptr, 0xFF8040C0);
        ASSERT_TRUE(fill(SRECT{0, 32, 0, 32}, sourceArgb, mode.mode));
        const std::vector<int> got = target->pixel(5, 5);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], mode.channel(s[c], d[c], sa, c == 3) * 255.0, 1.5) << "channel " << c;
    }
}

} // namespace
} // namespace render

namespace render {
namespace {

// A texture whose content is smaller than its allocation, over a renderer texture.
class PaddedTexture final : public GPUTexture
{
public:
    PaddedTexture(RendererTexture& texture, int32_t width, int32_t height) : texture_(texture), width_(width), height_(height) {}
    bool bind(int32_t unit, int32_t mode) override { return texture_.bind(unit, mode); }
    void unbind(int32_t unit) override { texture_.unbind(unit); }
    int32_t width() const override { return texture_.width(); }
    int32_t height() const override { return texture_.height(); }
    uint32_t formatFlags() const override { return kContentSmaller; }
    int32_t contentWidth() const override { return width_; }
    int32_t contentHeight() const override { return height_; }

private:
    RendererTexture& texture_;
    int32_t width_;
    int32_t height_;
};

class GLRendererFillTest : public GLRendererTest
{
protected:
    bool draw(const GPUFill& fill, const SRECT& pixels, const display::ColorTransform* transform = nullptr)
    {
        display::RenderTransform state;
        state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
        if (transform)
            state.colorTransform = *transform;
        if (!renderer->setupFillProgram(state, 0, fill, nullptr, 0))
            return false;
        renderer->drawRect(float(pixels.xmin), float(pixels.ymin), float(pixels.xmax), float(pixels.ymax));
        return true;
    }

    static void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance)
    {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
    }
};

TEST_F(GLRendererFillTest, BitmapFillsMapTheirPixels)
{
    RendererTexture texture(*renderer, 0);
    ASSERT_TRUE(texture.allocate(2, 2, 15));
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(texture.upload(0, 0, 2, 2, pixels, 8, 15));
    GPUBitmapFill fill;
    fill.texture = &texture;
    fill.matrix[0] = 16;
    fill.matrix[3] = 16;
    renderer->clear(nullptr, 0xFF000000);
    ASSERT_TRUE(draw(fill, SRECT{0, 32, 0, 32}));
    EXPECT_EQ(target->pixel(4, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(target->pixel(28, 4), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(target->pixel(4, 28), (std::vector<int>{0, 0, 255, 255}));

    // An alpha-only transform halves every premultiplied channel.
    display::ColorTransform half;
    half.multiplier[0] = 128;
    half.updateFlags();
    renderer->clear(nullptr, 0xFF000000);
    ASSERT_TRUE(draw(fill, SRECT{0, 32, 0, 32}, &half));
    expectNear(target->pixel(28, 28), {128, 128, 128, 255}, 1);
    // A bitmap fill without a texture draws nothing.
    GPUBitmapFill empty;
    EXPECT_FALSE(draw(empty, SRECT{0, 32, 0, 32}));
}

// ES 2 takes no RGB texture from four-byte rows: formats with a spare byte go up as RGBA, opaque.
TEST_F(GLRendererFillTest, FormatsWithASpareByteUploadAsOpaqueRgba)
{
    struct Case
    {
        int32_t format;
        uint8_t pixel[4];
    };
    for (const Case& c : {Case{10, {0x30, 0x20, 0x10, 0x00}}, Case{13, {0x10, 0x20, 0x30, 0x00}}}) {
        // Format 10 keeps its B, G, R order in the texture: the program swaps it back.
        RendererTexture texture(*renderer, renderer->formatNeedsSwap(c.format) ? GPUTexture::kSwapRedBlue : 0);
        GLCallLog log;
        ASSERT_TRUE(texture.allocate(1, 1, c.format));
        EXPECT_TRUE(texture.upload(0, 0, 1, 1, c.pixel, 4, c.format)) << c.format;
        EXPECT_EQ(GLCallLog::count("TexImage2D 1 1 6408"), 2) << "GL_RGBA, format " << c.format;
        GPUBitmapFill fill;
        fill.texture = &texture;
        fill.matrix[0] = 32;
        fill.matrix[3] = 32;
        renderer->clear(nullptr, 0xFF000000);
        ASSERT_TRUE(draw(fill, SRECT{0, 32, 0, 32}));
        EXPECT_EQ(target->pixel(16, 16), (std::vector<int>{0x10, 0x20, 0x30, 0xFF})) << c.format;
    }
}

TEST_F(GLRendererFillTest, ContentSmallerThanItsAllocationNeverSamplesTheBorder)
{
    RendererTexture texture(*renderer, 0);
    ASSERT_TRUE(texture.allocate(4, 4, 15));
    std::vector<uint8_t> pixels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool border = x == 3 || y == 3;
            uint8_t* p = &pixels[size_t(y * 4 + x) * 4];
            p[0] = border ? 255 : 0, p[1] = border ? 0 : 255, p[2] = border ? 255 : 0, p[3] = 255;
        }
    ASSERT_TRUE(texture.upload(0, 0, 4, 4, pixels.data(), 16, 15));
    PaddedTexture padded(texture, 3, 3);
    GPUBitmapFill fill;
    fill.texture = &padded;
    fill.matrix[0] = 10;
    fill.matrix[3] = 10;
    ASSERT_TRUE(draw(fill, SRECT{0, 30, 0, 30}));
    for (int at : {0, 15, 29})
        EXPECT_EQ(target->pixel(at, at), (std::vector<int>{0, 255, 0, 255})) << at;
}

TEST_F(GLRendererFillTest, GradientsFollowTheirRamp)
{
    GPUGradientFill linear;
    linear.stopCount = 2;
    linear.ratios[1] = 255;
    linear.colors[0] = 0xFFFF0000;
    linear.colors[1] = 0xFF0000FF;
    linear.matrix[0] = 32;
    linear.matrix[3] = 32;
    ASSERT_TRUE(draw(linear, SRECT{0, 32, 0, 32}));
    expectNear(target->pixel(0, 5), {254, 0, 0, 255}, 6);
    expectNear(target->pixel(31, 5), {0, 0, 254, 255}, 6);
    expectNear(target->pixel(16, 5), {127, 0, 127, 255}, 6);

    GPUGradientFill radial = linear;
    radial.gradientType = GPUGradientFill::kRadial;
    radial.matrix[0] = 16;
    radial.matrix[3] = 16;
    radial.matrix[4] = 16;
    radial.matrix[5] = 16;
    ASSERT_TRUE(draw(radial, SRECT{0, 32, 0, 32}));
    expectNear(target->pixel(16, 16), {254, 0, 0, 255}, 12);
    expectNear(target->pixel(0, 0), {0, 0, 254, 255}, 2);
    expectNear(target->pixel(24, 16), {127, 0, 127, 255}, 12);

    // A radial gradient flat along x stays finite: everything off its centre line is the last stop.
    GPUGradientFill flat = radial;
    flat.matrix[0] = 0;
    ASSERT_TRUE(draw(flat, SRECT{0, 32, 0, 32}));
    expectNear(target->pixel(0, 0), {0, 0, 254, 255}, 2);
    expectNear(target->pixel(4, 16), {0, 0, 254, 255}, 2);

    // The focal point takes the first stop.
    GPUGradientFill focal = radial;
    focal.gradientType = GPUGradientFill::kFocal;
    focal.focalRatio = 0.5f;
    ASSERT_TRUE(draw(focal, SRECT{0, 32, 0, 32}));
    expectNear(target->pixel(24, 16), {254, 0, 0, 255}, 20);
    expectNear(target->pixel(0, 0), {0, 0, 254, 255}, 2);
}

TEST(GradientRampTest, RampsInterpolateAndPremultiply)
{
    GPUGradientFill gradient;
    gradient.stopCount = 3;
    gradient.ratios[0] = 64;
    gradient.ratios[1] = 128;
    gradient.ratios[2] = 128;
    gradient.colors[0] = 0xFFFF0000;
    gradient.colors[1] = 0x800000FF;
    gradient.colors[2] = 0xFF00FF00;
    uint8_t ramp[256 * 4];
    GradientRamp::buildColors(gradient, nullptr, ramp);
    auto at = [&](int j) { return std::vector<int>{ramp[j * 4], ramp[j * 4 + 1], ramp[j * 4 + 2], ramp[j * 4 + 3]}; };
    EXPECT_EQ(at(0), (std::vector<int>{254, 0, 0, 255}));
    EXPECT_EQ(at(64), (std::vector<int>{254, 0, 0, 255}));
    // Halfway: red 127.5 → 128, blue 128, alpha 191.5 → 192, then premultiplied by 192 >> 8.
    EXPECT_EQ(at(96), (std::vector<int>{96, 0, 96, 192}));
    EXPECT_EQ(at(255), (std::vector<int>{0, 254, 0, 255}));

    display::ColorTransform noRed;
    noRed.multiplier[1] = 0;
    noRed.updateFlags();
    GradientRamp::buildColors(gradient, &noRed, ramp);
    EXPECT_EQ(at(0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_NE(GradientRamp::slot(gradient, &noRed), GradientRamp::slot(gradient, nullptr) + 512);
}

TEST_F(GLRendererTest, RendererTexturesAllocateOnceAndResampleWhenClamped)
{
    GLCapabilities capabilities;
    capabilities.maxSurfaceSize = 4096;
    renderer->initialize(capabilities, 1024);
    RendererTexture texture(*renderer, 0);
    {
        GLCallLog log;
        ASSERT_TRUE(texture.allocate(2048, 2048, 14));
        ASSERT_TRUE(texture.allocate(2048, 2048, 14));
        EXPECT_EQ(GLCallLog::count("TexImage2D"), 1);
    }
    EXPECT_EQ(texture.width(), 1024);
    EXPECT_EQ(texture.contentWidth(), 2048);
    std::vector<uint8_t> alpha(size_t(2048) * 2048);
    for (size_t y = 0; y < 2048; ++y)
        for (size_t x = 0; x < 2048; ++x)
            alpha[y * 2048 + x] = uint8_t((x + 3 * y) & 0xFF);
    ASSERT_TRUE(texture.upload(0, 0, 2048, 2048, alpha.data(), 2048, 14));

    // Read back through a framebuffer over a copy in RGBA: alpha textures cannot be attached.
    RendererTexture copy(*renderer, 0);
    ASSERT_TRUE(copy.allocate(2048, 2048, 15));
    std::vector<uint8_t> rgba(size_t(2048) * 2048 * 4);
    for (size_t i = 0; i < alpha.size(); ++i)
        rgba[i * 4 + 3] = alpha[i];
    ASSERT_TRUE(copy.upload(0, 0, 2048, 2048, rgba.data(), 2048 * 4, 15));
    const auto& f = mesaGLFunctions();
    GLuint framebuffer = 0;
    f.GenFramebuffers(1, &framebuffer);
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.name(), 0);
    ASSERT_EQ(f.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    for (int y : {0, 1, 700})
        for (int x : {0, 1, 513}) {
            uint8_t read[4] = {};
            f.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
            EXPECT_EQ(read[3], uint8_t((2 * x + 3 * 2 * y) & 0xFF)) << x << "," << y;
        }
    f.DeleteFramebuffers(1, &framebuffer);

    RendererTexture huge(*renderer, 0);
    EXPECT_FALSE(huge.allocate(8192, 16, 15));
    EXPECT_FALSE(huge.isValid());
}

// Clears and copies draw into the texture through a pooled target: a clear of a rectangle leaves
// the rest, a copy lands where asked (rows counted from the top as the renderer draws them), a
// texture of swapped bytes takes the colour swapped, and a lost context draws nothing.
TEST_F(GLRendererTest, RendererTexturesClearAndCopyThroughATargetOverThem)
{
    renderer->initialize(GLCapabilities{}, 1024);
    auto solid = [&](RendererTexture& texture, int32_t w, int32_t h, uint32_t rgba) {
        ASSERT_TRUE(texture.allocate(w, h, 15));
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (size_t c = 0; c < 4; ++c)
                pixels[i + c] = uint8_t(rgba >> (24 - 8 * c));
        ASSERT_TRUE(texture.upload(0, 0, w, h, pixels.data(), w * 4, 15));
    };
    // GL rows of the texture, bottom up.
    auto read = [&](const RendererTexture& texture, int32_t x, int32_t row) {
        const auto& f = mesaGLFunctions();
        GLuint framebuffer = 0;
        f.GenFramebuffers(1, &framebuffer);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name(), 0);
        uint8_t rgba[4] = {};
        f.ReadPixels(x, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        f.DeleteFramebuffers(1, &framebuffer);
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    };
    const uint32_t green = 0x00FF00FF, red = 0xFF0000FF, blue = 0x0000FFFF;
    RendererTexture texture(*renderer, 0);
    solid(texture, 16, 8, green);
    const SRECT rect{2, 6, 1, 3};
    ASSERT_TRUE(texture.clear(&rect, 0xFFFF0000));
    EXPECT_EQ(read(texture, 2, 5), red);
    EXPECT_EQ(read(texture, 5, 6), red);
    EXPECT_EQ(read(texture, 2, 7), green) << "row 0 from the top";
    EXPECT_EQ(read(texture, 2, 4), green);
    EXPECT_EQ(read(texture, 6, 6), green);

    RendererTexture source(*renderer, 0);
    solid(source, 4, 4, blue);
    ASSERT_TRUE(texture.copyFrom(source, SRECT{0, 4, 0, 4}, SRECT{10, 14, 4, 8}, 1));
    EXPECT_EQ(read(texture, 10, 0), blue);
    EXPECT_EQ(read(texture, 13, 3), blue);
    EXPECT_EQ(read(texture, 9, 0), green);
    EXPECT_EQ(read(texture, 10, 4), green);
    EXPECT_EQ(read(texture, 5, 6), red) << "the copy leaves the rest";

    RendererTexture swapped(*renderer, GPUTexture::kSwapRedBlue);
    solid(swapped, 4, 4, green);
    ASSERT_TRUE(swapped.clear(nullptr, 0xFFFF0000));
    EXPECT_EQ(read(swapped, 1, 1), blue) << "red stored in the third byte";

    renderer->setContextLost(true);
    GLCallLog log;
    EXPECT_FALSE(texture.clear(nullptr, 0xFF000000));
    EXPECT_TRUE(GLCallLog::calls().empty());
}

} // namespace
} // namespace render

namespace render {
namespace {

// Channel c of the premultiplied result of a blend mode: the W3C compositing formulas for the
// separable modes, the modes' own definitions for add, subtract, invert, alpha and erase.
double blended(int32_t mode, double s, double d, double sa, double da, bool alpha)
{
    const double over = s * (1 - da) + d * (1 - sa);
    if (alpha && mode != 9 && mode != 11 && mode != 12)
        return mode == 8 ? std::min(1.0, sa + da) : sa + da - sa * da;
    switch (mode) {
    case 1:
    case 2:
        return s + d * (1 - sa);
    case 3:
        return s * d + over;
    case 4:
        return s + d - s * d;
    case 5:
        return std::max(s * da, d * sa) + over;
    case 6:
        return std::min(s * da, d * sa) + over;
    case 7:
        return s + d - 2 * std::min(s * da, d * sa);
    case 8:
        return std::min(1.0, s + d);
    case 9:
        return alpha ? std::min(1.0, sa + da) : std::max(0.0, d - s);
    case 10:
        return d + sa - 2 * d * sa;
    case 11:
        return d * sa;
    case 12:
        return d * (1 - sa);
    case 13:
        return 2 * d <= da ? 2 * s * d + over : sa * da - 2 * (da - d) * (sa - s) + over;
    case 14:
        return 2 * s <= sa ? 2 * s * d + over : sa * da - 2 * (da - d) * (sa - s) + over;
    default:
        return d;
    }
}

TEST_F(GLRendererTest, BlendModesThroughFetchFollowTheCompositingFormulas)
{
    if (!testing::FetchRewritingGL::available())
        GTEST_SKIP() << "the driver has no framebuffer fetch";
    testing::FetchRewritingGL rewriting;
    GLRenderer fetching(translator, ProgramFeatures{true, true});
    ASSERT_TRUE(fetching.pushTarget(*target));
    // Destination premultiplied (0x60, 0x40, 0x20, 0xC0); sources light and dark.
    const uint32_t destination = 0xC0604020;
    const double d[4] = {0x60 / 255.0, 0x40 / 255.0, 0x20 / 255.0, 0xC0 / 255.0};
    for (uint32_t sourceArgb : {0x80FF8000u, 0xFF204080u}) {
        const double sa = (sourceArgb >> 24) / 255.0;
        const double s[4] = {(sourceArgb >> 16 & 0xFF) / 255.0 * sa, (sourceArgb >> 8 & 0xFF) / 255.0 * sa, (sourceArgb & 0xFF) / 255.0 * sa, sa};
        for (int32_t mode = 1; mode <= 14; ++mode) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " source " << std::hex << sourceArgb);
            fetching.clear(nullptr, destination);
            display::RenderTransform state;
            state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
            const GPUSolidFill solid(sourceArgb);
            ASSERT_TRUE(fetching.setupFillProgram(state, 0, solid, nullptr, mode));
            fetching.drawRect(0, 0, 32, 32);
            const std::vector<int> got = target->pixel(5, 5);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], std::clamp(blended(mode, s[c], d[c], sa, d[3], c == 3), 0.0, 1.0) * 255.0, 2.5) << "channel " << c;
        }
    }
}

} // namespace
} // namespace render

namespace render {
namespace {

TEST_F(GLRendererTest, OffscreenLayersCompositeWhatWasDrawn)
{
    renderer->clear(nullptr, 0xFF0000FF);
    ASSERT_TRUE(fill(SRECT{0, 32, 0, 32}, 0xFF0000FF));
    const SRECT left{0, 16, 0, 32};
    ASSERT_TRUE(renderer->beginOffscreen(&left));
    ASSERT_NE(renderer->currentTarget(), target.get());
    // The layer clips to its rectangle: the right half is never drawn.
    ASSERT_TRUE(fill(SRECT{0, 32, 0, 8}, 0xFFFF0000));
    renderer->endOffscreen(1);
    EXPECT_EQ(renderer->currentTarget(), target.get());
    EXPECT_EQ(renderer->pooledTargets(), 1u);
    EXPECT_EQ(target->pixel(4, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(target->pixel(4, 20), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(target->pixel(24, 4), (std::vector<int>{0, 0, 255, 255}));

    // A layer with nothing drawn leaves the target alone.
    ASSERT_TRUE(renderer->beginOffscreen(nullptr));
    {
        GLCallLog log;
        renderer->endOffscreen(1);
        EXPECT_EQ(GLCallLog::count("UseProgram"), 0);
    }
    EXPECT_EQ(renderer->pooledTargets(), 1u);
}

TEST_F(GLRendererTest, PooledLayersAreChosenBySize)
{
    FramebufferTarget big(2048, 2048);
    FramebufferTarget small(512, 512);
    FramebufferTarget request(500, 500);
    // Nested, so that neither layer can take the other's place.
    ASSERT_TRUE(renderer->pushTarget(small));
    ASSERT_TRUE(renderer->beginOffscreen(nullptr));
    ASSERT_TRUE(renderer->pushTarget(big));
    ASSERT_TRUE(renderer->beginOffscreen(nullptr));
    renderer->endOffscreen(1);
    renderer->popTarget();
    renderer->endOffscreen(1);
    renderer->popTarget();
    ASSERT_EQ(renderer->pooledTargets(), 2u);
    ASSERT_TRUE(renderer->pushTarget(request));
    ASSERT_TRUE(renderer->beginOffscreen(nullptr));
    EXPECT_EQ(renderer->currentTarget()->width(), 512);
    renderer->endOffscreen(1);
    renderer->popTarget();
}

TEST_F(GLRendererTest, FlippedTextureCopiesKeepTheTopRowOnTop)
{
    RendererTexture texture(*renderer, 0);
    ASSERT_TRUE(texture.allocate(1, 2, 15));
    // Row 0 (the top as uploaded) red, row 1 green.
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(texture.upload(0, 0, 1, 2, pixels, 4, 15));
    ASSERT_TRUE(renderer->setupTextureProgram(texture, SRECT{0, 1, 0, 2}, SRECT{0, 32, 0, 32}, nullptr, 1));
    renderer->drawUnitQuad();
    // Uploaded row 0 is GL's bottom row: flipped, it lands at the bottom of the y-down target.
    EXPECT_EQ(target->pixel(16, 28), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(target->pixel(16, 4), (std::vector<int>{0, 255, 0, 255}));
}

} // namespace
} // namespace render

namespace render {
namespace {

TEST_F(GLRendererTest, GradientRampsAreSharedAndBoundedPerSlotOnQualcommGpus)
{
    GLCapabilities qualcomm;
    qualcomm.vendor = 3;
    renderer->initialize(qualcomm, 1024);
    GPUGradientFill gradient;
    gradient.stopCount = 2;
    gradient.ratios[1] = 255;
    gradient.colors[0] = 0xFFFF0000;
    gradient.colors[1] = 0xFF0000FF;
    GradientRamp& first = renderer->gradientRamp(gradient, nullptr);
    EXPECT_EQ(&renderer->gradientRamp(gradient, nullptr), &first);
    display::ColorTransform transform;
    transform.multiplier[1] = 200;
    transform.updateFlags();
    EXPECT_NE(&renderer->gradientRamp(gradient, &transform), &first);

    // Gradients that share a slot keep a few ramps there, the most recent ones.
    const size_t before = renderer->gradientRampCount();
    for (uint32_t colour = 0; colour < 64; ++colour) {
        gradient.colors[1] = 0xFF000000 | colour;
        GradientRamp& ramp = renderer->gradientRamp(gradient, nullptr);
        EXPECT_EQ(&renderer->gradientRamp(gradient, nullptr), &ramp);
    }
    EXPECT_LE(renderer->gradientRampCount(), before + GradientRamp::kRampsPerSlot);
}

// Elsewhere the slots are one open table: ramps of one home slot lie in a run from it, and a run
// cut by another home's ramp gives its entries up.
TEST_F(GLRendererFillTest, GradientRampsShareOneOpenTableOnOtherGpus)
{
    auto gradient = [](uint32_t last, uint32_t rampHash) {
        GPUGradientFill fill;
        fill.stopCount = 2;
        fill.ratios[1] = 255;
        fill.colors[0] = last;
        fill.colors[1] = last;
        fill.rampHash = rampHash;
        fill.matrix[0] = 32;
        fill.matrix[3] = 32;
        return fill;
    };
    const GPUGradientFill a = gradient(0xFFFF0000, 0), b = gradient(0xFF00FF00, 0), c = gradient(0xFF0000FF, 0);
    GradientRamp* rampA = &renderer->gradientRamp(a, nullptr);
    GradientRamp* rampB = &renderer->gradientRamp(b, nullptr);
    renderer->gradientRamp(c, nullptr);
    EXPECT_EQ(renderer->gradientRampCount(), 3u);
    EXPECT_EQ(&renderer->gradientRamp(a, nullptr), rampA);
    // Drawing b looks it up too: slots 0, 1, 2 hold b, a, c.
    ASSERT_TRUE(draw(b, SRECT{0, 32, 0, 32}));
    expectNear(target->pixel(16, 16), {0, 255, 0, 255}, 1);

    // A ramp of home 1 takes a's entry and draws in its own colour.
    const GPUGradientFill d = gradient(0xFFFFFF00, 1);
    EXPECT_EQ(&renderer->gradientRamp(d, nullptr), rampA);
    ASSERT_TRUE(draw(d, SRECT{0, 32, 0, 32}));
    expectNear(target->pixel(16, 16), {255, 255, 0, 255}, 1);
    // c lies beyond the cut run: the run's last entry, b's, takes it.
    EXPECT_EQ(&renderer->gradientRamp(c, nullptr), rampB);
    EXPECT_EQ(renderer->gradientRampCount(), 3u);
}

} // namespace
} // namespace render

namespace render {
namespace {

TEST_F(GLRendererTest, TrianglesWithProjectiveCoordinatesCullByWinding)
{
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
    const GPUSolidFill solid(0xFFFF0000);
    const float triangle[15] = {0, 0, 0, 0, 1, 32, 0, 1, 0, 1, 0, 32, 0, 1, 1};
    std::vector<bool> cullResults;
    for (int32_t culling : {1, -1, 0}) {
        SCOPED_TRACE(culling);
        renderer->clear(nullptr, 0xFF000000);
        ASSERT_TRUE(renderer->setupFillProgram(state, 0, solid, nullptr, 0));
        renderer->drawTrianglesUVT(triangle, 3, nullptr, 0, culling);
        EXPECT_FALSE(mesaGLFunctions().IsEnabled(GL_CULL_FACE));
        const bool drawn = target->pixel(4, 4)[0] == 255;
        GLint frontFace = 0;
        mesaGLFunctions().GetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(frontFace, GL_CCW);
        if (culling == 0)
            EXPECT_TRUE(drawn);
        else
            cullResults.push_back(drawn);
    }
    // Exactly one of the two culling directions removes the triangle.
    ASSERT_EQ(cullResults.size(), 2u);
    EXPECT_NE(cullResults[0], cullResults[1]);
}

// Vertex buffers draw triangles from GL buffers; a released buffer's name serves the next one,
// and a buffer never made with a name takes no upload.
TEST_F(GLRendererTest, VertexBuffersDrawFromBuffersAndRecycleTheirNames)
{
    renderer->clear(nullptr, 0xFF000000);
    GLCallLog log;
    std::unique_ptr<VertexBuffer> positions = renderer->createVertexBuffer();
    std::unique_ptr<VertexBuffer> indices = renderer->createVertexBuffer();
    ASSERT_TRUE(positions->isValid());
    EXPECT_EQ(GLCallLog::count("GenBuffers"), 2);
    EXPECT_EQ(renderer->liveVertexBuffers(), 2u);
    // The left half of the target, in twips.
    const float corners[] = {0, 0, 320, 0, 0, 640, 320, 640};
    const uint16_t order[] = {0, 1, 2, 2, 1, 3};
    positions->uploadVertices(4, 2, 4, corners);
    indices->uploadIndices(6, order);
    EXPECT_EQ(GLCallLog::count("BufferData " + std::to_string(GL_ARRAY_BUFFER) + " 32 " + std::to_string(GL_STATIC_DRAW)), 1);
    EXPECT_EQ(GLCallLog::count("BufferData " + std::to_string(GL_ELEMENT_ARRAY_BUFFER) + " 12 " + std::to_string(GL_STATIC_DRAW)), 1);
    EXPECT_EQ(indices->count(), 6);
    EXPECT_EQ(indices->kind(), VertexBuffer::kIndices);

    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(1 << 16, 1 << 16);
    const GPUSolidFill solid(0xFF00FF00);
    ASSERT_TRUE(renderer->setupFillProgram(state, 0, solid, nullptr, 0));
    renderer->drawBuffers(*positions, nullptr, nullptr, *indices);
    EXPECT_EQ(target->pixel(4, 20), (std::vector<int>{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(target->pixel(24, 20), (std::vector<int>{0, 0, 0, 0xFF}));
    ASSERT_TRUE(fill(SRECT{16, 32, 0, 32}, 0xFFFF0000)) << "client arrays draw again after buffers";
    EXPECT_EQ(target->pixel(24, 20), (std::vector<int>{0xFF, 0, 0, 0xFF}));

    const uint32_t name = positions->name();
    positions.reset();
    EXPECT_EQ(renderer->liveVertexBuffers(), 1u);
    EXPECT_EQ(renderer->pooledBufferNames(), 1u);
    std::unique_ptr<VertexBuffer> next = renderer->createVertexBuffer();
    EXPECT_EQ(next->name(), name);
    EXPECT_EQ(GLCallLog::count("GenBuffers"), 2);

    renderer->setContextLost(true);
    std::unique_ptr<VertexBuffer> nameless = renderer->createVertexBuffer();
    nameless->uploadVertices(4, 2, 4, corners);
    EXPECT_FALSE(nameless->isValid());
    EXPECT_EQ(nameless->count(), 0);
    EXPECT_EQ(GLCallLog::count("GenBuffers"), 2);
    renderer->setContextLost(false);
}

// Attribute pointers and enables are sent only when they differ from what was last sent: the
// positions stay enabled between draws, normals are disabled after the draw that used them (and
// enabled again by the next), and a state reset or a draw from buffers makes everything go again.
TEST_F(GLRendererTest, VertexAttributesAreSentOnlyWhenTheyChange)
{
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
    const GPUSolidFill solid(0xFF00FF00);
    ASSERT_TRUE(renderer->setupFillProgram(state, 0, solid, nullptr, 0));
    static const float points[] = {0, 0, 8, 0, 0, 8};
    static const float normals[] = {0, 1, 0, 1, 0, 1};
    static const uint16_t triangle[] = {0, 1, 2};
    const auto sent = [](const char* call, int location) { return GLCallLog::count(std::string(call) + " " + std::to_string(location)); };

    GLCallLog log;
    for (int i = 0; i < 2; ++i)
        renderer->drawIndexedTriangles(points, triangle, 3, normals);
    EXPECT_EQ(sent("VertexAttribPointer", 0), 1);
    EXPECT_EQ(sent("EnableVertexAttribArray", 0), 1);
    EXPECT_EQ(sent("DisableVertexAttribArray", 0), 0);
    EXPECT_EQ(sent("VertexAttribPointer", 1), 1);
    EXPECT_EQ(sent("EnableVertexAttribArray", 1), 2);
    EXPECT_EQ(sent("DisableVertexAttribArray", 1), 2);

    static const float others[] = {8, 8, 16, 8, 8, 16};
    renderer->drawIndexedTriangles(others, triangle, 3);
    EXPECT_EQ(sent("VertexAttribPointer", 0), 2) << "another pointer";
    EXPECT_EQ(sent("EnableVertexAttribArray", 0), 1);

    renderer->resetGLState();
    ASSERT_TRUE(renderer->setupFillProgram(state, 0, solid, nullptr, 0));
    renderer->drawIndexedTriangles(others, triangle, 3);
    EXPECT_EQ(sent("VertexAttribPointer", 0), 3) << "after a reset";
    EXPECT_EQ(sent("EnableVertexAttribArray", 0), 2);

    std::unique_ptr<VertexBuffer> positions = renderer->createVertexBuffer();
    std::unique_ptr<VertexBuffer> indices = renderer->createVertexBuffer();
    positions->uploadVertices(3, 2, 4, others);
    indices->uploadIndices(3, triangle);
    renderer->drawBuffers(*positions, nullptr, nullptr, *indices);
    renderer->drawIndexedTriangles(others, triangle, 3);
    EXPECT_EQ(sent("VertexAttribPointer", 0), 5) << "a buffer offset, then the client pointer again";
}

// Releasing the renderer's resources deletes what it made and takes the live buffers' names back;
// what it caches is made again on the next draw. With the context lost the names are only forgotten.
TEST_F(GLRendererTest, ReleasedResourcesAreDeletedOrForgottenAndMadeAgain)
{
    display::SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.createPixels(display::SBitmapCore::Premultiplied32, 2, 2, nullptr, false, false));
    for (const bool lost : {false, true}) {
        RendererTexture* texture = renderer->bitmapTextures().textureOf(bitmap);
        ASSERT_NE(texture, nullptr);
        const uint32_t textureName = texture->name();
        std::unique_ptr<VertexBuffer> live = renderer->createVertexBuffer();
        std::unique_ptr<VertexBuffer> pooled = renderer->createVertexBuffer();
        const uint32_t liveName = live->name();
        const uint32_t pooledName = pooled->name();
        pooled.reset();
        ASSERT_TRUE(fill(SRECT{0, 8, 0, 8}, 0xFF0000FF));
        ASSERT_GT(renderer->programs().cache().size(), 0u);

        GLCallLog log;
        renderer->setContextLost(lost);
        renderer->releaseResources();
        renderer->setContextLost(false);
        EXPECT_EQ(GLCallLog::count("DeleteTextures " + std::to_string(textureName)), lost ? 0 : 1) << lost;
        // The live buffer's name joined the pool, which was deleted with it.
        EXPECT_EQ(GLCallLog::count("DeleteBuffers " + std::to_string(pooledName)), lost ? 0 : 1) << lost;
        EXPECT_EQ(GLCallLog::count("DeleteBuffers " + std::to_string(liveName)), lost ? 0 : 1) << lost;
        EXPECT_FALSE(live->isValid());
        EXPECT_EQ(renderer->liveVertexBuffers(), 0u);
        EXPECT_EQ(renderer->pooledBufferNames(), 0u);
        EXPECT_EQ(renderer->programs().cache().size(), 0u);

        ASSERT_TRUE(renderer->pushTarget(*target));
        ASSERT_NE(renderer->bitmapTextures().textureOf(bitmap), nullptr);
        EXPECT_GE(GLCallLog::count("TexImage2D"), 1) << "the bitmap is uploaded again";
        ASSERT_TRUE(fill(SRECT{0, 8, 0, 8}, 0xFF00FF00));
        EXPECT_EQ(target->pixel(4, 4), (std::vector<int>{0, 0xFF, 0, 0xFF}));
    }
}


// A pentagram as one triangle fan: its centre winds twice, its tips once.
class GLRendererStencilFillTest : public GLRendererFillTest
{
protected:
    void starFill(int32_t rule, uint32_t argb)
    {
        constexpr double kPi = 3.14159265358979323846;
        float points[10];
        for (int k = 0; k < 5; ++k) {
            const double angle = (k * 144.0 - 90.0) * kPi / 180.0;
            points[k * 2] = float(16.0 + 14.0 * std::cos(angle));
            points[k * 2 + 1] = float(16.0 + 14.0 * std::sin(angle));
        }
        const uint16_t fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
        const GPUSolidFill paint(argb);
        renderer->beginStencilFill(rule);
        ASSERT_TRUE(draw(paint, SRECT{0, 32, 0, 32}));
        renderer->stencilFillAccumulate();
        display::RenderTransform state;
        state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
        ASSERT_TRUE(renderer->setupFillProgram(state, 0, paint, nullptr, 0));
        renderer->drawIndexedTriangles(points, fan, 9);
        renderer->stencilFillCover();
        ASSERT_TRUE(draw(paint, SRECT{0, 32, 0, 32}));
        renderer->endStencilFill();
    }
};

TEST_F(GLRendererStencilFillTest, ShapesFillByTheirWindingRuleWithoutTessellation)
{
    const std::vector<int> red{0xFF, 0, 0, 0xFF}, blue{0, 0, 0xFF, 0xFF};
    struct Case
    {
        int32_t rule;
        bool masked;
        std::vector<int> centre, rightTip;
    };
    const Case cases[] = {{0, false, red, red}, {1, false, blue, red}, {0, true, red, blue}, {1, true, blue, blue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << c.rule << (c.masked ? ", masked" : ""));
        renderer->clear(nullptr, 0xFF0000FF);
        if (c.masked) {
            renderer->beginMask(SRECT{0, 32, 0, 32});
            ASSERT_TRUE(draw(GPUSolidFill(0xFFFFFFFF), SRECT{0, 16, 0, 32}));
            renderer->endMask();
        }
        GLCallLog log;
        starFill(c.rule, 0xFFFF0000);
        if (c.rule == 0)
            EXPECT_EQ(GLCallLog::count("StencilOpSeparate"), 2);
        else
            EXPECT_EQ(GLCallLog::count("StencilOp 7680 7680 5386"), 1) << "GL_INVERT";
        EXPECT_EQ(renderer->stencilFillMode(), 0);
        EXPECT_EQ(target->pixel(15, 15), c.centre);
        EXPECT_EQ(target->pixel(8, 13), red) << "left tip";
        EXPECT_EQ(target->pixel(23, 13), c.rightTip);
        EXPECT_EQ(target->pixel(1, 30), blue) << "the bounds' counting phase paints nothing";
        if (c.masked)
            renderer->popMask();
        EXPECT_FALSE(mesaGLFunctions().IsEnabled(GL_STENCIL_TEST));
    }
}

// A mask defined by a stencil fill clips later drawing to the shape and paints nothing itself.
TEST_F(GLRendererStencilFillTest, AStencilFilledMaskShapeClipsWithoutPainting)
{
    renderer->clear(nullptr, 0xFF0000FF);
    renderer->beginMask(SRECT{0, 32, 0, 32});
    starFill(1, 0xFFFF0000);
    renderer->endMask();
    const std::vector<int> green{0, 0xFF, 0, 0xFF}, blue{0, 0, 0xFF, 0xFF};
    EXPECT_EQ(target->pixel(8, 13), blue) << "the mask's shape is not painted";
    ASSERT_TRUE(draw(GPUSolidFill(0xFF00FF00), SRECT{0, 32, 0, 32}));
    EXPECT_EQ(target->pixel(8, 13), green);
    EXPECT_EQ(target->pixel(23, 13), green);
    EXPECT_EQ(target->pixel(15, 15), blue) << "even-odd leaves the centre out";
    EXPECT_EQ(target->pixel(1, 30), blue);
    renderer->popMask();
}

TEST_F(GLRendererFillTest, OutlinesLinesQuadBatchesAndPolygonsDrawTheirPrimitives)
{
    GLCallLog log;
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
    const GPUSolidFill green(0xFF00FF00);
    ASSERT_TRUE(renderer->setupFillProgram(state, 0, green, nullptr, 0));
    renderer->drawRectOutline(true, 1, 1, 5, 5);
    renderer->drawLine(true, 1, 1, 5, 5);
    EXPECT_EQ(GLCallLog::count("DrawArrays 2 0 4"), 1) << "a line loop";
    EXPECT_EQ(GLCallLog::count("DrawArrays 1 0 2"), 1) << "one line";

    // Extruded: a band of half a stroke width on both sides of each edge.
    renderer->clear(nullptr, 0xFF000000);
    GPULineStyle stroke;
    stroke.width = 4;
    ASSERT_TRUE(renderer->setupFillProgram(state, 3, green, &stroke, 0));
    renderer->drawRectOutline(false, 8, 8, 24, 24);
    renderer->drawLine(false, 4, 29, 28, 29);
    EXPECT_EQ(GLCallLog::count("DrawArrays 5 0 18"), 1);
    EXPECT_EQ(GLCallLog::count("DrawArrays 5 0 4"), 1);
    const std::vector<int> on{0, 0xFF, 0, 0xFF}, off{0, 0, 0, 0xFF};
    for (const auto& [x, y] : {std::pair{7, 16}, {8, 16}, {16, 8}, {23, 16}, {16, 24}, {7, 7}, {16, 29}, {16, 28}})
        EXPECT_EQ(target->pixel(x, y), on) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{16, 16}, {11, 16}, {4, 16}, {16, 26}})
        EXPECT_EQ(target->pixel(x, y), off) << x << ", " << y;

    RendererTexture texture(*renderer, 0);
    ASSERT_TRUE(texture.allocate(2, 2, 15));
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float points[17 * 4] = {};
    GLCallLog::calls().clear();
    EXPECT_FALSE(renderer->fillPolygon(texture, state, 2, points, matrix));
    EXPECT_FALSE(renderer->fillPolygon(texture, state, 17, points, matrix));
    EXPECT_EQ(GLCallLog::count("DrawArrays"), 0);
    const float quads[6 * 4] = {};
    ASSERT_TRUE(renderer->setupTextureProgramWithOffsets(texture, SRECT{0, 2, 0, 2}, nullptr, 1));
    renderer->drawQuadBatch(quads, 6);
    EXPECT_EQ(GLCallLog::count("DrawArrays 4 0 6"), 1);
}

TEST_F(GLRendererFillTest, TexturesDrawAsRectanglesPolygonsAndOffsetQuads)
{
    RendererTexture texture(*renderer, 0);
    ASSERT_TRUE(texture.allocate(2, 2, 15));
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(texture.upload(0, 0, 2, 2, pixels, 8, 15));
    const std::vector<int> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);

    renderer->clear(nullptr, 0xFF000000);
    renderer->drawTextureRect(texture, state, 8, false);
    EXPECT_EQ(target->pixel(4, 4), red);
    EXPECT_EQ(target->pixel(12, 4), green);
    EXPECT_EQ(target->pixel(4, 12), blue);
    EXPECT_EQ(target->pixel(20, 4), black) << "8 x the content size";
    renderer->clear(nullptr, 0xFF000000);
    renderer->drawTextureRect(texture, state, 8, true);
    EXPECT_EQ(target->pixel(4, 4), blue);
    EXPECT_EQ(target->pixel(12, 12), green);

    // A triangle in twips whose texture matrix spans the texture over 320 twips.
    renderer->clear(nullptr, 0xFF000000);
    const float triangle[3 * 4] = {0, 0, 0, 1, 640, 0, 0, 1, 0, 640, 0, 1};
    const float span[16] = {1 / 320.0f, 0, 0, 0, 0, 1 / 320.0f, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    ASSERT_TRUE(renderer->fillPolygon(texture, display::RenderTransform(), 3, triangle, span));
    EXPECT_EQ(target->pixel(4, 4), red);
    EXPECT_EQ(target->pixel(12, 4), green);
    EXPECT_EQ(target->pixel(4, 12), blue);
    EXPECT_EQ(target->pixel(28, 28), black) << "outside the triangle";

    // Each quad: its world offset and the corners of the unit square, scaled to the source size.
    renderer->clear(nullptr, 0xFF000000);
    ASSERT_TRUE(renderer->setupTextureProgramWithOffsets(texture, SRECT{1, 2, 1, 2}, nullptr, 1));
    std::vector<float> quads;
    for (const float x : {4.0f, 20.0f})
        for (const auto& [u, v] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}})
            quads.insert(quads.end(), {x, 8.0f, u, v});
    renderer->drawQuadBatch(quads.data(), 12);
    // The source rectangle counts rows from the top of a texture whose rows run upwards.
    EXPECT_EQ(target->pixel(4, 8), green);
    EXPECT_EQ(target->pixel(20, 8), green);
    EXPECT_EQ(target->pixel(5, 8), black) << "one source pixel per quad";
    EXPECT_EQ(target->pixel(12, 8), black);
}

// One pixel of luminance and one of chroma on consecutive units, as video frames bind them.
class YuvTexture final : public GPUTexture
{
public:
    YuvTexture(uint8_t y, uint8_t u, uint8_t v, uint32_t flags) : flags_(flags)
    {
        const auto& f = mesaGLFunctions();
        f.GenTextures(2, names_);
        const uint8_t chroma[2] = {u, v};
        f.BindTexture(GL_TEXTURE_2D, names_[0]);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, &y);
        f.BindTexture(GL_TEXTURE_2D, names_[1]);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 1, 1, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, chroma);
    }
    ~YuvTexture() override { mesaGLFunctions().DeleteTextures(2, names_); }
    bool bind(int32_t unit, int32_t) override
    {
        const auto& f = mesaGLFunctions();
        for (int32_t plane = 0; plane < 2; ++plane) {
            f.ActiveTexture(GL_TEXTURE0 + unit + plane);
            f.BindTexture(GL_TEXTURE_2D, names_[plane]);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        f.ActiveTexture(GL_TEXTURE0);
        return true;
    }
    void unbind(int32_t) override {}
    int32_t width() const override { return 1; }
    int32_t height() const override { return 1; }
    uint32_t formatFlags() const override { return flags_; }

private:
    uint32_t flags_;
    GLuint names_[2] = {};
};

// Y 128, U 64, V 192 through each colour space's published coefficients.
TEST_F(GLRendererFillTest, YuvBitmapsConvertByTheirColourSpaceAndRange)
{
    struct Case
    {
        uint32_t flags;
        std::vector<int> rgba;
    };
    const Case cases[] = {
        {0, {233, 103, 2, 255}},
        {GPUTexture::kBt709, {246, 110, 0, 255}},
        {GPUTexture::kSmpte240M, {246, 112, 0, 255}},
        {GPUTexture::kFcc, {233, 102, 2, 255}},
        // Full range widens neither luma nor chroma.
        {GPUTexture::kYuvFullRange, {218, 104, 15, 255}},
    };
    for (const Case& c : cases) {
        YuvTexture frame(128, 64, 192, GPUTexture::kYuvOpaque | c.flags);
        GPUBitmapFill fill;
        fill.texture = &frame;
        fill.matrix[0] = 32;
        fill.matrix[3] = 32;
        renderer->clear(nullptr, 0xFF000000);
        ASSERT_TRUE(draw(fill, SRECT{0, 32, 0, 32}));
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags);
        expectNear(target->pixel(16, 16), c.rgba, 2);
    }
}

TEST_F(GLRendererFillTest, Scale9GridsPlaceGeometryThroughTheirSlices)
{
    GPUScale9 grid;
    grid.inner = SRECT{4, 12, 4, 12};
    for (MATRIX& slice : grid.slices)
        slice = MATRIX::translation(8, 4, false);
    // The slice on the inner rectangle's bottom right moves further.
    grid.slices[8] = MATRIX::translation(12, 4, false);
    grid.toRoot = MATRIX::scaleFixed(20 << 16, 20 << 16);
    display::RenderTransform state;
    renderer->clear(nullptr, 0xFF000000);
    GLCallLog log;
    ASSERT_TRUE(renderer->setupFillProgram(state, 0, GPUSolidFill(0xFFFF0000), nullptr, 0, &grid));
    renderer->drawRect(0, 0, 8, 8);
    renderer->drawRect(14, 0, 16, 2);
    renderer->drawRect(14, 14, 16, 16);
    const std::vector<int> red{255, 0, 0, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(target->pixel(9, 5), red);
    EXPECT_EQ(target->pixel(15, 11), red);
    EXPECT_EQ(target->pixel(6, 6), black);
    EXPECT_EQ(target->pixel(23, 5), red) << "the top right slice";
    EXPECT_EQ(target->pixel(27, 19), red) << "the bottom right slice";
    EXPECT_EQ(target->pixel(23, 19), black);
}

TEST_F(GLRendererTest, TwipsPerPixelPickTheAntialiasLevelAndTheMipmapBias)
{
    struct Case
    {
        int32_t twips, antialias, lodShift;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{2, 1, 1}, Case{3, 2, 1}, Case{20, 2, 4}, Case{64, 2, 6}}) {
        renderer->setTwipsPerPixel(c.twips);
        EXPECT_EQ(renderer->antialiasLevel(), c.antialias) << c.twips;
        EXPECT_EQ(renderer->lodShift(), c.lodShift) << c.twips;
    }
    // Without BGRA textures the B, G, R, A formats swap on upload; format 15 is R, G, B, A.
    EXPECT_TRUE(renderer->formatNeedsSwap(11));
    EXPECT_FALSE(renderer->formatNeedsSwap(15));
    EXPECT_FALSE(renderer->formatNeedsSwap(16));
}

TEST_F(GLRendererTest, FramesKeepTheirDirtyRectanglesInTheTargetsRowsAndCoverageJoinsColourClears)
{
    FramebufferTarget screen(32, 32);
    renderer->setFrameTarget(&screen, nullptr);
    const SRECT rects[3] = {SRECT{0, 8, 0, 4}, SRECT(), SRECT{10, 20, 10, 12}};
    ASSERT_TRUE(renderer->beginFrame(rects, 3, 0x000000));
    EXPECT_TRUE(renderer->isSuspended());
    ASSERT_EQ(renderer->dirtyRectCount(), 2);
    EXPECT_EQ(renderer->dirtyRects()[0], (SRECT{0, 8, 28, 32}));
    EXPECT_EQ(renderer->dirtyRects()[1], (SRECT{10, 20, 20, 22}));
    renderer->endPass();
    EXPECT_FALSE(renderer->isSuspended());

    GLCapabilities capabilities;
    capabilities.coverageSample = 1;
    capabilities.maxMultisampleLevel = 1;
    renderer->initialize(capabilities, 1024);
    EXPECT_EQ(renderer->antialiasLevel(), 1) << "capped at the context's multisample level";
    GLCallLog log;
    renderer->clear(nullptr, 0xFF000000);
    ASSERT_TRUE(fill(SRECT{0, 4, 0, 4}, 0xFFFF0000));
    EXPECT_EQ(GLCallLog::count("Clear 49152"), 1);
    // Mesa keeps no coverage samples: the error stays with this test.
    while (mesaGLFunctions().GetError() != GL_NO_ERROR)
        continue;
}

TEST_F(GLRendererTest, LinesAndTintedMasksTakeTheirStateFromTheirSetters)
{
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(20 << 16, 20 << 16);
    const GPUSolidFill solid(0xFF0000FF);
    GPULineStyle stroke;
    stroke.width = 3;
    GLCallLog log;
    ASSERT_TRUE(renderer->setupFillProgram(state, 2, solid, &stroke, 0));
    stroke.scaleMode = 6;
    ASSERT_TRUE(renderer->setupFillProgram(state, 2, solid, &stroke, 0));
    EXPECT_EQ(GLCallLog::count("LineWidth 300"), 1) << "3 pixels";
    EXPECT_EQ(GLCallLog::count("LineWidth 100"), 1) << "a hairline stays one pixel wide";

    RendererTexture mask(*renderer, 0);
    ASSERT_TRUE(mask.allocate(2, 2, 14));
    EXPECT_EQ(renderer->tintedMaskBlendMode(), 1);
    renderer->setTintedMaskBlendMode(nullptr, 8);
    GLCallLog::calls().clear();
    ASSERT_TRUE(renderer->setupTintedMaskProgram(mask));
    EXPECT_EQ(GLCallLog::count("BlendFuncSeparate 1 1 1 1"), 1) << "add";
    display::TransformStack layer;
    layer.count = 1;
    layer.blendModes[0] = 3;
    renderer->setTintedMaskBlendMode(&layer, 8);
    EXPECT_EQ(renderer->tintedMaskBlendMode(), 3);
}

// Records each release with the renderer it was given; may leave the list as it releases.
class ListeningTexture final : public GPUTexture
{
public:
    ListeningTexture(std::vector<std::pair<const ListeningTexture*, const GLRenderer*>>& log, GLRenderer& renderer, bool leaves)
        : log_(log), renderer_(renderer), leaves_(leaves)
    {
    }
    bool bind(int32_t, int32_t) override { return true; }
    void unbind(int32_t) override {}
    int32_t width() const override { return 1; }
    int32_t height() const override { return 1; }
    uint32_t formatFlags() const override { return 0; }
    void release(GLRenderer* renderer, bool) override
    {
        log_.emplace_back(this, renderer);
        if (leaves_)
            renderer_.removeResourceListener(*this);
    }

private:
    std::vector<std::pair<const ListeningTexture*, const GLRenderer*>>& log_;
    GLRenderer& renderer_;
    bool leaves_;
};

TEST_F(GLRendererTest, ResourceListenersReleaseLastFirstAndLeaveOnlyEmptiedEntriesWhileTheRendererGoes)
{
    std::vector<std::pair<const ListeningTexture*, const GLRenderer*>> log;
    ListeningTexture first(log, *renderer, false), second(log, *renderer, true), absent(log, *renderer, false);
    renderer->addResourceListener(first);
    renderer->addResourceListener(second);
    renderer->addResourceListener(first);
    renderer->removeResourceListener(absent);
    EXPECT_TRUE(renderer->hasResourceListener(first));
    EXPECT_FALSE(renderer->hasResourceListener(absent));
    renderer->releaseResources();
    using Entry = std::pair<const ListeningTexture*, const GLRenderer*>;
    EXPECT_EQ(log, (std::vector<Entry>{{&second, renderer.get()}, {&first, renderer.get()}}));
    EXPECT_FALSE(renderer->hasResourceListener(second)) << "it left as it released";
    EXPECT_TRUE(renderer->hasResourceListener(first));
    renderer->removeResourceListener(first);

    // A renderer that goes gives none; a listener leaving then empties its entry only.
    auto going = std::make_unique<GLRenderer>(translator, ProgramFeatures{false, true});
    ListeningTexture third(log, *going, true), fourth(log, *going, true);
    going->addResourceListener(third);
    going->addResourceListener(fourth);
    log.clear();
    going.reset();
    EXPECT_EQ(log, (std::vector<Entry>{{&fourth, nullptr}, {&third, nullptr}}));
}

TEST(GPUFillTest, SettersKeepTheirLimitsAndTheRampKey)
{
    GPUGradientFill gradient;
    const uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF};
    const uint8_t ratios[2] = {0, 255};
    gradient.setStops(2, colors, ratios);
    const uint32_t plain = gradient.rampHash;
    gradient.setSpread(2);
    EXPECT_EQ(gradient.rampHash, plain) << "spread is not part of the key";
    gradient.setInterpolation(1);
    EXPECT_NE(gradient.rampHash, plain);
    for (const auto& [ratio, kept] : {std::pair{1.0f, 0.9765625f}, {-1.0f, -0.9765625f}, {0.5f, 0.5f}}) {
        gradient.setFocalRatio(ratio);
        EXPECT_EQ(gradient.focalRatio, kept);
    }

    GPUBitmapFill bitmap;
    const float projective[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bitmap.setTextureMatrix(projective);
    EXPECT_TRUE(bitmap.hasTextureMatrix);
    const float affine[6] = {1, 0, 0, 1, 5, 6};
    bitmap.setMatrix(affine);
    EXPECT_FALSE(bitmap.hasTextureMatrix);
    EXPECT_EQ(bitmap.matrix[4], 5.0f);

    GPULineStyle line;
    for (const auto& [record, limit] : {std::pair<uint16_t, float>{0, 1.0f}, {255, 1.0f}, {256, 1.0f}, {640, 2.5f}}) {
        line.setMiterLimit(record);
        EXPECT_EQ(line.miterLimit, limit) << record;
    }
    line.setWidth(40);
    EXPECT_EQ(line.width, 40.0f);
    line.setFill(std::make_unique<GPUSolidFill>(0x80FFFFFF));
    EXPECT_TRUE(line.fill->hasAlpha);
}

} // namespace
} // namespace render
