#pragma once

#include "platform/host/eagl/GLFunctions.h"

namespace render::testing {

// Mesa offers the framebuffer fetch through the EXT extension: shader sources that enable the NV
// extension reach it rewritten, as a driver with the NV extension would read them. Installed for
// the object's lifetime.
class FetchRewritingGL
{
public:
    FetchRewritingGL();
    ~FetchRewritingGL();
    FetchRewritingGL(const FetchRewritingGL&) = delete;
    FetchRewritingGL& operator=(const FetchRewritingGL&) = delete;

    // Whether the current context has the EXT fetch at all.
    static bool available();

private:
    platform::eagl::GLFunctions table_;
};

} // namespace render::testing
