#include "platform/host/eagl/Context.h"

#include "platform/host/core/MutexLocker.h"
#include "platform/host/eagl/FlipRows.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

namespace platform::eagl {

namespace {

struct Display
{
    EGLDisplay display = EGL_NO_DISPLAY;
    // Without configless contexts every context gets a 1x1 pbuffer to be current on.
    bool configless = false;
    std::string error;
};

std::string describeEglError(const char* step)
{
    static const struct
    {
        EGLint code;
        const char* name;
    } names[] = {{EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"}, {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
                 {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},             {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
                 {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},           {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
                 {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},         {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
                 {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},     {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"}};
    const EGLint code = eglGetError();
    const char* name = "EGL error";
    for (const auto& entry : names)
        if (entry.code == code)
            name = entry.name;
    char text[160];
    std::snprintf(text, sizeof text, "%s (0x%04X) from %s", name, unsigned(code), step);
    return text;
}

// The one EGL display of the process, opened on first use and kept until exit.
Display& display()
{
    static Display shared = [] {
        Display opened;
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            opened.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (opened.display == EGL_NO_DISPLAY)
            opened.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (opened.display == EGL_NO_DISPLAY) {
            opened.error = describeEglError("eglGetPlatformDisplayEXT");
            return opened;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(opened.display, &major, &minor)) {
            opened.error = describeEglError("eglInitialize");
            opened.display = EGL_NO_DISPLAY;
            return opened;
        }
        const char* extensions = eglQueryString(opened.display, EGL_EXTENSIONS);
        opened.configless = extensions && (std::strstr(extensions, "EGL_KHR_no_config_context") ||
                                           std::strstr(extensions, "EGL_MESA_configless_context"));
        return opened;
    }();
    return shared;
}

pthread_mutex_t errorLock = PTHREAD_MUTEX_INITIALIZER;
std::string lastFailure;
thread_local Context* currentContext = nullptr;

void noteFailure(const std::string& text)
{
    host::MutexLocker locked(errorLock);
    lastFailure = text;
}

bool makeCurrent(EGLContext handle, EGLSurface pbuffer)
{
    return eglMakeCurrent(display().display, pbuffer, pbuffer, handle) == EGL_TRUE;
}

// Core entry points of the iOS table by the version that brings them; suffixed ones by extension.
struct NamedEntry
{
    const char* name;
    int32_t sinceVersion;
    const char* extension;
};
constexpr NamedEntry kEntryPoints[] = {
    {"glRenderbufferStorageMultisampleAPPLE", 0, "GL_APPLE_framebuffer_multisample"},
    {"glResolveMultisampleFramebufferAPPLE", 0, "GL_APPLE_framebuffer_multisample"},
    {"glDiscardFramebufferEXT", 0, "GL_EXT_discard_framebuffer"},
    {"glRenderbufferStorageMultisample", 3, nullptr},
    {"glInvalidateFramebuffer", 3, nullptr},
    {"glBlitFramebuffer", 3, nullptr},
};

} // namespace

Context::Context(RenderingApi api, void* handle, void* pbuffer) : api_(api), handle_(handle), pbuffer_(pbuffer) {}

std::unique_ptr<Context> Context::create(RenderingApi api, const Context* shareWith)
{
    Display& egl = display();
    if (egl.display == EGL_NO_DISPLAY) {
        noteFailure(egl.error);
        return nullptr;
    }
    if (api < kOpenGLES1 || api > kOpenGLES3) {
        noteFailure("no such rendering API: " + std::to_string(api));
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        noteFailure(describeEglError("eglBindAPI"));
        return nullptr;
    }
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!egl.configless) {
        const EGLint renderable = api == kOpenGLES1 ? EGL_OPENGL_ES_BIT : api == kOpenGLES2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES3_BIT;
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(egl.display, wanted, &config, 1, &count) || count == 0) {
            noteFailure(describeEglError("eglChooseConfig"));
            return nullptr;
        }
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api == kOpenGLES1 ? 1 : api, EGL_NONE};
    EGLContext handle = eglCreateContext(egl.display, config, shareWith ? shareWith->handle_ : EGL_NO_CONTEXT, attributes);
    if (handle == EGL_NO_CONTEXT) {
        noteFailure(describeEglError("eglCreateContext"));
        return nullptr;
    }
    EGLSurface pbuffer = EGL_NO_SURFACE;
    if (!egl.configless) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        pbuffer = eglCreatePbufferSurface(egl.display, config, size);
        if (pbuffer == EGL_NO_SURFACE) {
            noteFailure(describeEglError("eglCreatePbufferSurface"));
            eglDestroyContext(egl.display, handle);
            return nullptr;
        }
    }
    std::unique_ptr<Context> context(new Context(api, handle, pbuffer));
    // The real version decides which entry points procAddress answers.
    Context* previous = currentContext;
    if (setCurrent(context.get())) {
        const char* version = reinterpret_cast<const char*>(gl().GetString(GL_VERSION));
        const char* digits = version ? std::strpbrk(version, "0123456789") : nullptr;
        context->majorVersion_ = digits ? *digits - '0' : 0;
    }
    setCurrent(previous);
    return context;
}

bool Context::setCurrent(Context* context)
{
    if (display().display == EGL_NO_DISPLAY)
        return context == nullptr;
    bool made = context ? makeCurrent(context->handle_, context->pbuffer_) : makeCurrent(EGL_NO_CONTEXT, EGL_NO_SURFACE);
    if (made)
        currentContext = context;
    return made;
}

Context* Context::current()
{
    return currentContext;
}

std::string Context::lastError()
{
    host::MutexLocker locked(errorLock);
    return lastFailure;
}

Context::~Context()
{
    if (currentContext == this)
        setCurrent(nullptr);
    if (pbuffer_ != EGL_NO_SURFACE)
        eglDestroySurface(display().display, pbuffer_);
    eglDestroyContext(display().display, handle_);
}

bool Context::hasExtension(const char* name) const
{
    const char* list = reinterpret_cast<const char*>(gl().GetString(GL_EXTENSIONS));
    const size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

void* Context::procAddress(const char* name) const
{
    if (!name || currentContext != this)
        return nullptr;
    for (const NamedEntry& entry : kEntryPoints) {
        if (std::strcmp(entry.name, name) != 0)
            continue;
        const bool present = entry.extension ? hasExtension(entry.extension) : majorVersion_ >= entry.sinceVersion;
        return present ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
    }
    return nullptr;
}

bool Context::renderbufferStorage(uint32_t target, ca::EAGLLayer* layer)
{
    if (currentContext != this)
        return false;
    const GLFunctions& f = gl();
    GLint renderbuffer = 0;
    f.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0)
        return false;
    const GLenum format = layer && layer->colorFormat == ca::ColorFormat::rgb565 ? GL_RGB565 : GL_RGBA8_OES;
    const GLsizei width = layer ? layer->pixelWidth() : 0, height = layer ? layer->pixelHeight() : 0;
    while (f.GetError() != GL_NO_ERROR) {
    }
    if (api_ == kOpenGLES1)
        gles1().RenderbufferStorageOES(target, format, width, height);
    else
        f.RenderbufferStorage(target, format, width, height);
    if (f.GetError() != GL_NO_ERROR)
        return false;
    if (layer)
        layers_[uint32_t(renderbuffer)] = layer;
    else
        layers_.erase(uint32_t(renderbuffer));
    return true;
}

bool Context::presentRenderbuffer(uint32_t target)
{
    if (currentContext != this || target != GL_RENDERBUFFER)
        return false;
    const GLFunctions& f = gl();
    GLint renderbuffer = 0;
    f.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    auto found = layers_.find(uint32_t(renderbuffer));
    if (found == layers_.end())
        return false;
    ca::EAGLLayer& layer = *found->second;
    GLint width = 0, height = 0;
    const bool es1 = api_ == kOpenGLES1;
    auto parameter = es1 ? gles1().GetRenderbufferParameterivOES : f.GetRenderbufferParameteriv;
    parameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    parameter(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0)
        return false;

    // What the read-back touches, to be put back afterwards.
    const bool es3 = majorVersion_ >= 3;
    GLint framebuffer = 0, readFramebuffer = 0, packAlignment = 4, packRowLength = 0, packSkipRows = 0, packSkipPixels = 0,
          packBuffer = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    f.GetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    if (es3) {
        f.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        f.GetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
        f.GetIntegerv(GL_PACK_SKIP_ROWS, &packSkipRows);
        f.GetIntegerv(GL_PACK_SKIP_PIXELS, &packSkipPixels);
        f.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        f.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        f.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        f.PixelStorei(GL_PACK_SKIP_ROWS, 0);
        f.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    GLuint reader = 0;
    if (es1) {
        gles1().GenFramebuffersOES(1, &reader);
        gles1().BindFramebufferOES(GL_FRAMEBUFFER, reader);
        gles1().FramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(renderbuffer));
    } else {
        f.GenFramebuffers(1, &reader);
        f.BindFramebuffer(GL_FRAMEBUFFER, reader);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(renderbuffer));
    }
    f.PixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t rowBytes = size_t(width) * 4;
    layer.contents.resize(rowBytes * size_t(height));
    f.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, layer.contents.data());
    if (es1) {
        gles1().BindFramebufferOES(GL_FRAMEBUFFER, GLuint(framebuffer));
        gles1().DeleteFramebuffersOES(1, &reader);
    } else {
        f.BindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        f.DeleteFramebuffers(1, &reader);
    }
    f.PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (es3) {
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
        f.PixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
        f.PixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
        f.PixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
        f.BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    }

    // GL's first row is the bottom one; the layer's is the top.
    flipRowsVertically(reinterpret_cast<uint32_t*>(layer.contents.data()), width, height, int32_t(rowBytes));
    layer.contentsWidth = width;
    layer.contentsHeight = height;
    ++layer.presentCount;
    return true;
}

} // namespace platform::eagl
