#pragma once

#include "platform/host/eagl/GLFunctions.h"

namespace render {

// The bound 2-D texture samples with this filter when shrunk and when enlarged, and clamps at its
// edges: how every texture the renderer makes is sampled.
inline void setClampedSampling(const platform::eagl::GLFunctions& f, GLint filter)
{
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace render
