#include "render/gpu/GLCapabilities.h"
#include "tests/render/gpu/FakeGLInfo.h"

#include <gtest/gtest.h>

namespace render {
namespace {

using testing::FakeGLInfo;

TEST(GLCapabilitiesTest, VersionIsTheFirstDottedNumber)
{
    struct Case
    {
        const char* version;
        int32_t major, minor;
    };
    const Case cases[] = {{"OpenGL ES 2.0 Apple A5 GPU - 77.14", 2, 0}, {"OpenGL ES 3.0 Mesa", 3, 0}, {"OpenGL ES 2.10 x", 2, 10},
                          {"OpenGL ES-CM 1.1 Mesa 22.3.6", 1, 1},        {"v. 12.34", 12, 34},        {"no version", 0, 0},
                          {".5 and 7.", 0, 0},                           {nullptr, 0, 0}};
    for (const Case& c : cases) {
        int32_t major = -1, minor = -1;
        parseGLVersion(c.version, major, minor);
        EXPECT_EQ(major, c.major) << (c.version ? c.version : "null");
        EXPECT_EQ(minor, c.minor) << (c.version ? c.version : "null");
    }
}

TEST(GLCapabilitiesTest, ExtensionListMatchesNamesEndedByBlankOrEnd)
{
    EXPECT_TRUE(extensionListContains("GL_A GL_APPLE_texture_format_BGRA8888", "GL_APPLE_texture_format_BGRA8888"));
    EXPECT_TRUE(extensionListContains("GL_APPLE_texture_format_BGRA8888 GL_B", "GL_APPLE_texture_format_BGRA8888"));
    EXPECT_FALSE(extensionListContains("GL_APPLE_texture_format_BGRA8888x GL_B", "GL_APPLE_texture_format_BGRA8888"));
    // The occurrence need not start a word.
    EXPECT_TRUE(extensionListContains("GL_XGL_OES_foo", "GL_OES_foo"));
    EXPECT_FALSE(extensionListContains(nullptr, "GL_OES_foo"));
    EXPECT_FALSE(extensionListContains("", "GL_OES_foo"));
    EXPECT_FALSE(extensionListContains("GL_OES_foo", nullptr));

    EXPECT_EQ(extensionIndex("GL_NV_x GL_EXT_x", "x"), kEXT) << "vendor words are tried in order ARB, OES, EXT, NV, APPLE";
    EXPECT_EQ(extensionIndex("GL_APPLE_framebuffer_multisample", "framebuffer_multisample"), kAPPLE);
    EXPECT_EQ(extensionIndex("GL_OES_y", "x"), kAbsent);
}

TEST(GLCapabilitiesTest, AppleMultisampleOnES2)
{
    FakeGLInfo info("OpenGL ES 2.0 IMGSGX543", "GL_OES_packed_depth_stencil GL_APPLE_framebuffer_multisample GL_EXT_discard_framebuffer "
                                               "GL_APPLE_texture_format_BGRA8888");
    info.strings[GL_VENDOR] = "Imagination Technologies";
    info.integerValues[GL_MAX_SAMPLES] = 4;
    info.acceptedSamples = {2, 4};
    GLCapabilities caps;
    ASSERT_TRUE(probeCapabilities(info, caps));
    EXPECT_EQ(caps.majorVersion, 2);
    EXPECT_EQ(caps.vendor, 4);
    EXPECT_EQ(caps.framebufferObject, kCore) << "core in ES 2";
    EXPECT_EQ(caps.framebufferMultisample, kAPPLE);
    EXPECT_EQ(caps.framebufferBlit, kAbsent);
    EXPECT_EQ(caps.blitFramebuffer, nullptr);
    EXPECT_EQ(caps.discard, kEXT);
    EXPECT_EQ(caps.bgra, kAbsent);
    EXPECT_EQ(caps.bgra8888, kAPPLE);
    EXPECT_TRUE(caps.packedDepthStencil);
    EXPECT_EQ(caps.framebufferFetch, 0);
    EXPECT_EQ(info.lookedUp, (std::vector<std::string>{"glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE",
                                                       "glDiscardFramebufferEXT"}));
    EXPECT_EQ(info.samplesTried, (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(caps.multisampleModes.size(), 3u);
    EXPECT_TRUE(caps.multisampleModes[0].empty());
    EXPECT_EQ(caps.multisampleModes[1].colorSamples, 2);
    EXPECT_EQ(caps.multisampleModes[2].colorSamples, 4);

    adjustCapabilities(info, 7.1, caps);
    EXPECT_TRUE(caps.discardOnPresent);
    EXPECT_EQ(caps.bgra8888, kAbsent);
    EXPECT_EQ(caps.maxMultisampleLevel, 2);
    EXPECT_FALSE(caps.projectiveLookups);
    EXPECT_FALSE(caps.powerOfTwoTextures);
}

TEST(GLCapabilitiesTest, ES3UsesCoreNames)
{
    FakeGLInfo info("OpenGL ES 3.2 Mesa 22.3.6", "GL_EXT_discard_framebuffer GL_EXT_shader_framebuffer_fetch");
    info.integerValues[GL_MAX_SAMPLES] = 4;
    info.acceptedSamples = {2, 3, 4};
    GLCapabilities caps;
    ASSERT_TRUE(probeCapabilities(info, caps));
    EXPECT_EQ(caps.framebufferMultisample, kCore);
    EXPECT_EQ(caps.framebufferBlit, kCore);
    EXPECT_EQ(caps.discard, kCore);
    EXPECT_EQ(caps.framebufferFetch, 0) << "only the NV extension enables it";
    EXPECT_EQ(info.lookedUp, (std::vector<std::string>{"glRenderbufferStorageMultisample", "glBlitFramebuffer", "glInvalidateFramebuffer"}));
    ASSERT_EQ(caps.multisampleModes.size(), 4u);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(caps.multisampleModes[i].colorSamples, i + 1);
    adjustCapabilities(info, 7.1, caps);
    EXPECT_TRUE(caps.discardOnPresent);
}

TEST(GLCapabilitiesTest, ExtensionBranches)
{
    GLCapabilities nvFetch;
    FakeGLInfo nv("OpenGL ES 2.0", "GL_NV_shader_framebuffer_fetch GL_NV_discard_framebuffer");
    ASSERT_TRUE(probeCapabilities(nv, nvFetch));
    EXPECT_EQ(nvFetch.framebufferFetch, kNV);
    EXPECT_EQ(nvFetch.discard, kNV);
    adjustCapabilities(nv, 7.1, nvFetch);
    EXPECT_FALSE(nvFetch.discardOnPresent) << "an NV discard does not discard on present";

    GLCapabilities s3tc;
    FakeGLInfo withS3tc("OpenGL ES 2.0", "GL_EXT_bgra GL_EXT_texture_compression_s3tc_update");
    ASSERT_TRUE(probeCapabilities(withS3tc, s3tc));
    EXPECT_EQ(s3tc.bgra, kAbsent);
    EXPECT_EQ(s3tc.bgra8888, kAbsent);

    GLCapabilities none;
    FakeGLInfo noExtensions("OpenGL ES 2.0", "");
    noExtensions.strings.erase(GL_EXTENSIONS);
    EXPECT_FALSE(probeCapabilities(noExtensions, none));

    GLCapabilities es1;
    FakeGLInfo noFramebuffers("OpenGL ES-CM 1.1", "GL_OES_draw_texture");
    EXPECT_FALSE(probeCapabilities(noFramebuffers, es1)) << "no framebuffer objects below ES 2";

    GLCapabilities limited;
    FakeGLInfo powerVR("OpenGL ES-CM 1.1", "GL_OES_framebuffer_object");
    powerVR.strings[GL_RENDERER] = "PowerVR MBX";
    ASSERT_TRUE(probeCapabilities(powerVR, limited));
    EXPECT_EQ(limited.framebufferObject, kOES);
    EXPECT_EQ(limited.framebufferObjectNonOES, kAbsent);
    adjustCapabilities(powerVR, 5.1, limited);
    EXPECT_TRUE(limited.powerOfTwoTextures);
    EXPECT_TRUE(limited.projectiveLookups);
}

TEST(GLCapabilitiesTest, CoverageModesAndMissingDiscardEntryPoint)
{
    FakeGLInfo info("OpenGL ES 2.0", "GL_NV_framebuffer_multisample_coverage GL_NV_coverage_sample");
    info.integerValues[0x8E11] = 2;
    info.coverageModes = {8, 4, 16, 4};
    GLCapabilities caps;
    ASSERT_TRUE(probeCapabilities(info, caps));
    ASSERT_EQ(caps.multisampleModes.size(), 4u);
    EXPECT_EQ(caps.multisampleModes[1].colorSamples, 4);
    EXPECT_EQ(caps.multisampleModes[1].coverageSamples, 8);
    EXPECT_EQ(caps.multisampleModes[2].coverageSamples, 16);
    EXPECT_TRUE(caps.multisampleModes[3].coverage);
    EXPECT_EQ(caps.multisampleModes[3].coverageSamples, 4);
    EXPECT_EQ(caps.multisampleModes[3].colorSamples, 0);
}

} // namespace
} // namespace render
