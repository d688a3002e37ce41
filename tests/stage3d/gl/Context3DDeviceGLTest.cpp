// The GL device on Mesa, ES 2 and ES 3: frames drawn through the core read back upright and exact.
#include "platform/host/eagl/GLFunctions.h"
#include "stage3d/GLProgram.h"
#include "stage3d/gl/Context3DDeviceGL.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/stage3d/shader/QgalAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace stage3d::gl {
namespace {

using platform::eagl::gl;
using shader::testing::fragment;
using shader::testing::vertex;

class ContextPlatform final : public Stage3DPlatform
{
public:
    explicit ContextPlatform(platform::eagl::Context* context) : context_(context) {}
    bool makeCurrent(bool) override { return platform::eagl::Context::setCurrent(context_); }

private:
    platform::eagl::Context* context_;
};

constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr int32_t kSize = 64;

class Context3DDeviceGLTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << platform::eagl::Context::lastError();
        context_ = platform::eagl::Context::create(platform::eagl::kOpenGLES2);
        ASSERT_TRUE(context_);
        // Mesa gives ES 3.2 to every context: the ES 2 paths run on it by its version string.
        if (GetParam() == 2) {
            table_ = platform::eagl::mesaGLFunctions();
            table_.GetString = [](GLenum name) {
                return name == GL_VERSION ? reinterpret_cast<const GLubyte*>("OpenGL ES 2.0 Mesa")
                                          : platform::eagl::mesaGLFunctions().GetString(name);
            };
            platform::eagl::useGLFunctions(&table_);
        }
        platform_ = std::make_unique<ContextPlatform>(context_.get());
        device_ = std::make_unique<Context3DDeviceGL>(*platform_, 1);
        ASSERT_TRUE(device_->initialize());
        ASSERT_EQ(device_->capabilities().esVersion, GetParam());
    }
    void TearDown() override
    {
        for (Context3DResource* resource : owned_)
            resource->release();
        device_.reset();
        platform::eagl::useGLFunctions(nullptr);
        platform::eagl::Context::setCurrent(nullptr);
    }

    template <class T> T* own(T* resource)
    {
        owned_.push_back(resource);
        return resource;
    }
    ProgramResource* program(const char* vertexText, const char* fragmentText)
    {
        ProgramResource* made = own(device_->createProgram());
        const std::vector<uint8_t> v = vertex(vertexText), f = fragment(fragmentText);
        EXPECT_TRUE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr)) << vertexText << " / " << fragmentText;
        return made;
    }
    // Vertices of `words` floats each; indices 0..n-1.
    void geometry(const std::vector<float>& values, uint32_t words)
    {
        const uint32_t count = uint32_t(values.size() / words);
        auto* vertices = static_cast<VertexBufferGL*>(own(device_->createVertexBuffer(int32_t(count), int32_t(words), 0)));
        std::vector<double> numbers(values.begin(), values.end());
        ASSERT_TRUE(vertices->uploadDoubles(numbers.data(), 0, count));
        vertices->missing.removeUploaded(0, count);
        indices_ = static_cast<IndexBufferGL*>(own(device_->createIndexBuffer(int32_t(count), 0)));
        std::vector<uint16_t> order(count);
        for (uint16_t i = 0; i < count; ++i)
            order[i] = i;
        ASSERT_TRUE(indices_->upload16(order.data(), 0, count));
        indices_->missing.removeUploaded(0, count);
        vertices_ = vertices;
    }
    void colour(float red, float green, float blue)
    {
        const float value[4] = {red, green, blue, 1};
        device_->setProgramConstantsFromFloats(1, 0, value, 1, nullptr);
    }
    std::vector<uint32_t> readBack()
    {
        std::vector<uint32_t> pixels(size_t(kSize) * kSize);
        EXPECT_TRUE(device_->drawToBitmap(pixels.data(), kSize, kSize, kSize * 4));
        return pixels;
    }
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kSize + size_t(x)]; }

    platform::eagl::GLFunctions table_;
    std::unique_ptr<platform::eagl::Context> context_;
    std::unique_ptr<ContextPlatform> platform_;
    std::unique_ptr<Context3DDeviceGL> device_;
    std::vector<Context3DResource*> owned_;
    IndexBufferGL* indices_ = nullptr;
    VertexBufferGL* vertices_ = nullptr;
};

// The lower-left half of the target, clip space y pointing up.
const std::vector<float> kLowerLeft = {-1, -1, 1, -1, -1, 1};

TEST_P(Context3DDeviceGLTest, AFlatTriangleOverAClearReadsBackExactly)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    device_->setProgram(program("mov op, va0", "mov oc, fc0"));
    geometry(kLowerLeft, 2);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    colour(1, 0, 0);
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    const std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(at(pixels, 4, 59), kRed) << "inside, near the bottom-left corner";
    EXPECT_EQ(at(pixels, 59, 4), kBlue) << "outside, near the top-right corner";
    EXPECT_EQ(at(pixels, 0, 63), kRed);

    // A bitmap smaller than the back buffer gets the top-left part.
    std::vector<uint32_t> small(16 * 16, 0);
    ASSERT_TRUE(device_->drawToBitmap(small.data(), 16, 16, 16 * 4));
    EXPECT_EQ(small[0], kBlue);
    EXPECT_EQ(small[15 * 16], kRed);
}

TEST_P(Context3DDeviceGLTest, DepthLessHidesAFartherTriangle)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, true, 1, 1));
    device_->setProgram(program("mov op, va0", "mov oc, fc0"));
    // Two full-screen triangles: near (z 0.2) first, then far (z 0.8).
    geometry({-1, -1, 0.2f, 3, -1, 0.2f, -1, 3, 0.2f, -1, -1, 0.8f, 3, -1, 0.8f, -1, 3, 0.8f}, 3);
    device_->setVertexBufferAt(0, vertices_, 0, 48, nullptr);
    device_->setDepthTest(true, 2);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    colour(1, 0, 0);
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    colour(0, 1, 0);
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 3));
    EXPECT_EQ(at(readBack(), 32, 32), kRed);
    device_->setDepthTest(true, 0);
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 3));
    EXPECT_EQ(at(readBack(), 32, 32), kGreen) << "always passes";
}

TEST_P(Context3DDeviceGLTest, ATextureOnAQuadReadsBackItsTexels)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    auto* texture = static_cast<Texture2DGL*>(own(device_->createTexture(2, 2, 1, false, 0)));
    const uint32_t texels[4] = {kRed, kGreen, kBlue, 0xFFFFFFFF};
    ASSERT_TRUE(texture->uploadBgra(0, texels));
    ASSERT_TRUE(texture->uploadBgra(1, texels));
    device_->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0"));
    // x, y, u, v: v grows downwards, so (u 0, v 0) is the image's top-left texel.
    geometry({-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, vertices_, 2, 32, nullptr);
    device_->setTextureAt(0, texture, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 0, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0));
    const std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(at(pixels, 8, 8), kRed);
    EXPECT_EQ(at(pixels, 56, 8), kGreen);
    EXPECT_EQ(at(pixels, 8, 56), kBlue);
    EXPECT_EQ(at(pixels, 56, 56), 0xFFFFFFFFu);
}

TEST_P(Context3DDeviceGLTest, ATextureRenderedIntoIsSampledUpright)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    auto* target = own(device_->createTexture(kSize, kSize, 1, true, 0));
    ProgramResource* flat = program("mov op, va0", "mov oc, fc0");
    ProgramResource* sampled = program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0");
    geometry({-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);

    // Into the texture: the lower-left triangle, red over blue.
    ASSERT_TRUE(device_->setRenderToTexture(target, false, 0, 0, 0));
    device_->setProgram(flat);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    colour(1, 0, 0);
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));

    // Back buffer: the texture over the whole target.
    ASSERT_TRUE(device_->setRenderToTexture(nullptr, false, 0, 0, 0));
    device_->setProgram(sampled);
    device_->setVertexBufferAt(1, vertices_, 2, 32, nullptr);
    device_->setTextureAt(0, target, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 0, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0));
    const std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(at(pixels, 4, 59), kRed) << "bottom-left stays bottom-left";
    EXPECT_EQ(at(pixels, 59, 4), kBlue);
}

// The standard profiles draw into up to four textures at once; each output lands in its own.
TEST_P(Context3DDeviceGLTest, OneDrawFillsTwoColourOutputs)
{
    if (GetParam() == 2)
        GTEST_SKIP() << "one colour output below ES 3";
    device_ = std::make_unique<Context3DDeviceGL>(*platform_, 4);
    ASSERT_TRUE(device_->initialize());
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    Texture2DResource* outputs[2] = {own(device_->createTexture(kSize, kSize, 1, true, 0)), own(device_->createTexture(kSize, kSize, 1, true, 0))};
    ProgramResource* both = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0", 2), f = fragment("mov oc0, fc0\nmov oc1, fc1", 2);
    ASSERT_TRUE(both->upload(v.data(), v.size(), f.data(), f.size(), nullptr));
    ProgramResource* sampled = program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0");
    geometry({-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);

    for (int32_t output = 0; output < 2; ++output)
        ASSERT_TRUE(device_->setRenderToTexture(outputs[output], false, 0, 0, output));
    device_->setProgram(both);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    const float colours[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    device_->setProgramConstantsFromFloats(1, 0, colours, 2, nullptr);
    ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0));

    ASSERT_TRUE(device_->setRenderToTexture(nullptr, false, 0, 0, 1));
    ASSERT_TRUE(device_->setRenderToTexture(nullptr, false, 0, 0, 0));
    device_->setProgram(sampled);
    device_->setVertexBufferAt(1, vertices_, 2, 32, nullptr);
    for (const auto& [output, expected] : {std::pair {0, kRed}, std::pair {1, kGreen}}) {
        device_->setTextureAt(0, outputs[output], nullptr);
        ASSERT_TRUE(device_->clear(0, 7, 0, 0, 0, 1, 1));
        ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0));
        EXPECT_EQ(at(readBack(), 32, 32), expected) << "output " << output;
    }
}

// Every format this device stores takes a BGRA source: converted, swizzled or compressed, a solid
// blue texture samples blue (a channel or nibble in the wrong place would not).
TEST_P(Context3DDeviceGLTest, EveryStoredFormatSamplesItsUploadedColour)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    // Compressed textures are read through a sampler of their format.
    ProgramResource* plain = program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0");
    ProgramResource* blocks = program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0 <format=1>");
    geometry({-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, vertices_, 2, 32, nullptr);
    std::vector<uint32_t> texels(16, kBlue);
    const struct {
        int32_t format;
        bool rectangle;
        const char* what;
    } cases[] = {
        {1, false, "bgra"}, {9, false, "bgrPacked565"}, {10, false, "bgraPacked4444"}, {2, false, "rgbaHalfFloat"},
        {11, false, "bgraSRGB"}, {6, false, "compressed"}, {1, true, "a bgra rectangle"},
    };
    for (const auto& c : cases) {
        TextureResource* texture = nullptr;
        bool uploaded = false;
        if (c.rectangle) {
            texture = own(device_->createRectangleTexture(4, 4, c.format, false));
            uploaded = texture->upload(reinterpret_cast<const uint8_t*>(texels.data()), 16, 1, 4, 4, false);
        } else {
            auto* texture2D = static_cast<Texture2DGL*>(own(device_->createTexture(4, 4, c.format, false, 0)));
            texture = texture2D;
            uploaded = true;
            for (int32_t level = 0; level < 3; ++level)
                uploaded = uploaded && texture2D->uploadBgra(level, texels.data());
        }
        ASSERT_TRUE(uploaded) << c.what;
        device_->setProgram(c.format == 6 ? blocks : plain);
        device_->setTextureAt(0, texture, nullptr);
        ASSERT_TRUE(device_->clear(0, 7, 1, 1, 1, 1, 1)) << c.what;
        ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0)) << c.what;
        EXPECT_EQ(at(readBack(), 32, 32), kBlue) << c.what;
    }
}

// A texture rendered into is sampled with mipmaps: they are built from the new level 0 first.
TEST_P(Context3DDeviceGLTest, MipmapsOfATextureRenderedIntoAreRebuiltBeforeSampling)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    auto* target = static_cast<Texture2DGL*>(own(device_->createTexture(kSize, kSize, 1, true, 0)));
    ASSERT_TRUE(device_->setRenderToTexture(target, false, 0, 0, 0));
    ASSERT_TRUE(device_->clear(0, 7, 1, 0, 0, 1, 1));
    ASSERT_TRUE(device_->setRenderToTexture(nullptr, false, 0, 0, 0));
    // The whole texture on an 8 x 8 square: minified to level 3.
    device_->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0 <mip=2,filter=1>"));
    geometry({-1, 1, 0, 0, -0.75, 1, 1, 0, -1, 0.75, 0, 1, -0.75, 1, 1, 0, -0.75, 0.75, 1, 1, -1, 0.75, 0, 1}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, vertices_, 2, 32, nullptr);
    device_->setTextureAt(0, target, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0));
    EXPECT_FALSE(target->mipmapsStale);
    EXPECT_EQ(at(readBack(), 4, 4), kRed);
}

// A streaming texture samples from its streaming base while the finer levels are missing, and
// from all its levels once level 0 is there: red level 2, then green level 1, then blue level 0.
TEST_P(Context3DDeviceGLTest, AStreamingTextureSamplesFromItsStreamingBase)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    device_->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0 <mip=1>"));
    geometry({-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, vertices_, 2, 32, nullptr);
    auto* texture = static_cast<Texture2DGL*>(own(device_->createTexture(4, 4, 1, false, 3)));
    device_->setTextureAt(0, texture, nullptr);
    for (const auto& [level, colour] : {std::pair {2, kRed}, {1, kGreen}, {0, kBlue}}) {
        const std::vector<uint32_t> texels(16, colour);
        ASSERT_TRUE(texture->uploadBgra(level, texels.data())) << level;
        EXPECT_EQ(texture->streamingBase, level);
        EXPECT_EQ(texture->record.sampling == texture->record.name, level == 0) << level;
        ASSERT_TRUE(device_->clear(0, 7, 1, 1, 1, 1, 1));
        ASSERT_TRUE(device_->drawTriangles(indices_, 2, 0)) << level;
        EXPECT_EQ(at(readBack(), 32, 32), colour) << "level " << level;
    }
}

// A streaming cube samples the copies of its streaming base as well, each face from its own.
TEST_P(Context3DDeviceGLTest, AStreamingCubeSamplesFromItsStreamingBase)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    device_->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0 <cube, mip=1>"));
    // A full-screen triangle looking along +x.
    geometry({-1, -1, 1, 0, 0, 3, -1, 1, 0, 0, -1, 3, 1, 0, 0}, 5);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, vertices_, 2, 48, nullptr);
    auto* cube = static_cast<CubeTextureGL*>(own(device_->createCubeTexture(4, 1, false, 3)));
    device_->setTextureAt(0, cube, nullptr);
    for (const auto& [level, colour] : {std::pair {2, kRed}, {1, kGreen}, {0, kBlue}}) {
        for (int32_t side = 0; side < 6; ++side) {
            const std::vector<uint32_t> texels(16, side == 0 ? colour : kRed);
            const int32_t size = 4 >> level;
            cube->currentSide = side;
            cube->currentLevel = level;
            ASSERT_TRUE(cube->upload(reinterpret_cast<const uint8_t*>(texels.data()), size * 4, 1, size, size, false)) << level;
        }
        EXPECT_EQ(cube->streamingBase, level);
        EXPECT_EQ(cube->record.sampling == cube->record.name, level == 0) << level;
        ASSERT_TRUE(device_->clear(0, 7, 1, 1, 1, 1, 1));
        ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0)) << level;
        EXPECT_EQ(at(readBack(), 32, 32), colour) << "level " << level;
    }
}

TEST_P(Context3DDeviceGLTest, ProgramsThatFailToLinkLeaveNothingToDraw)
{
    ProgramResource* made = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0"), f = fragment("mov oc, v0");
    EXPECT_FALSE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr)) << "v0 is never written";
    EXPECT_FALSE(made->isReady());
    std::string info;
    device_->driverInfo(info);
    EXPECT_EQ(info, "OpenGL");
}

// A bitmap larger than the back buffer takes the part the back buffer covers, from its top.
TEST_P(Context3DDeviceGLTest, AReadBackIntoALargerBitmapCopiesTheBackBuffersPart)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    constexpr int32_t width = 100, height = 50;
    std::vector<uint32_t> pixels(size_t(width) * height, 0x12345678);
    ASSERT_TRUE(device_->drawToBitmap(pixels.data(), width, height, width * 4));
    EXPECT_EQ(pixels[0], kBlue);
    EXPECT_EQ(pixels[size_t(height - 1) * width + kSize - 1], kBlue);
    EXPECT_EQ(pixels[size_t(kSize)], 0x12345678u) << "right of the back buffer";
    EXPECT_EQ(pixels[size_t(height - 1) * width + width - 1], 0x12345678u);
}

// A failed upload leaves the program as it was: it still draws.
TEST_P(Context3DDeviceGLTest, AFailedUploadKeepsThePreviousProgram)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    ProgramResource* made = program("mov op, va0", "mov oc, fc0");
    const std::vector<uint8_t> v = vertex("mov op, va0"), f = fragment("mov oc, v0");
    EXPECT_FALSE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr)) << "v0 is never written";
    EXPECT_TRUE(made->isReady());
    device_->setProgram(made);
    geometry(kLowerLeft, 2);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    colour(1, 0, 0);
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    EXPECT_EQ(at(readBack(), 4, 59), kRed);
}

// A draw like the last one sends only its elements: every kind of change between the two must
// still reach the picture. Each case draws twice before the change, so the second draw is a
// repeat, then once after it; `before` sets up what the change undoes. Buffers that GL reads at
// the draw show an upload anyway: the shadow-copy and client-memory tests below catch those.
TEST_P(Context3DDeviceGLTest, ADrawLikeTheLastStillSeesEveryChangeBetweenThem)
{
    // A 2 x 2 texture, red on the left and green on the right, over a quad whose u runs 0..2:
    // left of the middle it samples red, right of it green when clamped and red when repeated.
    const uint32_t stripes[4] = {kRed, kGreen, kRed, kGreen};
    const uint32_t green[4] = {kGreen, kGreen, kGreen, kGreen};
    // Quad 0..3 samples the whole texture, quad 4..7 only its green column.
    const std::vector<double> quads = {-1, 1,  0, 0, 1, 1,  2, 0, -1, -1, 0, 1, 1, -1, 2, 1,
                                       -1, 1,  1.5, 0, 1, 1, 1.5, 0, -1, -1, 1.5, 1, 1, -1, 1.5, 1};
    const uint16_t first[6] = {0, 1, 2, 1, 3, 2}, second[6] = {4, 5, 6, 5, 7, 6};
    const float white[4] = {1, 1, 1, 1}, cyan[4] = {0, 1, 1, 1}, shift[4] = {1, 0, 0, 0};
    const char* const kVertex = "add vt0, va1, vc0\nmov v0, vt0\nmov op, va0";
    const std::vector<uint8_t> darkVertex = vertex(kVertex), darkFragment = fragment("tex ft0, v0, fs0\nmul oc, ft0, fc1");
    struct Scene
    {
        Texture2DGL* texture;
        ProgramResource* program;
        VertexBufferResource* vertices;
        IndexBufferResource* indices;
    };
    struct Case
    {
        const char* name;
        std::function<void(Scene&)> before;
        std::function<void(Scene&)> change;
        int x;
        uint32_t expected;
    };
    auto nothing = [](Scene&) {};
    const std::vector<Case> cases = {
        {"fragment constants", nothing, [&](Scene&) { device_->setProgramConstantsFromFloats(1, 0, cyan, 1, nullptr); }, 8, 0xFF000000},
        {"vertex constants", nothing, [&](Scene&) { device_->setProgramConstantsFromFloats(0, 0, shift, 1, nullptr); }, 8, kGreen},
        {"texture upload", nothing, [&](Scene& scene) { ASSERT_TRUE(scene.texture->uploadBgra(0, green)); }, 8, kGreen},
        {"texture", nothing,
         [&](Scene&) {
             auto* other = static_cast<Texture2DGL*>(own(device_->createTexture(2, 2, 1, false, 0)));
             ASSERT_TRUE(other->uploadBgra(0, green) && other->uploadBgra(1, green));
             device_->setTextureAt(0, other, nullptr);
         },
         8, kGreen},
        {"sampler state", nothing, [&](Scene&) { device_->setSamplerStateAt(0, 1, 0, 0, nullptr); }, 40, kRed},
        {"vertex upload", nothing, [&](Scene& scene) { ASSERT_TRUE(scene.vertices->uploadDoubles(quads.data() + 16, 0, 4)); }, 8, kGreen},
        {"vertex stream", nothing,
         [&](Scene&) {
             VertexBufferResource* other = own(device_->createVertexBuffer(4, 4, 0));
             ASSERT_TRUE(other->uploadDoubles(quads.data() + 16, 0, 4));
             other->missing.removeUploaded(0, 4);
             device_->setVertexBufferAt(1, other, 2, 32, nullptr);
         },
         8, kGreen},
        {"index upload", nothing, [&](Scene& scene) { ASSERT_TRUE(scene.indices->upload16(second, 0, 6)); }, 8, kGreen},
        {"program", nothing, [&](Scene&) { device_->setProgram(program(kVertex, "tex ft0, v0, fs0\nmul oc, ft0, fc1")); }, 8, 0},
        {"program upload", nothing,
         [&](Scene& scene) {
             ASSERT_TRUE(scene.program->upload(darkVertex.data(), darkVertex.size(), darkFragment.data(), darkFragment.size(), nullptr));
         },
         8, 0},
        {"blending", nothing, [&](Scene&) { device_->setBlendFactors(0, 0); }, 8, 0},
        {"colour mask", [&](Scene&) { device_->setColorMask(false, true, true, true); },
         [&](Scene&) { device_->setColorMask(true, true, true, true); }, 8, kRed},
        {"culling", [&](Scene&) { device_->setCulling(1); }, [&](Scene&) { device_->setCulling(0); }, 8, kRed},
        {"depth test", [&](Scene&) { device_->setDepthTest(false, 1); }, [&](Scene&) { device_->setDepthTest(false, 0); }, 8, kRed},
        {"stencil", [&](Scene&) { ASSERT_TRUE(device_->setStencilActions(3, 1, 0, 0, 0)); },
         [&](Scene&) { ASSERT_TRUE(device_->setStencilActions(3, 0, 0, 0, 0)); }, 8, kRed},
        {"scissor", [&](Scene&) { device_->setScissorRectangle(32, 0, 32, 64); },
         [&](Scene&) { device_->setScissorRectangle(0, 0, 0, 0); }, 8, kRed},
        {"render target",
         [&](Scene&) {
             ASSERT_TRUE(device_->setRenderToTexture(own(device_->createTexture(kSize, kSize, 1, true, 0)), false, 0, 0, 0));
             ASSERT_TRUE(device_->clear(0, 7, 0, 0, 0, 1, 1));
         },
         [&](Scene&) { ASSERT_TRUE(device_->setRenderToTexture(nullptr, false, 0, 0, 0)); }, 8, kRed},
        {"another user of the context", nothing,
         [&](Scene&) {
             gl().ClearColor(0, 1, 0, 1);
             gl().Clear(GL_COLOR_BUFFER_BIT);
             gl().UseProgram(0);
             device_->noteStateChanged();
         },
         8, kRed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, true, 1, 1));
        Scene scene {static_cast<Texture2DGL*>(own(device_->createTexture(2, 2, 1, false, 0))),
                     program(kVertex, "tex ft0, v0, fs0\nmul oc, ft0, fc0"),
                     own(device_->createVertexBuffer(8, 4, 0)), own(device_->createIndexBuffer(6, 0))};
        ASSERT_TRUE(scene.texture->uploadBgra(0, stripes) && scene.texture->uploadBgra(1, stripes));
        ASSERT_TRUE(scene.vertices->uploadDoubles(quads.data(), 0, 8) && scene.indices->upload16(first, 0, 6));
        scene.vertices->missing.removeUploaded(0, 8);
        scene.indices->missing.removeUploaded(0, 6);
        device_->setProgram(scene.program);
        device_->setVertexBufferAt(0, scene.vertices, 0, 32, nullptr);
        device_->setVertexBufferAt(1, scene.vertices, 2, 32, nullptr);
        device_->setTextureAt(0, scene.texture, nullptr);
        const float zero[4] = {};
        device_->setProgramConstantsFromFloats(0, 0, zero, 1, nullptr);
        device_->setProgramConstantsFromFloats(1, 0, white, 1, nullptr);
        device_->setBlendFactors(1, 0);
        device_->setColorMask(true, true, true, true);
        device_->setCulling(0);
        device_->setDepthTest(false, 0);
        device_->setStencilActions(3, 0, 0, 0, 0);
        device_->setScissorRectangle(0, 0, 0, 0);
        ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
        test.before(scene);
        ASSERT_TRUE(device_->drawTriangles(scene.indices, 2, 0));
        ASSERT_TRUE(device_->drawTriangles(scene.indices, 2, 0));
        test.change(scene);
        ASSERT_TRUE(device_->drawTriangles(scene.indices, 2, 0));
        EXPECT_EQ(at(readBack(), test.x, 32), test.expected);
        device_->setTextureAt(0, nullptr, nullptr);
    }

    // A reconfigured back buffer must be cleared again before the same draw goes.
    device_->setProgram(program("mov op, va0", "mov oc, fc0"));
    geometry(kLowerLeft, 2);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, nullptr, 0, 0, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    EXPECT_FALSE(device_->drawTriangles(indices_, 1, 0));
}

// The constant location table of translated programs: direct names, or the elements of the
// vertex array up to the last one the driver keeps.
TEST_P(Context3DDeviceGLTest, TranslatedProgramsTableTheirConstantLocations)
{
    auto* direct = static_cast<ProgramResourceGL*>(program("add op, va0, vc2", "mov ft0, fc0\nadd oc, ft0, fc3"));
    ASSERT_TRUE(direct->program());
    const GLProgram& plain = *direct->program();
    EXPECT_EQ(plain.constantLocation(GLProgram::kVertexArrayEntry), -1);
    EXPECT_EQ(plain.constantLocation(GLProgram::kLastVertexEntry), 2);
    EXPECT_GE(plain.constantLocation(GLProgram::kFirstVertexEntry + 2), 0);
    EXPECT_EQ(plain.constantLocation(GLProgram::kFirstVertexEntry + 1), -1);
    EXPECT_EQ(plain.constantLocation(GLProgram::kLastFragmentEntry), 3);
    EXPECT_GE(plain.constantLocation(GLProgram::kFirstFragmentEntry + 3), 0);
    EXPECT_EQ(plain.constantLocation(GLProgram::kYFlipEntry), gl().GetUniformLocation(plain.name(), "yflip"));
    EXPECT_GE(plain.constantLocation(GLProgram::kYFlipEntry), 0);

    auto* indirect = static_cast<ProgramResourceGL*>(program("mov vt0, vc[va0.x+0]\nadd op, va0, vt0", "mov oc, fc0"));
    ASSERT_TRUE(indirect->program());
    const GLProgram& array = *indirect->program();
    ASSERT_GE(array.constantLocation(GLProgram::kVertexArrayEntry), 0);
    // The driver's own count of the array's elements.
    GLint uniforms = 0;
    gl().GetProgramiv(array.name(), GL_ACTIVE_UNIFORMS, &uniforms);
    GLint elements = 0;
    for (GLint u = 0; u < uniforms; ++u) {
        char name[64];
        GLint size = 0;
        GLenum type = 0;
        gl().GetActiveUniform(array.name(), GLuint(u), sizeof name, nullptr, &size, &type, name);
        if (std::string(name).rfind("vcarrr", 0) == 0)
            elements = size;
    }
    EXPECT_EQ(array.constantLocation(GLProgram::kLastVertexEntry), elements - 1);
}

INSTANTIATE_TEST_SUITE_P(GLES, Context3DDeviceGLTest, ::testing::Values(2, 3), [](const auto& info) { return "ES" + std::to_string(info.param); });

} // namespace
} // namespace stage3d::gl

namespace stage3d::gl {
namespace {

// The GL calls a draw makes, logged through a wrapped table over Mesa.
std::vector<std::string>* callLog = nullptr;

void logged(const std::string& call)
{
    if (callLog)
        callLog->push_back(call);
}

class Context3DDeviceGLCallTest : public Context3DDeviceGLTest
{
protected:
    void SetUp() override
    {
        Context3DDeviceGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logTable_ = GetParam() == 2 ? table_ : platform::eagl::mesaGLFunctions();
        logTable_.Enable = [](GLenum cap) {
            logged("Enable " + std::to_string(cap));
            platform::eagl::mesaGLFunctions().Enable(cap);
        };
        logTable_.Disable = [](GLenum cap) {
            logged("Disable " + std::to_string(cap));
            platform::eagl::mesaGLFunctions().Disable(cap);
        };
        logTable_.CullFace = [](GLenum face) {
            logged("CullFace " + std::to_string(face));
            platform::eagl::mesaGLFunctions().CullFace(face);
        };
        logTable_.Uniform4fv = [](GLint location, GLsizei count, const GLfloat* values) {
            logged("Uniform4fv " + std::to_string(location) + " " + std::to_string(count));
            platform::eagl::mesaGLFunctions().Uniform4fv(location, count, values);
        };
        logTable_.UseProgram = [](GLuint program) {
            logged("UseProgram");
            platform::eagl::mesaGLFunctions().UseProgram(program);
        };
        logTable_.BindBuffer = [](GLenum target, GLuint buffer) {
            logged("BindBuffer " + std::to_string(target));
            platform::eagl::mesaGLFunctions().BindBuffer(target, buffer);
        };
        logTable_.BindFramebuffer = [](GLenum target, GLuint framebuffer) {
            logged("BindFramebuffer");
            platform::eagl::mesaGLFunctions().BindFramebuffer(target, framebuffer);
        };
        logTable_.Viewport = [](GLint x, GLint y, GLsizei width, GLsizei height) {
            logged("Viewport");
            platform::eagl::mesaGLFunctions().Viewport(x, y, width, height);
        };
        logTable_.BlendFunc = [](GLenum source, GLenum destination) {
            logged("BlendFunc");
            platform::eagl::mesaGLFunctions().BlendFunc(source, destination);
        };
        logTable_.ColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
            logged("ColorMask");
            platform::eagl::mesaGLFunctions().ColorMask(r, g, b, a);
        };
        logTable_.Scissor = [](GLint x, GLint y, GLsizei width, GLsizei height) {
            logged("Scissor");
            platform::eagl::mesaGLFunctions().Scissor(x, y, width, height);
        };
        logTable_.EnableVertexAttribArray = [](GLuint index) {
            logged("EnableVertexAttribArray " + std::to_string(index));
            platform::eagl::mesaGLFunctions().EnableVertexAttribArray(index);
        };
        logTable_.DisableVertexAttribArray = [](GLuint index) {
            logged("DisableVertexAttribArray " + std::to_string(index));
            platform::eagl::mesaGLFunctions().DisableVertexAttribArray(index);
        };
        logTable_.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
            logged("DrawElements");
            platform::eagl::mesaGLFunctions().DrawElements(mode, count, type, indices);
        };
        logTable_.VertexAttribPointer = [](GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* offset) {
            logged("VertexAttribPointer " + std::to_string(index) + " " + std::to_string(size) + " +" +
                   std::to_string(reinterpret_cast<uintptr_t>(offset)));
            platform::eagl::mesaGLFunctions().VertexAttribPointer(index, size, type, normalized, stride, offset);
        };
        platform::eagl::useGLFunctions(&logTable_);
        callLog = &calls_;
    }
    void TearDown() override
    {
        callLog = nullptr;
        Context3DDeviceGLTest::TearDown();
    }
    bool heard(const std::string& call) const { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); }

    platform::eagl::GLFunctions logTable_;
    std::vector<std::string> calls_;
};

TEST_P(Context3DDeviceGLCallTest, StateReachesGLAsTheTargetNeedsIt)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    // Registers 0 and 2 of a four-word stream feed the two locations the program's attributes get.
    device_->setProgram(program("add op, va0, va2", "mov oc, fc0"));
    geometry({-1, -1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0}, 4);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(2, vertices_, 2, 32, nullptr);
    device_->setCulling(1);
    device_->setScissorRectangle(0, 0, 0, 10);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    calls_.clear();
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    EXPECT_TRUE(heard("VertexAttribPointer 0 2 +0"));
    EXPECT_TRUE(heard("VertexAttribPointer 1 2 +8"));
    EXPECT_TRUE(heard("CullFace " + std::to_string(GL_BACK))) << "a front face is clockwise on the back buffer";
    EXPECT_TRUE(heard("Disable " + std::to_string(GL_BLEND))) << "one, zero is no blending";
    EXPECT_TRUE(heard("Disable " + std::to_string(GL_SCISSOR_TEST))) << "a scissor of width 0 is none";

    auto* target = own(device_->createTexture(kSize, kSize, 1, true, 0));
    ASSERT_TRUE(device_->setRenderToTexture(target, false, 0, 0, 0));
    device_->setBlendFactors(3, 4);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    calls_.clear();
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    EXPECT_TRUE(heard("CullFace " + std::to_string(GL_FRONT))) << "rendering into a texture flips the winding";
    EXPECT_TRUE(heard("Enable " + std::to_string(GL_BLEND)));
}

// The program reads its vertex constants as one array: an unchanged second draw sends nothing
// but the draw, and changed registers 3, 4 and 7 go in two calls.
TEST_P(Context3DDeviceGLCallTest, AnUnchangedDrawSendsNoStateAndChangedRegistersGoInRuns)
{
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    auto* made = static_cast<ProgramResourceGL*>(program("mov vt0, vc[va1.x+0]\nadd op, va0, vt0", "mov oc, fc0"));
    device_->setProgram(made);
    geometry({-1, -1, 0, 1, -1, 0, -1, 1, 0}, 3);
    device_->setVertexBufferAt(0, vertices_, 0, 32, nullptr);
    device_->setVertexBufferAt(1, vertices_, 2, 16, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    calls_.clear();
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    EXPECT_EQ(calls_, (std::vector<std::string> {"DrawElements"}));

    const float registers[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    device_->setProgramConstantsFromFloats(0, 3, registers[0], 2, nullptr);
    device_->setProgramConstantsFromFloats(0, 7, registers[2], 1, nullptr);
    calls_.clear();
    ASSERT_TRUE(device_->drawTriangles(indices_, 1, 0));
    const GLProgram& linked = *made->program();
    EXPECT_EQ(calls_, (std::vector<std::string> {"Uniform4fv " + std::to_string(linked.constantLocation(GLProgram::kFirstVertexEntry + 3)) + " 2",
                                                 "Uniform4fv " + std::to_string(linked.constantLocation(GLProgram::kFirstVertexEntry + 7)) + " 1",
                                                 "DrawElements"}));
}

INSTANTIATE_TEST_SUITE_P(GLES, Context3DDeviceGLCallTest, ::testing::Values(2, 3),
                         [](const auto& info) { return "ES" + std::to_string(info.param); });

} // namespace
} // namespace stage3d::gl

namespace stage3d::gl {
namespace {

// A device over Mesa whose table fakes the vendor and renderer strings and a GPU without packed
// depth-stencil storage, logging buffer and renderbuffer storage.
class FakedGPUTest : public ::testing::Test
{
protected:
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> recorded;
        return recorded;
    }
    static const char*& vendor()
    {
        static const char* text = "Mesa";
        return text;
    }
    static const char*& renderer()
    {
        static const char* text = "llvmpipe";
        return text;
    }
    static bool& packedRefused()
    {
        static bool refused = false;
        return refused;
    }
    static bool& errorPending()
    {
        static bool pending = false;
        return pending;
    }
    // The cube limit the GPU reports; 0 leaves Mesa's.
    static GLint& maxCube()
    {
        static GLint limit = 0;
        return limit;
    }
    void start(const char* fakedVendor, const char* fakedRenderer, bool refusePacked)
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << platform::eagl::Context::lastError();
        vendor() = fakedVendor;
        renderer() = fakedRenderer;
        packedRefused() = refusePacked;
        errorPending() = false;
        calls().clear();
        context_ = platform::eagl::Context::create(platform::eagl::kOpenGLES2);
        ASSERT_TRUE(context_);
        table_ = platform::eagl::mesaGLFunctions();
        table_.GetString = [](GLenum name) {
            return name == GL_VENDOR     ? reinterpret_cast<const GLubyte*>(vendor())
                   : name == GL_RENDERER ? reinterpret_cast<const GLubyte*>(renderer())
                                         : platform::eagl::mesaGLFunctions().GetString(name);
        };
        table_.BufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            if (data)
                calls().push_back("BufferData " + std::to_string(target) + " " + std::to_string(size));
            platform::eagl::mesaGLFunctions().BufferData(target, size, data, usage);
        };
        table_.BufferSubData = [](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
            calls().push_back("BufferSubData " + std::to_string(target) + " " + std::to_string(offset) + " " + std::to_string(size));
            platform::eagl::mesaGLFunctions().BufferSubData(target, offset, size, data);
        };
        table_.RenderbufferStorage = [](GLenum target, GLenum format, GLsizei width, GLsizei height) {
            calls().push_back("RenderbufferStorage " + std::to_string(format));
            if (format == GL_DEPTH24_STENCIL8 && packedRefused()) {
                errorPending() = true;
                return;
            }
            platform::eagl::mesaGLFunctions().RenderbufferStorage(target, format, width, height);
        };
        table_.GetIntegerv = [](GLenum name, GLint* value) {
            platform::eagl::mesaGLFunctions().GetIntegerv(name, value);
            if (name == GL_MAX_CUBE_MAP_TEXTURE_SIZE && maxCube() > 0)
                *value = maxCube();
        };
        table_.CopyTexSubImage2D = [](GLenum target, GLint level, GLint x, GLint y, GLint left, GLint top, GLsizei width, GLsizei height) {
            calls().push_back("CopyTexSubImage2D " + std::to_string(target) + " " + std::to_string(width) + "x" + std::to_string(height));
            platform::eagl::mesaGLFunctions().CopyTexSubImage2D(target, level, x, y, left, top, width, height);
        };
        // Clears that leave colour alone.
        table_.Clear = [](GLbitfield bits) {
            if (!(bits & GL_COLOR_BUFFER_BIT))
                calls().push_back("Clear " + std::to_string(bits));
            platform::eagl::mesaGLFunctions().Clear(bits);
        };
        table_.PixelStorei = [](GLenum name, GLint value) {
            calls().push_back("PixelStorei " + std::to_string(name) + " " + std::to_string(value));
            platform::eagl::mesaGLFunctions().PixelStorei(name, value);
        };
        // Uploads with data, with the RGBA bytes of their first texel.
        table_.TexImage2D = [](GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border, GLenum format,
                               GLenum type, const void* data) {
            std::string call = "TexImage2D " + std::to_string(target) + " " + std::to_string(level) + " " + std::to_string(width);
            if (data && type == GL_UNSIGNED_BYTE) {
                char texel[10];
                const auto* bytes = static_cast<const uint8_t*>(data);
                std::snprintf(texel, sizeof texel, " %02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
                call += texel;
            }
            if (data)
                calls().push_back(call);
            platform::eagl::mesaGLFunctions().TexImage2D(target, level, internal, width, height, border, format, type, data);
        };
        table_.CompressedTexImage2D = [](GLenum target, GLint level, GLenum internal, GLsizei width, GLsizei height, GLint border,
                                         GLsizei size, const void* data) {
            calls().push_back("CompressedTexImage2D " + std::to_string(target) + " " + std::to_string(level) + " " + std::to_string(width));
            platform::eagl::mesaGLFunctions().CompressedTexImage2D(target, level, internal, width, height, border, size, data);
        };
        table_.GetError = [] {
            if (errorPending()) {
                errorPending() = false;
                return GLenum(GL_INVALID_ENUM);
            }
            return platform::eagl::mesaGLFunctions().GetError();
        };
        platform::eagl::useGLFunctions(&table_);
        platform_ = std::make_unique<ContextPlatform>(context_.get());
        device_ = std::make_unique<Context3DDeviceGL>(*platform_, 1);
        ASSERT_TRUE(device_->initialize());
    }
    void TearDown() override
    {
        for (Context3DResource* resource : owned_)
            resource->release();
        device_.reset();
        platform::eagl::useGLFunctions(nullptr);
        platform::eagl::Context::setCurrent(nullptr);
        maxCube() = 0;
    }
    template <class T> T* own(T* resource)
    {
        owned_.push_back(resource);
        return resource;
    }
    bool heard(const std::string& call) const { return std::find(calls().begin(), calls().end(), call) != calls().end(); }

    platform::eagl::GLFunctions table_;
    std::unique_ptr<platform::eagl::Context> context_;
    std::unique_ptr<ContextPlatform> platform_;
    std::unique_ptr<Context3DDeviceGL> device_;
    std::vector<Context3DResource*> owned_;
};

// On PowerVR small buffers keep a CPU copy: an upload of indices 10..19 reaches GL at the next
// draw as bytes 0..39, one of all 100 as the whole buffer.
TEST_F(FakedGPUTest, APowerVRDrawSendsTheShadowCopyUpToItsLastChangedByte)
{
    start("Imagination Technologies", "PowerVR SGX 543", false);
    ASSERT_TRUE(device_->capabilities().shadowCopyQuirk);
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    ProgramResource* made = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0"), f = fragment("mov oc, fc0");
    ASSERT_TRUE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr));
    device_->setProgram(made);
    auto* vertices = own(device_->createVertexBuffer(3, 2, 0));
    const double corners[6] = {-1, -1, 1, -1, -1, 1};
    ASSERT_TRUE(vertices->uploadDoubles(corners, 0, 3));
    vertices->missing.removeUploaded(0, 3);
    auto* indices = static_cast<IndexBufferGL*>(own(device_->createIndexBuffer(100, 0)));
    std::vector<uint16_t> values(100);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(i % 3);
    calls().clear();
    ASSERT_TRUE(indices->upload16(values.data() + 10, 10, 10));
    indices->missing.removeUploaded(0, 100);
    EXPECT_TRUE(calls().empty()) << "the upload stays in the shadow copy";
    device_->setVertexBufferAt(0, vertices, 0, 32, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    const std::string elements = std::to_string(GL_ELEMENT_ARRAY_BUFFER);
    const std::string array = std::to_string(GL_ARRAY_BUFFER);
    EXPECT_EQ(calls(), (std::vector<std::string> {"BufferData " + array + " 24", "BufferSubData " + elements + " 0 40"}));

    calls().clear();
    ASSERT_TRUE(indices->upload16(values.data(), 0, 100));
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    EXPECT_EQ(calls(), (std::vector<std::string> {"BufferData " + elements + " 200"}));
    calls().clear();
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    EXPECT_TRUE(calls().empty()) << "nothing pending";
}

// Adreno GPUs keep vertices and indices in client memory: no GL buffer takes data, and draws with
// two programs in turn, whose attributes are specified again at each change, come out right.
TEST_F(FakedGPUTest, AnAdrenoDrawsFromClientMemory)
{
    start("Qualcomm", "Adreno (TM) 330", false);
    ASSERT_TRUE(device_->capabilities().adrenoQuirk);
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    ProgramResource* flat = own(device_->createProgram());
    ProgramResource* shifted = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0"), f = fragment("mov oc, fc0");
    const std::vector<uint8_t> w = vertex("add op, va0, vc0"), g = fragment("mov oc, fc1");
    ASSERT_TRUE(flat->upload(v.data(), v.size(), f.data(), f.size(), nullptr));
    ASSERT_TRUE(shifted->upload(w.data(), w.size(), g.data(), g.size(), nullptr));
    auto* vertices = static_cast<VertexBufferGL*>(own(device_->createVertexBuffer(3, 2, 0)));
    auto* indices = static_cast<IndexBufferGL*>(own(device_->createIndexBuffer(6, 0)));
    ASSERT_TRUE(vertices->isReady());
    ASSERT_TRUE(indices->isReady());
    EXPECT_EQ(vertices->glName(), 0u);
    EXPECT_EQ(indices->glName(), 0u);
    const double corners[6] = {-1, -1, 0, -1, -1, 0};
    ASSERT_TRUE(vertices->uploadDoubles(corners, 0, 3));
    vertices->missing.removeUploaded(0, 3);
    // The second triangle's indices are read from their offset in memory.
    const uint16_t order[6] = {2, 2, 2, 0, 1, 2};
    ASSERT_TRUE(indices->upload16(order, 0, 6));
    indices->missing.removeUploaded(0, 6);
    device_->setVertexBufferAt(0, vertices, 0, 32, nullptr);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, offset[4] = {1, 1, 0, 0};
    device_->setProgramConstantsFromFloats(1, 0, red, 1, nullptr);
    device_->setProgramConstantsFromFloats(1, 1, green, 1, nullptr);
    device_->setProgramConstantsFromFloats(0, 0, offset, 1, nullptr);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    calls().clear();
    for (int round = 0; round < 2; ++round) {
        device_->setProgram(flat);
        ASSERT_TRUE(device_->drawTriangles(indices, 1, 3));
        device_->setProgram(shifted);
        ASSERT_TRUE(device_->drawTriangles(indices, 1, 3));
    }
    std::vector<uint32_t> pixels(size_t(kSize) * kSize);
    ASSERT_TRUE(device_->drawToBitmap(pixels.data(), kSize, kSize, kSize * 4));
    EXPECT_EQ(pixels[size_t(59) * kSize + 4], kRed) << "the lower-left triangle";
    EXPECT_EQ(pixels[size_t(27) * kSize + 36], kGreen) << "the one moved to the upper right";
    EXPECT_EQ(pixels[size_t(4) * kSize + 59], kBlue);
    for (const std::string& call : calls())
        EXPECT_NE(call.rfind("Buffer", 0), 0u) << call;
}

// Without packed depth-stencil storage the target gets separate depth and stencil buffers, and
// depth still hides a farther triangle.
TEST_F(FakedGPUTest, WithoutPackedDepthStencilTheTargetTakesSeparateBuffers)
{
    start("Mesa", "llvmpipe", true);
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, true, 1, 1));
    ProgramResource* made = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0"), f = fragment("mov oc, fc0");
    ASSERT_TRUE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr));
    device_->setProgram(made);
    auto* vertices = own(device_->createVertexBuffer(6, 3, 0));
    // A near red triangle, then a far green one over the same corners.
    const double corners[18] = {-1, -1, 0.2, 1, -1, 0.2, -1, 1, 0.2, -1, -1, 0.8, 1, -1, 0.8, -1, 1, 0.8};
    ASSERT_TRUE(vertices->uploadDoubles(corners, 0, 6));
    vertices->missing.removeUploaded(0, 6);
    auto* indices = own(device_->createIndexBuffer(6, 0));
    const uint16_t order[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(indices->upload16(order, 0, 6));
    indices->missing.removeUploaded(0, 6);
    device_->setVertexBufferAt(0, vertices, 0, 48, nullptr);
    device_->setDepthTest(true, 2);
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    device_->setProgramConstantsFromFloats(1, 0, red, 1, nullptr);
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    device_->setProgramConstantsFromFloats(1, 0, green, 1, nullptr);
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 3));
    std::vector<uint32_t> pixels(size_t(kSize) * kSize);
    ASSERT_TRUE(device_->drawToBitmap(pixels.data(), kSize, kSize, kSize * 4));
    EXPECT_EQ(pixels[size_t(59) * kSize + 4], kRed);
    // The back buffer is made at its first use.
    EXPECT_TRUE(heard("RenderbufferStorage " + std::to_string(GL_DEPTH24_STENCIL8)));
    EXPECT_TRUE(heard("RenderbufferStorage " + std::to_string(GL_DEPTH_COMPONENT24)) ||
                heard("RenderbufferStorage " + std::to_string(GL_DEPTH_COMPONENT16)));
    EXPECT_TRUE(heard("RenderbufferStorage " + std::to_string(GL_STENCIL_INDEX8)));
}

// Packed 16-bit formats upload with rows aligned to two bytes, 32-bit ones to four.
TEST_F(FakedGPUTest, PackedFormatsUploadWithTwoByteRowAlignment)
{
    start("Mesa", "llvmpipe", false);
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kRed};
    for (const auto& [format, alignment] : {std::pair {9, 2}, {10, 2}, {1, 4}}) {
        auto* texture = static_cast<Texture2DGL*>(own(device_->createTexture(2, 2, format, false, 0)));
        calls().clear();
        ASSERT_TRUE(texture->uploadBgra(0, texels)) << format;
        EXPECT_TRUE(heard("PixelStorei " + std::to_string(GL_UNPACK_ALIGNMENT) + " " + std::to_string(alignment))) << format;
    }
}

// A 1024 cube on a GPU whose cube limit is 512 is made at 512: logical level 0 is reduced by
// 2 x 2 averaging to GPU level 0; compressed, logical level 0 is dropped and level 1 lands at 0.
TEST_F(FakedGPUTest, ACubeOverTheGPUsLimitIsHalvedAndItsLevelsMovedDown)
{
    maxCube() = 512;
    start("Mesa", "llvmpipe", false);
    ASSERT_EQ(device_->capabilities().maxCubeSize, 512u);
    constexpr uint32_t kEdge = 1024;
    // Blue rows over red rows: every 2 x 2 block averages to half of each, truncated.
    std::vector<uint32_t> pixels(size_t(kEdge) * kEdge);
    for (uint32_t y = 0; y < kEdge; ++y)
        std::fill_n(&pixels[size_t(y) * kEdge], kEdge, y % 2 ? kRed : kBlue);
    auto* cube = static_cast<CubeTextureGL*>(own(device_->createCubeTexture(kEdge, 1, false, 0)));
    cube->currentSide = 1;
    cube->currentLevel = 0;
    ASSERT_TRUE(cube->upload(reinterpret_cast<const uint8_t*>(pixels.data()), kEdge * 4, 1, kEdge, kEdge, false));
    EXPECT_EQ(cube->cubeShift, 1);
    const std::string negativeX = std::to_string(GL_TEXTURE_CUBE_MAP_NEGATIVE_X);
    EXPECT_TRUE(heard("TexImage2D " + negativeX + " 0 512 7f007fff")) << "RGBA bytes of the averaged texel";

    if ((device_->capabilities().compressedFormats & 0x01) == 0)
        GTEST_SKIP() << "no DXT1 on this GPU";
    auto* compressed = static_cast<CubeTextureGL*>(own(device_->createCubeTexture(kEdge, 6, false, 0)));
    ASSERT_TRUE(compressed->allocate());
    EXPECT_EQ(compressed->cubeShift, 1);
    std::vector<uint8_t> blocks(size_t(kEdge / 4) * (kEdge / 4) * 8, 0x55);
    calls().clear();
    compressed->currentSide = 0;
    compressed->currentLevel = 0;
    ASSERT_TRUE(compressed->upload(blocks.data(), int32_t(blocks.size()), 6, kEdge, kEdge, false));
    for (const std::string& call : calls())
        EXPECT_NE(call.rfind("CompressedTexImage2D", 0), 0u) << "logical level 0 is dropped: " << call;
    compressed->currentLevel = 1;
    ASSERT_TRUE(compressed->upload(blocks.data(), int32_t(blocks.size() / 4), 6, kEdge / 2, kEdge / 2, false));
    EXPECT_TRUE(heard("CompressedTexImage2D " + std::to_string(GL_TEXTURE_CUBE_MAP_POSITIVE_X) + " 0 512"));
}

// A fresh target with packed depth and stencil clears them once, at its first bind; a texture
// script cleared needs no such clear, nor does the back buffer, which script must clear.
TEST_F(FakedGPUTest, AFreshTargetClearsItsDepthAndStencilOnceAtItsFirstBind)
{
    start("Mesa", "llvmpipe", false);
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, true, 1, 1));
    ProgramResource* made = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0"), f = fragment("mov oc, fc0");
    ASSERT_TRUE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr));
    device_->setProgram(made);
    auto* vertices = own(device_->createVertexBuffer(3, 2, 0));
    const double corners[6] = {-1, -1, 1, -1, -1, 1};
    ASSERT_TRUE(vertices->uploadDoubles(corners, 0, 3));
    vertices->missing.removeUploaded(0, 3);
    auto* indices = own(device_->createIndexBuffer(3, 0));
    const uint16_t order[3] = {0, 1, 2};
    ASSERT_TRUE(indices->upload16(order, 0, 3));
    indices->missing.removeUploaded(0, 3);
    device_->setVertexBufferAt(0, vertices, 0, 32, nullptr);
    const std::string depthAndStencil = "Clear " + std::to_string(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const auto clears = [&] { return std::count(calls().begin(), calls().end(), depthAndStencil); };

    calls().clear();
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    EXPECT_EQ(clears(), 0) << "the back buffer";

    // An uploaded texture may be drawn into without a clear.
    auto* uploaded = static_cast<Texture2DGL*>(own(device_->createTexture(kSize, kSize, 1, true, 0)));
    const std::vector<uint32_t> texels(size_t(kSize) * kSize, kGreen);
    ASSERT_TRUE(uploaded->uploadBgra(0, texels.data()));
    ASSERT_TRUE(device_->setRenderToTexture(uploaded, true, 0, 0, 0));
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    EXPECT_EQ(clears(), 1) << "drawn into uncleared, twice";

    ASSERT_TRUE(device_->setRenderToTexture(own(device_->createTexture(kSize / 2, kSize / 2, 1, true, 0)), true, 0, 0, 0));
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
    EXPECT_EQ(clears(), 1) << "a texture cleared first";
}

// On the PowerVR SGX 540 a cube face drawn into gets an empty copy when it leaves the target.
TEST_F(FakedGPUTest, AnSgx540CopiesNothingIntoACubeFaceBeforeItIsDetached)
{
    start("Imagination Technologies", "PowerVR SGX 540", false);
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    auto* cube = own(device_->createCubeTexture(16, 1, true, 0));
    ASSERT_TRUE(device_->setRenderToTexture(cube, false, 3, 0, 0));
    ASSERT_TRUE(device_->clear(0, 7, 1, 0, 0, 1, 1));
    const std::string copy = "CopyTexSubImage2D " + std::to_string(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y) + " 0x0";
    EXPECT_FALSE(heard(copy)) << "still drawn into";
    ASSERT_TRUE(device_->setRenderToTexture(nullptr, false, 0, 0, 0));
    ASSERT_TRUE(device_->clear(0, 7, 0, 0, 1, 1, 1));
    EXPECT_TRUE(heard(copy));
}

// A cube shrunk to fit samples its faces: each face's colour along its axis.
TEST_F(FakedGPUTest, AShrunkCubeSamplesItsFaces)
{
    maxCube() = 2;
    start("Mesa", "llvmpipe", false);
    ASSERT_TRUE(device_->configureBackBuffer(kSize, kSize, 0, false, 1, 1));
    auto* cube = static_cast<CubeTextureGL*>(own(device_->createCubeTexture(4, 1, false, 0)));
    const uint32_t colours[6] = {kRed, kGreen, kBlue, kRed, kGreen, kBlue};
    for (int32_t side = 0; side < 6; ++side)
        for (int32_t level = 0; level < 3; ++level) {
            const std::vector<uint32_t> face(16, colours[side]);
            const int32_t size = 4 >> level;
            cube->currentSide = side;
            cube->currentLevel = level;
            ASSERT_TRUE(cube->upload(reinterpret_cast<const uint8_t*>(face.data()), size * 4, 1, size, size, false));
        }
    EXPECT_EQ(cube->cubeShift, 1);
    ProgramResource* made = own(device_->createProgram());
    const std::vector<uint8_t> v = vertex("mov op, va0\nmov v0, va1"), f = fragment("tex oc, v0, fs0 <cube>");
    ASSERT_TRUE(made->upload(v.data(), v.size(), f.data(), f.size(), nullptr));
    device_->setProgram(made);
    // A full-screen triangle whose direction is one axis at every corner.
    auto* vertices = own(device_->createVertexBuffer(3, 5, 0));
    auto* indices = own(device_->createIndexBuffer(3, 0));
    const uint16_t order[3] = {0, 1, 2};
    ASSERT_TRUE(indices->upload16(order, 0, 3));
    indices->missing.removeUploaded(0, 3);
    device_->setTextureAt(0, cube, nullptr);
    for (const auto& [x, y, z, colour] : {std::tuple {1.0, 0.0, 0.0, kRed}, {0.0, -1.0, 0.0, kRed}, {0.0, 0.0, 1.0, kGreen}}) {
        const double corners[15] = {-1, -1, x, y, z, 3, -1, x, y, z, -1, 3, x, y, z};
        ASSERT_TRUE(vertices->uploadDoubles(corners, 0, 3));
        vertices->missing.removeUploaded(0, 3);
        device_->setVertexBufferAt(0, vertices, 0, 32, nullptr);
        device_->setVertexBufferAt(1, vertices, 2, 48, nullptr);
        ASSERT_TRUE(device_->clear(0, 7, 1, 1, 1, 1, 1));
        ASSERT_TRUE(device_->drawTriangles(indices, 1, 0));
        std::vector<uint32_t> pixels(size_t(kSize) * kSize);
        ASSERT_TRUE(device_->drawToBitmap(pixels.data(), kSize, kSize, kSize * 4));
        EXPECT_EQ(pixels[size_t(32) * kSize + 32], colour) << x << " " << y << " " << z;
    }
}

} // namespace
} // namespace stage3d::gl
