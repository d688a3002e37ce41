#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/GLResource.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/TextureOwner.h"
#include "render/gpu/VideoPlaneSet.h"
#include "tests/codecs/YuvReference.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace render {
namespace {

using platform::eagl::gl;

// A display context that is always current, without power-of-two textures.
class Owner final : public TextureOwner
{
public:
    int32_t contextKind() const override { return 2; }
    bool hasRenderer() const override { return false; }
    const GLCapabilities& capabilities() const override { return caps; }
    bool makeCurrent() override { return true; }
    void bindDisplayTarget() override {}
    std::recursive_mutex& gpuLock() override { return lock; }
    GLResourceList* resources() override { return &list; }

    GLCapabilities caps;
    std::recursive_mutex lock;
    GLResourceList list;
};

class Node final : public VideoPlaneNode
{
public:
    void update(bool force) override { updates.push_back(force); }
    std::vector<bool> updates;
};

class VideoPlaneSetTest : public platform::testing::CurrentGLContextTest
{
protected:
    void TearDown() override
    {
        if (framebuffer_)
            gl().DeleteFramebuffers(1, &framebuffer_);
        CurrentGLContextTest::TearDown();
    }

    // The texture's pixels as R, G, B, A rows through a framebuffer of its own.
    std::vector<uint8_t> readTexture(uint32_t texture, int32_t width, int32_t height)
    {
        const auto& f = gl();
        if (!framebuffer_)
            f.GenFramebuffers(1, &framebuffer_);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(f.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8_t> pixels(size_t(width * height * 4));
        f.PixelStorei(GL_PACK_ALIGNMENT, 1);
        f.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        f.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }

    // The plane's texture drawn as is into a target of its size: the plane's samples as colour,
    // bottom row first (texture row r is row height - 1 - r).
    std::vector<uint8_t> drawPlane(const VideoFramePlanes::Plane& plane)
    {
        const auto& f = gl();
        GLuint target = 0;
        f.GenTextures(1, &target);
        f.BindTexture(GL_TEXTURE_2D, target);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, plane.width, plane.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (!framebuffer_)
            f.GenFramebuffers(1, &framebuffer_);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        f.Viewport(0, 0, plane.width, plane.height);
        f.ActiveTexture(GL_TEXTURE0);
        f.BindTexture(GL_TEXTURE_2D, plane.name);
        const auto w = float(plane.width);
        const auto h = float(plane.height);
        const float projection[4] = {2 / w, -2 / h, -1, 1};
        const BlitProgramSet::Vertex corners[4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
        EXPECT_TRUE(blits.draw(projection, corners, nullptr, false, 0, 0));
        std::vector<uint8_t> pixels = readTexture(target, plane.width, plane.height);
        f.DeleteTextures(1, &target);
        return pixels;
    }

    Owner owner;
    Node node;
    BlitProgramSet blits;

private:
    GLuint framebuffer_ = 0;
};

TEST_F(VideoPlaneSetTest, ANewTextureHasRoundedPlanesThatShowGrey)
{
    GLVideoTexture texture(owner, 100, 60, 0);
    ASSERT_TRUE(texture.allocate());
    const VideoFramePlanes& planes = texture.planes();
    ASSERT_EQ(planes.count(), 2);
    EXPECT_EQ(planes.plane(0).width, 128);
    EXPECT_EQ(planes.plane(0).height, 64);
    EXPECT_EQ(planes.plane(1).width, 64);
    EXPECT_EQ(planes.plane(1).height, 32);
    EXPECT_EQ(texture.formatFlags(), 64u | 8u);
    EXPECT_EQ(texture.blitKind(), 9);
    for (int32_t i = 0; i < 2; ++i) {
        const std::vector<uint8_t> shown = drawPlane(planes.plane(i));
        EXPECT_EQ(shown[0], 127) << i;
        EXPECT_EQ(shown[shown.size() - 4], 127) << i;
    }
    EXPECT_FALSE(texture.bindPlanes(0, 2)) << "nothing to show before the first frame";
}

TEST_F(VideoPlaneSetTest, AnOddWidthRepeatsItsLastLumaByteAndChromaPair)
{
    GLVideoTexture texture(owner, 99, 4, 0);
    ASSERT_TRUE(texture.allocate());
    std::vector<uint8_t> y(99 * 4), u(50 * 2), v(50 * 2);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = uint8_t(i % 99);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = uint8_t(100 + i % 50);
        v[i] = uint8_t(200 + i % 50);
    }
    const uint8_t* planes[4] = {y.data(), u.data(), v.data(), nullptr};
    texture.uploadYUV(planes, 0, 4, 99, 50, 0);
    const VideoFramePlanes::Plane& luma = texture.planes().plane(0);
    const VideoFramePlanes::Plane& chroma = texture.planes().plane(1);
    for (int32_t row = 0; row < 4; ++row) {
        EXPECT_EQ(luma.rows[row * luma.rowBytes + 98], 98);
        EXPECT_EQ(luma.rows[row * luma.rowBytes + 99], 98) << row;
    }
    for (int32_t row = 0; row < 2; ++row) {
        const uint8_t* pairs = chroma.rows + row * chroma.rowBytes;
        EXPECT_EQ(pairs[49 * 2], 149);
        EXPECT_EQ(pairs[49 * 2 + 1], 249);
        EXPECT_EQ(pairs[50 * 2], 149) << row;
        EXPECT_EQ(pairs[50 * 2 + 1], 249) << row;
    }
    EXPECT_TRUE(texture.bindPlanes(0, 2));
    texture.unbind(0);
}

TEST_F(VideoPlaneSetTest, AlphaRidesWithLumaAndAnOddHeightRepeatsItsLastRows)
{
    GLVideoTexture texture(owner, 4, 3, GLVideoTexture::kAlphaPlane);
    ASSERT_TRUE(texture.allocate());
    EXPECT_EQ(texture.formatFlags(), 64u | 20u);
    const VideoFramePlanes::Plane& luma = texture.planes().plane(0);
    EXPECT_EQ(luma.bytesPerPixel, 2);
    const uint8_t y[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t a[12] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
    const uint8_t u[4] = {50, 51, 52, 53};
    const uint8_t v[4] = {60, 61, 62, 63};
    const uint8_t* planes[4] = {y, u, v, a};
    texture.uploadYUV(planes, 0, 3, 4, 2, 4);
    const uint8_t* row2 = luma.rows + 2 * luma.rowBytes;
    EXPECT_EQ(row2[0], 9);
    EXPECT_EQ(row2[1], 109);
    EXPECT_EQ(row2[8], 12) << "last pair repeated";
    EXPECT_EQ(row2[9], 112);
    EXPECT_EQ(std::vector<uint8_t>(row2, row2 + 10), std::vector<uint8_t>(row2 + luma.rowBytes, row2 + luma.rowBytes + 10))
        << "the odd height's last row once more below";
    const VideoFramePlanes::Plane& chroma = texture.planes().plane(1);
    EXPECT_EQ(chroma.rows[chroma.rowBytes], 52) << "the odd row's own chroma";
    EXPECT_EQ(chroma.rows[chroma.rowBytes + 1], 62);
    EXPECT_EQ(chroma.rows[2 * chroma.rowBytes], 52) << "the last chroma row once more below";
    EXPECT_EQ(chroma.rows[2 * chroma.rowBytes + 1], 62);

    // 31 rows fill the chroma plane's 16 rows: nothing is written below it.
    GLVideoTexture tall(owner, 2, 31, 0);
    ASSERT_TRUE(tall.allocate());
    const std::vector<uint8_t> column(2 * 31, 40), half(16, 90);
    const uint8_t* tallPlanes[4] = {column.data(), half.data(), half.data(), nullptr};
    tall.uploadYUV(tallPlanes, 0, 31, 2, 1, 0);
    const VideoFramePlanes::Plane& tallChroma = tall.planes().plane(1);
    EXPECT_EQ(tallChroma.rows[15 * tallChroma.rowBytes], 90);
}

TEST_F(VideoPlaneSetTest, ATwentyFourBitSourceIsOpaque)
{
    GLVideoTexture texture(owner, 3, 2, 0);
    ASSERT_TRUE(texture.allocate());
    const uint8_t rgb[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    texture.uploadRGB(&rgb[0][0], 9, true);
    EXPECT_EQ(texture.blitKind(), 1);
    const VideoFramePlanes::Plane& plane = texture.planes().plane(0);
    ASSERT_TRUE(texture.bindPlanes(0, 0));
    const std::vector<uint8_t> shown = drawPlane(plane);
    const size_t row = size_t(plane.height - 2) * size_t(plane.width) * 4;
    for (int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(plane.rows[plane.rowBytes + x * 4 + 3], 255);
        EXPECT_EQ(shown[row + size_t(x * 4)], rgb[1][x * 3]);
        EXPECT_EQ(shown[row + size_t(x * 4 + 3)], 255);
    }
}

// The converter draws through the YUV blit program; ffmpeg's exact conversion is the reference.
TEST_F(VideoPlaneSetTest, AConvertedFrameMatchesFfmpeg)
{
    struct Case
    {
        int32_t code;
        const char* matrix;
    };
    const Case cases[] = {{0, "bt601"}, {1, "bt709"}};
    const ravelmoor::testing::YuvPicture picture(64, 48);
    const tests::TemporaryFolder folder("ravelmoor-video");
    ASSERT_FALSE(folder.path().empty());
    const std::string& files = folder.path();
    for (const Case& c : cases) {
        VideoPlaneSet set(owner, node);
        GLFramePlane* frame = set.createFrame(0, picture.width, picture.height);
        frame->uploadYUV(picture.planes, 0, picture.height, picture.width, picture.width / 2);
        ASSERT_TRUE(set.selectFrame(frame));
        bool drawn = false;
        ASSERT_TRUE(set.convertCurrentFrame(c.code, false, drawn));
        EXPECT_TRUE(drawn);
        const int32_t width = frame->planes().allocatedWidth();
        const int32_t height = frame->planes().allocatedHeight();
        const std::vector<uint8_t> shown = readTexture(set.textureName(0), width, height);
        const std::vector<uint8_t> reference = picture.ffmpegBgra(files, c.matrix);
        ASSERT_EQ(reference.size(), size_t(picture.width * picture.height * 4));
        int worst = 0;
        // The converter draws the frame's top row into the texture's last row.
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                for (int channel = 0; channel < 3; ++channel) {
                    const uint8_t mine = shown[size_t(((height - 1 - y) * width + x) * 4 + channel)];
                    const uint8_t theirs = reference[size_t((y * picture.width + x) * 4 + 2 - channel)];
                    worst = std::max(worst, std::abs(mine - theirs));
                }
        EXPECT_LE(worst, 2) << c.matrix;
    }
}

TEST_F(VideoPlaneSetTest, SelectingFramesDrivesTheNode)
{
    VideoPlaneSet set(owner, node);
    EXPECT_EQ(set.textureName(0), 0u) << "nothing selected";
    GLFramePlane* first = set.createFrame(0, 16, 8);
    GLFramePlane* second = set.createFrame(1, 16, 8);
    GLFramePlane* larger = set.createFrame(2, 32, 8);
    VideoPlaneSet other(owner, node);
    GLFramePlane* stranger = other.createFrame(0, 16, 8);
    node.current = -1;
    EXPECT_FALSE(set.selectFrame(stranger));
    EXPECT_EQ(node.current, -1);

    EXPECT_TRUE(set.selectFrame(first));
    EXPECT_EQ(node.updates, std::vector<bool> {false}) << "a new size places the plane again";
    node.needsRedraw = false;
    EXPECT_TRUE(set.selectFrame(second));
    EXPECT_EQ(node.current, 1);
    EXPECT_TRUE(node.needsRedraw);
    EXPECT_EQ(node.updates.size(), 1u) << "same size";
    EXPECT_TRUE(set.selectFrame(larger));
    EXPECT_EQ(node.frameWidth, 32);
    EXPECT_EQ(node.updates.size(), 2u);
    EXPECT_NE(set.textureName(0), 0u);

    DisplayVideoPlaneSet display(owner, node);
    GLFramePlane* shown = display.createFrame(3, 16, 8);
    EXPECT_FALSE(display.selectFrame(shown));
    EXPECT_EQ(node.current, 3) << "selected all the same";
}

// The context lets go of its objects: the textures go (deleted while it is current, forgotten
// when it is not) and come back from the frame the CPU planes still hold, not grey.
TEST_F(VideoPlaneSetTest, TexturesReleasedWithTheContextComeBackWithTheFrame)
{
    std::vector<uint8_t> y(4 * 2, 200), chroma(2, 128);
    const uint8_t* planes[4] = {y.data(), chroma.data(), chroma.data(), nullptr};
    // The top-left sample: the last row drawn.
    const auto lumaShown = [&](const VideoFramePlanes::Plane& plane) { return drawPlane(plane)[size_t((plane.height - 1) * plane.width * 4)]; };

    GLVideoTexture texture(owner, 4, 2, 0);
    ASSERT_TRUE(texture.allocate());
    texture.uploadYUV(planes, 0, 2, 4, 2, 0);
    ASSERT_TRUE(texture.bindPlanes(0, 2));
    owner.list.releaseAll(true);
    EXPECT_FALSE(texture.planes().texturesMade);
    EXPECT_EQ(texture.planes().plane(0).name, 0u);
    ASSERT_TRUE(texture.bindPlanes(0, 2));
    EXPECT_EQ(lumaShown(texture.planes().plane(0)), 200);

    uint32_t forgotten = 0;
    {
        DisplayVideoPlaneSet set(owner, node);
        GLFramePlane* frame = set.createFrame(0, 4, 2);
        frame->uploadYUV(planes, 0, 2, 4, 2);
        set.selectFrame(frame);
        forgotten = set.textureName(0);
        ASSERT_NE(forgotten, 0u);
        owner.list.releaseAll(false);
        EXPECT_EQ(frame->planes().plane(0).name, 0u);
        VideoFramePlanes::Plane old;
        old.name = forgotten;
        old.width = frame->planes().plane(0).width;
        old.height = frame->planes().plane(0).height;
        EXPECT_EQ(lumaShown(old), 200) << "without a current context names are only forgotten";
        ASSERT_NE(set.textureName(0), 0u);
        EXPECT_EQ(lumaShown(frame->planes().plane(0)), 200);
    }
    gl().DeleteTextures(1, &forgotten);
    owner.list.releaseAll(true);
    EXPECT_TRUE(texture.bindPlanes(0, 2)) << "a destroyed set left the list";
}

TEST_F(VideoPlaneSetTest, AnOverlayDrawsOneQuadPerPublishedPair)
{
    VideoPlaneSet set(owner, node);
    GLOverlayBuffer& overlay = set.overlayBuffer();
    overlay.setSize(8, 8);
    int32_t rowBytes = 0;
    uint8_t* pixels = overlay.backBuffer({0, 0, 8, 8}, rowBytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(rowBytes, 32);
    const float projection[4] = {2.0f / 8, -2.0f / 8, -1, 1};
    const GLOverlayBuffer::Rect rects[2] = {{0, 0, 4, 4}, {4, 4, 4, 4}};
    overlay.publish(rects, rects, 2);
    GLFramePlane* frame = set.createFrame(0, 8, 8);
    EXPECT_EQ(frame->drawOverlay(0, 0, blits, projection), 2);
    overlay.publish(rects, rects, 0);
    EXPECT_EQ(frame->drawOverlay(0, 0, blits, projection), 0);
}

} // namespace
} // namespace render
