#pragma once

#include "platform/host/eagl/Context.h"

namespace platform::testing {

// Whether Mesa's EGL gives contexts at all on this machine; tests of GL skip with the EGL error
// only when it does not.
inline bool eaglAvailable()
{
    static const bool available = eagl::Context::create(eagl::kOpenGLES2) != nullptr;
    return available;
}

} // namespace platform::testing
