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

// Binds the texture to the unit, sampling linearly for filter kind 2 and nearest otherwise.
inline void bindFilteredTexture(const platform::eagl::GLFunctions& f, int32_t unit, GLuint texture, int32_t filterKind)
{
    f.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    f.BindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = filterKind == 2 ? GL_LINEAR : GL_NEAREST;
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

} // namespace render
