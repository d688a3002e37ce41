#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::eagl {

// EAGLRenderingAPI values.
enum RenderingApi : int32_t { kOpenGLES1 = 1, kOpenGLES2 = 2, kOpenGLES3 = 3 };

// A recording stand-in of EAGLContext until presentation over EGL replaces it: it remembers the
// API asked for and the sharegroup, and which context is current. Creation succeeds for the APIs
// the host allows (all three unless a test refuses one).
class Context
{
public:
    // initWithAPI:sharegroup:; null when the API is refused.
    static std::unique_ptr<Context> create(RenderingApi api, const Context* shareWith = nullptr);
    static bool setCurrent(Context* context);
    static Context* current();

    // Every API asked for, in order, refused or not (for tests), and the refusal switch.
    static std::vector<int32_t> requestedApis();
    static void setApiRefused(RenderingApi api, bool refused);
    static void resetRecord();

    ~Context();
    RenderingApi api() const { return api_; }
    // Contexts of one sharegroup share this number.
    uint64_t sharegroup() const { return sharegroup_; }

private:
    Context(RenderingApi api, uint64_t sharegroup) : api_(api), sharegroup_(sharegroup) {}

    RenderingApi api_;
    uint64_t sharegroup_;
};

} // namespace platform::eagl
