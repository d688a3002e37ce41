// The GL device's capability probe over real Mesa, with the strings and limits a test puts in front
// of it through a wrapped GL table.
#include "platform/host/eagl/GLFunctions.h"
#include "stage3d/gl/GLDeviceProbe.h"
#include "tests/platform/host/eagl/EaglAvailable.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace stage3d::gl {
namespace {

using platform::eagl::GLFunctions;

// What the wrapped table answers instead of Mesa; anything unset is Mesa's own answer.
struct FakeGL
{
    std::optional<std::string> vendor, renderer, version, extensions;
    std::map<GLenum, std::vector<GLint>> integers;
    std::set<GLenum> asked;
};
FakeGL* fake = nullptr;

const GLubyte* fakeGetString(GLenum name)
{
    const std::optional<std::string>* given = name == GL_VENDOR       ? &fake->vendor
                                              : name == GL_RENDERER   ? &fake->renderer
                                              : name == GL_VERSION    ? &fake->version
                                              : name == GL_EXTENSIONS ? &fake->extensions
                                                                      : nullptr;
    if (given && *given)
        return reinterpret_cast<const GLubyte*>((*given)->c_str());
    return platform::eagl::mesaGLFunctions().GetString(name);
}

void fakeGetIntegerv(GLenum name, GLint* values)
{
    fake->asked.insert(name);
    const auto found = fake->integers.find(name);
    if (found == fake->integers.end())
        return platform::eagl::mesaGLFunctions().GetIntegerv(name, values);
    std::copy(found->second.begin(), found->second.end(), values);
}

class GLDeviceProbeTest : public platform::testing::CurrentGLContextTest
{
protected:
    void SetUp() override
    {
        CurrentGLContextTest::SetUp();
        if (IsSkipped())
            return;
        table_ = platform::eagl::mesaGLFunctions();
        table_.GetString = fakeGetString;
        table_.GetIntegerv = fakeGetIntegerv;
        fake = &gl_;
        platform::eagl::useGLFunctions(&table_);
    }
    void TearDown() override
    {
        platform::eagl::useGLFunctions(nullptr);
        fake = nullptr;
        CurrentGLContextTest::TearDown();
    }

    // An ES 2 GPU with room for every profile it can serve.
    void es2()
    {
        gl_ = FakeGL {};
        gl_.version = "OpenGL ES 2.0 Mesa";
        gl_.extensions = "GL_OES_texture_half_float GL_OES_texture_half_float_linear GL_OES_standard_derivatives";
        gl_.integers = {{GL_MAX_TEXTURE_SIZE, {4096}},
                        {GL_MAX_RENDERBUFFER_SIZE, {4096}},
                        {GL_MAX_VIEWPORT_DIMS, {4096, 4096}},
                        {GL_MAX_VERTEX_UNIFORM_VECTORS, {256}},
                        {GL_MAX_FRAGMENT_UNIFORM_VECTORS, {224}}};
    }

    FakeGL gl_;
    GLFunctions table_;
};

TEST_F(GLDeviceProbeTest, ProfilesFollowTheLimitsAndFeatures)
{
    const struct {
        const char* what;
        int32_t requested;
        GLint maxTexture;
        const char* extensions; // null keeps the ES 2 set
        int32_t profile;        // -2: the probe fails
    } cases[] = {
        {"2048 automatic", -1, 2048, nullptr, 1},
        {"4096 with every ES 2 feature", -1, 4096, nullptr, 3},
        {"4096 without derivatives", -1, 4096, "GL_OES_texture_half_float GL_OES_texture_half_float_linear", 2},
        {"below 2048", -1, 1024, nullptr, -2},
        {"standard on ES 2", 4, 4096, nullptr, -2},
        {"standardConstrained without half floats", 3, 4096, "GL_OES_standard_derivatives", -2},
        {"baselineExtended at 2048", 2, 2048, nullptr, -2},
        {"baseline at 2048", 1, 2048, nullptr, 1},
    };
    for (const auto& c : cases) {
        es2();
        gl_.integers[GL_MAX_TEXTURE_SIZE] = {c.maxTexture};
        if (c.extensions)
            gl_.extensions = c.extensions;
        GLDeviceCapabilities found;
        const bool usable = probeGLDevice(c.requested, found);
        EXPECT_EQ(usable ? found.profile : -2, c.profile) << c.what;
    }
}

TEST_F(GLDeviceProbeTest, RenderSizeIsTheSmallestLimit)
{
    es2();
    gl_.integers[GL_MAX_VIEWPORT_DIMS] = {4096, 2048};
    gl_.integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = {4096};
    GLDeviceCapabilities found;
    ASSERT_TRUE(probeGLDevice(-1, found));
    EXPECT_EQ(found.maxRenderSize, 2048u);
    EXPECT_EQ(found.maxCubeSize, 1024u);
    gl_.integers[GL_MAX_VIEWPORT_DIMS] = {4096, 1024};
    EXPECT_FALSE(probeGLDevice(-1, found));
}

TEST_F(GLDeviceProbeTest, CompressedFormatsAndFormatRows)
{
    const struct {
        const char* version;
        const char* extensions;
        uint32_t mask;
    } cases[] = {
        {"OpenGL ES 2.0", "GL_IMG_texture_compression_pvrtc GL_EXT_texture_compression_s3tc", 0x15},
        {"OpenGL ES 2.0", "GL_IMG_texture_compression_pvrtc", 0x44},
        {"OpenGL ES 2.0", "GL_EXT_texture_compression_dxt1 GL_EXT_texture_compression_dxt5", 0x11},
        {"OpenGL ES 2.0", "GL_IMG_texture_compression_pvrtc_more GL_EXT_texture_compression_s3tc_srgb", 0x00},
        {"OpenGL ES 3.2 Mesa", "", 0x88},
    };
    for (const auto& c : cases) {
        es2();
        gl_.version = c.version;
        gl_.extensions = c.extensions;
        GLDeviceCapabilities found;
        ASSERT_TRUE(probeGLDevice(1, found)) << c.extensions;
        EXPECT_EQ(found.compressedFormats, c.mask) << c.extensions;
    }
    GLDeviceCapabilities found;
    ASSERT_TRUE(probeGLDevice(1, found));
    EXPECT_EQ(found.formats[1].format, GLenum(GL_RGBA)) << "BGRA is swizzled on upload";
    EXPECT_EQ(found.formats[2].internalFormat, GLenum(GL_RGBA16F)) << "ES 3";
    EXPECT_EQ(found.formats[6].internalFormat, 0u) << "compressed formats come from the mask";
}

TEST_F(GLDeviceProbeTest, QuirksByVendorAndRenderer)
{
    const struct {
        const char* vendor;
        const char* renderer;
        bool adreno, shadowCopy, sgx540, cubeMip;
    } cases[] = {
        {"Qualcomm Inc.", "Adreno (TM) 320", true, false, false, false},
        {"Qualcomm", "Adreno (TM) 330", true, true, false, false},
        {"Imagination Technologies", "PowerVR SGX 540", false, true, true, false},
        {"Imagination Technologies", "PowerVR SGX 543MP", false, true, false, true},
        {"Mesa", "llvmpipe", false, false, false, false},
    };
    for (const auto& c : cases) {
        es2();
        gl_.vendor = c.vendor;
        gl_.renderer = c.renderer;
        GLDeviceCapabilities found;
        ASSERT_TRUE(probeGLDevice(1, found)) << c.renderer;
        EXPECT_EQ(found.adrenoQuirk, c.adreno) << c.vendor << " " << c.renderer;
        EXPECT_EQ(found.useBufferObjects, !c.adreno) << c.renderer;
        EXPECT_EQ(found.shadowCopyQuirk, c.shadowCopy) << c.vendor << " " << c.renderer;
        EXPECT_EQ(found.sgx540Quirk, c.sgx540) << c.renderer;
        EXPECT_EQ(found.cubeMipQuirk, c.cubeMip) << c.renderer;
    }

    // The two known PowerVR parts pass the uniform test without their limits being asked.
    es2();
    gl_.vendor = "Imagination Technologies";
    gl_.renderer = "PowerVR SGX 554";
    gl_.integers[GL_MAX_VERTEX_UNIFORM_VECTORS] = {128};
    GLDeviceCapabilities found;
    ASSERT_TRUE(probeGLDevice(-1, found));
    EXPECT_EQ(found.profile, 3);
    EXPECT_EQ(gl_.asked.count(GL_MAX_VERTEX_UNIFORM_VECTORS), 0u);
}

TEST_F(GLDeviceProbeTest, MesaItselfServesAnAutomaticDevice)
{
    GLDeviceCapabilities found;
    ASSERT_TRUE(probeGLDevice(-1, found));
    EXPECT_GE(found.esVersion, 3) << "Mesa gives ES 3.2 for an ES 2 request";
    EXPECT_GE(found.profile, 4);
    EXPECT_GE(found.maxRenderSize, 2048u);
    EXPECT_TRUE(found.useBufferObjects);
}

TEST(GLExtensionList, WholeWordsOnly)
{
    const char* list = "GL_OES_texture_half_float_linear GL_EXT_a GL_OES_texture_half_float";
    EXPECT_TRUE(hasExtension(list, "GL_OES_texture_half_float"));
    EXPECT_TRUE(hasExtension(list, "GL_EXT_a"));
    EXPECT_FALSE(hasExtension(list, "GL_EXT"));
    EXPECT_FALSE(hasExtension("GL_OES_texture_half_float_linear", "GL_OES_texture_half_float"));
    EXPECT_FALSE(hasExtension(nullptr, "GL_EXT_a"));
}

} // namespace
} // namespace stage3d::gl
