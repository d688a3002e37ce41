#include "render/gpu/EaglInfoSource.h"

#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"

#include <GLES2/gl2ext.h>

namespace render {

using platform::eagl::gl;

const char* EaglInfoSource::string(uint32_t name)
{
    return reinterpret_cast<const char*>(gl().GetString(name));
}

int32_t EaglInfoSource::integer(uint32_t name)
{
    GLint value = 0;
    gl().GetIntegerv(name, &value);
    while (gl().GetError() != GL_NO_ERROR) {
    }
    return value;
}

std::vector<int32_t> EaglInfoSource::integers(uint32_t name, int32_t count)
{
    std::vector<GLint> values(size_t(count > 0 ? count : 0));
    if (!values.empty())
        gl().GetIntegerv(name, values.data());
    return std::vector<int32_t>(values.begin(), values.end());
}

void* EaglInfoSource::procAddress(const char* name)
{
    return context_.procAddress(name);
}

bool EaglInfoSource::acceptsSamples(void* multisampleStorage, int32_t samples)
{
    if (!multisampleStorage)
        return false;
    using Storage = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    const auto& f = gl();
    while (f.GetError() != GL_NO_ERROR) {
    }
    GLuint renderbuffer = 0;
    f.GenRenderbuffers(1, &renderbuffer);
    f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    reinterpret_cast<Storage>(multisampleStorage)(GL_RENDERBUFFER, samples, GL_RGBA8_OES, 16, 16);
    const bool accepted = f.GetError() == GL_NO_ERROR;
    f.BindRenderbuffer(GL_RENDERBUFFER, 0);
    f.DeleteRenderbuffers(1, &renderbuffer);
    return accepted;
}

} // namespace render
