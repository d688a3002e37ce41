#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform::ca {
class EAGLLayer;
}

namespace platform::eagl {

// EAGLRenderingAPI values.
enum RenderingApi : int32_t { kOpenGLES1 = 1, kOpenGLES2 = 2, kOpenGLES3 = 3 };

// EAGLContext over Mesa EGL, headless and windowed alike: a context without a surface (surfaceless
// platform, or a 1x1 pbuffer where configless contexts are missing). API 2 and 3 give OpenGL ES
// (3.2 on Mesa unless MESA_GLES_VERSION_OVERRIDE caps it), API 1 gives ES-CM 1.1. Layers get their
// pixels by read-back at present: no window ever has a GL surface.
class Context
{
public:
    // initWithAPI:sharegroup:; null when EGL cannot give that API (lastError says why).
    static std::unique_ptr<Context> create(RenderingApi api, const Context* shareWith = nullptr);
    // setCurrentContext:; null releases the current context.
    static bool setCurrent(Context* context);
    static Context* current();
    // The EGL failure behind the last refused creation, as "EGL_NOT_INITIALIZED (0x3001) ...".
    static std::string lastError();

    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    RenderingApi api() const { return api_; }
    // The OpenGL ES major version the context really has (1, 2 or 3).
    int32_t majorVersion() const { return majorVersion_; }

    // renderbufferStorage:fromDrawable: on the bound renderbuffer: storage of the layer's bounds
    // times its scale in its colour format; a null layer takes the storage away.
    bool renderbufferStorage(uint32_t target, ca::EAGLLayer* layer);
    // presentRenderbuffer: reads the bound renderbuffer into its layer's contents, upright; every GL
    // binding and pixel-store value it changes is restored (renderers cache GL state).
    bool presentRenderbuffer(uint32_t target);
    // Entry points of the multisample, resolve, discard and blit functions, answered only when the
    // context's version or extensions provide them (the driver answers stubs for any name).
    void* procAddress(const char* name) const;

private:
    Context(RenderingApi api, void* handle, void* pbuffer);
    bool hasExtension(const char* name) const;

    RenderingApi api_;
    void* handle_;
    void* pbuffer_;
    int32_t majorVersion_ = 0;
    std::unordered_map<uint32_t, ca::EAGLLayer*> layers_;
};

} // namespace platform::eagl
