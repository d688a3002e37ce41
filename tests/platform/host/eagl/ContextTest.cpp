#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "tests/platform/host/eagl/EaglAvailable.h"

#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::eagl {
namespace {

class ContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << Context::lastError();
    }
    void TearDown() override { Context::setCurrent(nullptr); }

    static bool versionCapped()
    {
        const char* override = std::getenv("MESA_GLES_VERSION_OVERRIDE");
        return override && override[0] == '2';
    }
    static std::string glString(GLenum name)
    {
        const GLubyte* text = gl().GetString(name);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
};

TEST_F(ContextTest, ApisGiveTheirGLVersions)
{
    auto es1 = Context::create(kOpenGLES1);
    ASSERT_TRUE(es1);
    ASSERT_TRUE(Context::setCurrent(es1.get()));
    EXPECT_EQ(Context::current(), es1.get());
    EXPECT_EQ(glString(GL_VERSION).rfind("OpenGL ES-CM 1.1", 0), 0u) << glString(GL_VERSION);
    EXPECT_EQ(es1->majorVersion(), 1);

    auto es2 = Context::create(kOpenGLES2);
    ASSERT_TRUE(es2);
    ASSERT_TRUE(Context::setCurrent(es2.get()));
    EXPECT_EQ(glString(GL_VERSION).rfind(versionCapped() ? "OpenGL ES 2.0" : "OpenGL ES 3", 0), 0u) << glString(GL_VERSION);

    auto es3 = Context::create(kOpenGLES3);
    if (versionCapped()) {
        EXPECT_FALSE(es3);
        EXPECT_NE(Context::lastError().find("EGL_"), std::string::npos) << Context::lastError();
    } else {
        ASSERT_TRUE(es3);
        EXPECT_EQ(es3->majorVersion(), 3);
    }
    EXPECT_FALSE(Context::create(RenderingApi(4)));
    ASSERT_TRUE(Context::setCurrent(nullptr));
    EXPECT_EQ(Context::current(), nullptr);
}

TEST_F(ContextTest, ProcAddressAnswersOnlyWhatTheContextHas)
{
    auto context = Context::create(kOpenGLES2);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->procAddress("glBlitFramebuffer"), nullptr) << "not current";
    ASSERT_TRUE(Context::setCurrent(context.get()));
    const bool es3 = !versionCapped();
    for (const char* core : {"glRenderbufferStorageMultisample", "glInvalidateFramebuffer", "glBlitFramebuffer"})
        EXPECT_EQ(context->procAddress(core) != nullptr, es3) << core;
    const std::string extensions = glString(GL_EXTENSIONS);
    EXPECT_EQ(context->procAddress("glDiscardFramebufferEXT") != nullptr, extensions.find("GL_EXT_discard_framebuffer") != std::string::npos);
    // Mesa has no APPLE multisample extension; its stubs must not pass for one.
    EXPECT_EQ(context->procAddress("glResolveMultisampleFramebufferAPPLE"), nullptr);
    EXPECT_EQ(context->procAddress("glClear"), nullptr);
    EXPECT_EQ(context->procAddress(nullptr), nullptr);
}

// A layer of 6 x 4 pixels: the top half cleared red, the bottom half blue, read back upright.
void expectUprightHalves(const ca::EAGLLayer& layer)
{
    ASSERT_EQ(layer.contentsWidth, 6);
    ASSERT_EQ(layer.contentsHeight, 4);
    ASSERT_EQ(layer.contents.size(), 6u * 4 * 4);
    for (int y = 0; y < 4; ++y) {
        const uint8_t* pixel = layer.contents.data() + size_t(y) * 24 + 8;
        const bool top = y < 2;
        EXPECT_EQ(pixel[0], top ? 255 : 0) << "row " << y;
        EXPECT_EQ(pixel[2], top ? 0 : 255) << "row " << y;
        EXPECT_EQ(pixel[3], 255) << "row " << y;
    }
}

TEST_F(ContextTest, PresentReadsTheRenderbufferIntoItsLayerAndRestoresState)
{
    auto context = Context::create(kOpenGLES2);
    ASSERT_TRUE(context);
    ASSERT_TRUE(Context::setCurrent(context.get()));
    const GLFunctions& f = gl();
    ca::EAGLLayer layer;
    layer.boundsWidth = 3;
    layer.boundsHeight = 2;
    layer.contentsScale = 2;
    GLuint renderbuffer = 0, framebuffer = 0;
    f.GenRenderbuffers(1, &renderbuffer);
    f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "no storage from a layer yet";
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, &layer));
    f.GenFramebuffers(1, &framebuffer);
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(f.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    f.ClearColor(0, 0, 1, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    f.Enable(GL_SCISSOR_TEST);
    f.Scissor(0, 2, 6, 2);
    f.ClearColor(1, 0, 0, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    f.Disable(GL_SCISSOR_TEST);
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);

    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    expectUprightHalves(layer);
    EXPECT_EQ(layer.presentCount, 1);
    GLint value = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, GLint(framebuffer));
    f.GetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    f.GetIntegerv(GL_RENDERBUFFER_BINDING, &value);
    EXPECT_EQ(value, GLint(renderbuffer));
    EXPECT_EQ(f.GetError(), GLenum(GL_NO_ERROR));

    // A null drawable takes the storage away; the renderbuffer no longer presents.
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, nullptr));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    f.DeleteFramebuffers(1, &framebuffer);
    f.DeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(ContextTest, ES1PresentsThroughItsOwnEntryPoints)
{
    auto context = Context::create(kOpenGLES1);
    ASSERT_TRUE(context);
    ASSERT_TRUE(Context::setCurrent(context.get()));
    const GLES1Functions& es1 = gles1();
    const GLFunctions& f = gl();
    ca::EAGLLayer layer;
    layer.boundsWidth = 6;
    layer.boundsHeight = 4;
    GLuint renderbuffer = 0, framebuffer = 0;
    es1.GenRenderbuffersOES(1, &renderbuffer);
    es1.BindRenderbufferOES(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, &layer));
    es1.GenFramebuffersOES(1, &framebuffer);
    es1.BindFramebufferOES(GL_FRAMEBUFFER, framebuffer);
    es1.FramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    f.ClearColor(0, 0, 1, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    f.Enable(GL_SCISSOR_TEST);
    f.Scissor(0, 2, 6, 2);
    f.ClearColor(1, 0, 0, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    f.Disable(GL_SCISSOR_TEST);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    expectUprightHalves(layer);
    GLint value = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, GLint(framebuffer));
    EXPECT_EQ(f.GetError(), GLenum(GL_NO_ERROR));
    es1.DeleteFramebuffersOES(1, &framebuffer);
    es1.DeleteRenderbuffersOES(1, &renderbuffer);
}

} // namespace
} // namespace platform::eagl
