#include "tests/render/gpu/FetchRewritingGL.h"

#include <cstring>
#include <string>

namespace render::testing {

using platform::eagl::mesaGLFunctions;

FetchRewritingGL::FetchRewritingGL() : table_(mesaGLFunctions())
{
    table_.ShaderSource = [](GLuint shader, GLsizei, const GLchar* const* texts, const GLint* lengths) {
        std::string source = lengths ? std::string(texts[0], size_t(lengths[0])) : std::string(texts[0]);
        const std::string nv = "#extension GL_NV_shader_framebuffer_fetch : enable\n";
        if (source.rfind(nv, 0) == 0)
            source = "#extension GL_EXT_shader_framebuffer_fetch : enable\n#define gl_LastFragColor gl_LastFragData[0]\n" +
                     source.substr(nv.size());
        const GLchar* text = source.c_str();
        mesaGLFunctions().ShaderSource(shader, 1, &text, nullptr);
    };
    platform::eagl::useGLFunctions(&table_);
}

FetchRewritingGL::~FetchRewritingGL()
{
    platform::eagl::useGLFunctions(nullptr);
}

bool FetchRewritingGL::available()
{
    const char* extensions = reinterpret_cast<const char*>(mesaGLFunctions().GetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_EXT_shader_framebuffer_fetch");
}

} // namespace render::testing
