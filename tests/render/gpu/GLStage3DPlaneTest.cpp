#include "render/gpu/GLStage3DPlane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {
namespace {

// The display context's side, written down as calls.
class PlaneTestContext final : public Stage3DPlaneContext
{
public:
    void lockForeign(const void*, int32_t reason) override { calls.push_back("lock " + std::to_string(reason)); }
    void unlockForeign() override { calls.push_back("unlock"); }
    void resetGLState() override { calls.push_back("reset"); }
    void prepareScreen() override { calls.push_back("prepareScreen"); }
    void drawBacking() override { calls.push_back("drawBacking"); }
    void clearStage() override { calls.push_back("clear"); }
    void setScissor(const SurfaceRect* rect) override
    {
        calls.push_back(rect ? "scissor " + std::to_string(rect->xMin) + " " + std::to_string(std::min(rect->xMax, 999)) + " " +
                                   std::to_string(rect->yMin) + " " + std::to_string(rect->yMax)
                             : "scissor off");
    }
    void setDirtyBits(uint32_t) override { calls.push_back("dirty"); }
    bool presentDrawable() override
    {
        calls.push_back("swap");
        return true;
    }
    void bindScreenTarget(bool) override { calls.push_back("bindScreen"); }
    int32_t videoPlaneCount() const override { return 0; }
    bool hasStageVideoNode() const override { return false; }
    int32_t screenHeight() const override { return 100; }
    int32_t backingHeight() const override { return 100; }
    bool powerOfTwoTextures() const override { return false; }
    std::string extensions() const override { return "GL_OES_depth24 GL_OES_packed_depth_stencil"; }
    std::optional<bool> descriptorDepthAndStencil() const override { return depthAndStencil; }

    std::optional<bool> depthAndStencil;
    std::vector<std::string> calls;
};

class Device final : public Stage3DPlaneDevice
{
public:
    int32_t backBufferWidth() const override { return 200; }
    int32_t backBufferHeight() const override { return 150; }
    bool beginGPUAccess() override { return true; }
    void endGPUAccess() override {}
    bool readBackBuffer(uint8_t* pixels, int32_t rowBytes, int32_t, int32_t height, bool) override
    {
        for (int32_t y = 0; y < height; ++y)
            pixels[y * rowBytes] = uint8_t(y);
        return true;
    }
};

TEST(GLStage3DPlaneTest, TheDescriptorsDepthAndStencilChoiceMustBeMet)
{
    struct Case
    {
        std::optional<bool> fixed;
        bool wanted;
        bool accepted;
    };
    const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {std::nullopt, true, true}};
    for (const Case& c : cases) {
        PlaneTestContext context;
        context.depthAndStencil = c.fixed;
        GLStage3DPlane plane(context, 0);
        context.stage3DPresents = !c.accepted;
        EXPECT_EQ(plane.configureBackBuffer(64, 64, 0, c.wanted), c.accepted);
        EXPECT_EQ(context.stage3DPresents, c.accepted);
    }
}

TEST(GLStage3DPlaneTest, PresentSwapsOnlyWithADeviceAndNotOnceDisposed)
{
    PlaneTestContext context;
    Device device;
    GLStage3DPlane plane(context, 0);
    EXPECT_EQ(context.stage3DPlane, &plane);
    EXPECT_FALSE(plane.present()) << "no device";
    plane.attachDevice(&device);
    context.calls.clear();
    EXPECT_TRUE(plane.present());
    EXPECT_EQ(context.calls, (std::vector<std::string> {"lock 4", "reset", "drawBacking", "swap", "unlock"}));
    EXPECT_EQ(plane.sourceRect().xMax, 200);
    EXPECT_TRUE(plane.needsPresent());

    plane.dispose();
    context.calls.clear();
    EXPECT_FALSE(plane.present());
    EXPECT_EQ(context.calls, std::vector<std::string> {});
    EXPECT_FALSE(plane.hasExtension("GL_OES_depth24"));
}

TEST(GLStage3DPlaneTest, ClearingAfterAPresentClearsTheBandsAroundThePlane)
{
    PlaneTestContext context;
    Device device;
    GLStage3DPlane plane(context, 0);
    plane.attachDevice(&device);
    plane.setRect({0, 60, 10, 100});
    EXPECT_TRUE(context.stage3DPresents);
    EXPECT_TRUE(plane.present());
    context.calls.clear();
    EXPECT_TRUE(plane.clear(false));
    // The band above (GL rows 90-100) and the right band; the others are empty.
    const std::vector<std::string> expected {"scissor 0 999 90 100", "clear", "scissor 60 999 0 90", "clear", "scissor off"};
    EXPECT_EQ(context.calls, expected);
    context.calls.clear();
    EXPECT_TRUE(plane.clear(false));
    EXPECT_EQ(context.calls, std::vector<std::string> {}) << "nothing new presented";
    EXPECT_TRUE(plane.hasExtension("GL_OES_depth24"));
    EXPECT_FALSE(plane.hasExtension("GL_OES_depth"));
}

TEST(GLStage3DPlaneTest, AReadBackIsFlippedForATopDownSurface)
{
    PlaneTestContext context;
    Device device;
    GLStage3DPlane plane(context, 1);
    EXPECT_EQ(context.stage3DPlane, nullptr) << "only index 0 registers";
    plane.attachDevice(&device);
    std::vector<uint8_t> pixels(4 * 3);
    EXPECT_FALSE(plane.drawToBitmap(pixels.data(), 4, 1, 3, 5, false)) << "format 5 is not read";
    ASSERT_TRUE(plane.drawToBitmap(pixels.data(), 4, 1, 3, 1, false));
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[8], 0);
    ASSERT_TRUE(plane.drawToBitmap(pixels.data(), 4, 1, 3, 1, true));
    EXPECT_EQ(pixels[0], 0);
}

} // namespace
} // namespace render
