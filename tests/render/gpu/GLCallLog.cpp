#include "tests/render/gpu/GLCallLog.h"

namespace render::testing {

namespace {

using platform::eagl::mesaGLFunctions;

std::string joined(const char* name, std::initializer_list<long long> values)
{
    std::string text = name;
    for (long long value : values)
        text += " " + std::to_string(value);
    return text;
}

} // namespace

std::vector<std::string>& GLCallLog::calls()
{
    static std::vector<std::string> recorded;
    return recorded;
}

int GLCallLog::count(const std::string& prefix)
{
    int found = 0;
    for (const std::string& call : calls())
        found += call.rfind(prefix, 0) == 0;
    return found;
}

GLCallLog::GLCallLog() : table_(mesaGLFunctions())
{
    calls().clear();
    table_.Scissor = [](GLint x, GLint y, GLsizei w, GLsizei h) {
        calls().push_back(joined("Scissor", {x, y, w, h}));
        mesaGLFunctions().Scissor(x, y, w, h);
    };
    table_.VertexAttribPointer = [](GLuint location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                    const void* pointer) {
        calls().push_back(joined("VertexAttribPointer", {GLint(location), size, GLint(type), normalized, stride}));
        mesaGLFunctions().VertexAttribPointer(location, size, type, normalized, stride, pointer);
    };
    table_.EnableVertexAttribArray = [](GLuint location) {
        calls().push_back(joined("EnableVertexAttribArray", {GLint(location)}));
        mesaGLFunctions().EnableVertexAttribArray(location);
    };
    table_.DisableVertexAttribArray = [](GLuint location) {
        calls().push_back(joined("DisableVertexAttribArray", {GLint(location)}));
        mesaGLFunctions().DisableVertexAttribArray(location);
    };
    table_.Enable = [](GLenum cap) {
        calls().push_back(joined("Enable", {cap}));
        mesaGLFunctions().Enable(cap);
    };
    table_.Disable = [](GLenum cap) {
        calls().push_back(joined("Disable", {cap}));
        mesaGLFunctions().Disable(cap);
    };
    table_.ClearColor = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        calls().push_back(joined("ClearColor", {(long long)(r * 255 + 0.5f), (long long)(g * 255 + 0.5f), (long long)(b * 255 + 0.5f),
                                                (long long)(a * 255 + 0.5f)}));
        mesaGLFunctions().ClearColor(r, g, b, a);
    };
    table_.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
        calls().push_back(joined("DrawElements", {mode, count}));
        mesaGLFunctions().DrawElements(mode, count, type, indices);
    };
    table_.UseProgram = [](GLuint program) {
        calls().push_back(joined("UseProgram", {program}));
        mesaGLFunctions().UseProgram(program);
    };
    table_.TexSubImage2D = [](GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                              const void* pixels) {
        calls().push_back(joined("TexSubImage2D", {x, y, w, h}));
        mesaGLFunctions().TexSubImage2D(target, level, x, y, w, h, format, type, pixels);
    };
    table_.TexParameteri = [](GLenum target, GLenum name, GLint value) {
        calls().push_back(joined("TexParameteri", {name, value}));
        mesaGLFunctions().TexParameteri(target, name, value);
    };
    table_.BlendFuncSeparate = [](GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha, GLenum destinationAlpha) {
        calls().push_back(joined("BlendFuncSeparate", {sourceColor, destinationColor, sourceAlpha, destinationAlpha}));
        mesaGLFunctions().BlendFuncSeparate(sourceColor, destinationColor, sourceAlpha, destinationAlpha);
    };
    table_.Clear = [](GLbitfield buffers) {
        calls().push_back(joined("Clear", {buffers}));
        mesaGLFunctions().Clear(buffers);
    };
    table_.StencilFunc = [](GLenum function, GLint reference, GLuint mask) {
        calls().push_back(joined("StencilFunc", {function, reference, mask}));
        mesaGLFunctions().StencilFunc(function, reference, mask);
    };
    table_.StencilOp = [](GLenum fail, GLenum depthFail, GLenum pass) {
        calls().push_back(joined("StencilOp", {fail, depthFail, pass}));
        mesaGLFunctions().StencilOp(fail, depthFail, pass);
    };
    table_.StencilOpSeparate = [](GLenum face, GLenum fail, GLenum depthFail, GLenum pass) {
        calls().push_back(joined("StencilOpSeparate", {face, fail, depthFail, pass}));
        mesaGLFunctions().StencilOpSeparate(face, fail, depthFail, pass);
    };
    table_.DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
        calls().push_back(joined("DrawArrays", {mode, first, count}));
        mesaGLFunctions().DrawArrays(mode, first, count);
    };
    table_.LineWidth = [](GLfloat width) {
        calls().push_back(joined("LineWidth", {(long long)(width * 100 + 0.5f)}));
        mesaGLFunctions().LineWidth(width);
    };
    table_.StencilMask = [](GLuint mask) {
        calls().push_back(joined("StencilMask", {mask}));
        mesaGLFunctions().StencilMask(mask);
    };
    table_.TexImage2D = [](GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,
                           const void* pixels) {
        calls().push_back(joined("TexImage2D", {w, h, internalFormat}));
        mesaGLFunctions().TexImage2D(target, level, internalFormat, w, h, border, format, type, pixels);
    };
    table_.DeleteTextures = [](GLsizei n, const GLuint* names) {
        for (GLsizei i = 0; i < n; ++i)
            calls().push_back(joined("DeleteTextures", {names[i]}));
        mesaGLFunctions().DeleteTextures(n, names);
    };
    table_.GenBuffers = [](GLsizei n, GLuint* names) {
        mesaGLFunctions().GenBuffers(n, names);
        for (GLsizei i = 0; i < n; ++i)
            calls().push_back(joined("GenBuffers", {names[i]}));
    };
    table_.DeleteBuffers = [](GLsizei n, const GLuint* names) {
        for (GLsizei i = 0; i < n; ++i)
            calls().push_back(joined("DeleteBuffers", {names[i]}));
        mesaGLFunctions().DeleteBuffers(n, names);
    };
    table_.BufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        calls().push_back(joined("BufferData", {target, size, usage}));
        mesaGLFunctions().BufferData(target, size, data, usage);
    };
    platform::eagl::useGLFunctions(&table_);
}

GLCallLog::~GLCallLog()
{
    platform::eagl::useGLFunctions(nullptr);
}

} // namespace render::testing
