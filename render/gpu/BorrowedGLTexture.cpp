#include "render/gpu/BorrowedGLTexture.h"

#include "platform/host/eagl/GLFunctions.h"

namespace render {

namespace {

using platform::eagl::gl;

} // namespace

bool BorrowedGLTexture::bind(int32_t unit, int32_t mode)
{
    const auto& f = gl();
    f.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    f.BindTexture(GL_TEXTURE_2D, name_);
    const GLint filter = mode == 2 ? GL_LINEAR : GL_NEAREST;
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return true;
}

void BorrowedGLTexture::unbind(int32_t unit)
{
    gl().ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl().BindTexture(GL_TEXTURE_2D, 0);
}

} // namespace render
