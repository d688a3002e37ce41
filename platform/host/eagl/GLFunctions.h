#pragma once

#include <GLES3/gl3.h>

#include <atomic>

namespace platform::eagl {

// The OpenGL ES entry points the runtime calls, looked up once through EGL (never linked), so that
// one process can hold ES 1 and ES 2/3 contexts and tests can wrap any call to record it.
#define RAVELMOOR_GL_FUNCTIONS(X)                                                                                                          \
    X(ActiveTexture, void, (GLenum))                                                                                                       \
    X(AttachShader, void, (GLuint, GLuint))                                                                                                \
    X(BindAttribLocation, void, (GLuint, GLuint, const GLchar*))                                                                           \
    X(BindBuffer, void, (GLenum, GLuint))                                                                                                  \
    X(BindFramebuffer, void, (GLenum, GLuint))                                                                                             \
    X(BindRenderbuffer, void, (GLenum, GLuint))                                                                                            \
    X(BindTexture, void, (GLenum, GLuint))                                                                                                 \
    X(BlendEquationSeparate, void, (GLenum, GLenum))                                                                                       \
    X(BlendFunc, void, (GLenum, GLenum))                                                                                                   \
    X(BlendFuncSeparate, void, (GLenum, GLenum, GLenum, GLenum))                                                                           \
    X(BufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                                                                         \
    X(BufferSubData, void, (GLenum, GLintptr, GLsizeiptr, const void*))                                                                    \
    X(CheckFramebufferStatus, GLenum, (GLenum))                                                                                            \
    X(Clear, void, (GLbitfield))                                                                                                           \
    X(ClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                                              \
    X(ClearDepthf, void, (GLfloat))                                                                                                        \
    X(ClearStencil, void, (GLint))                                                                                                         \
    X(ColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                                                                       \
    X(CompileShader, void, (GLuint))                                                                                                       \
    X(CompressedTexImage2D, void, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*))                                  \
    X(CopyTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))                                              \
    X(CreateProgram, GLuint, ())                                                                                                           \
    X(CreateShader, GLuint, (GLenum))                                                                                                      \
    X(CullFace, void, (GLenum))                                                                                                            \
    X(DeleteBuffers, void, (GLsizei, const GLuint*))                                                                                       \
    X(DeleteFramebuffers, void, (GLsizei, const GLuint*))                                                                                  \
    X(DeleteProgram, void, (GLuint))                                                                                                       \
    X(DeleteRenderbuffers, void, (GLsizei, const GLuint*))                                                                                 \
    X(DeleteShader, void, (GLuint))                                                                                                        \
    X(DeleteTextures, void, (GLsizei, const GLuint*))                                                                                      \
    X(DepthFunc, void, (GLenum))                                                                                                           \
    X(DepthMask, void, (GLboolean))                                                                                                        \
    X(DetachShader, void, (GLuint, GLuint))                                                                                                \
    X(Disable, void, (GLenum))                                                                                                             \
    X(DisableVertexAttribArray, void, (GLuint))                                                                                            \
    X(DrawArrays, void, (GLenum, GLint, GLsizei))                                                                                          \
    X(DrawBuffers, void, (GLsizei, const GLenum*))                                                                                         \
    X(DrawElements, void, (GLenum, GLsizei, GLenum, const void*))                                                                          \
    X(Enable, void, (GLenum))                                                                                                              \
    X(EnableVertexAttribArray, void, (GLuint))                                                                                             \
    X(Finish, void, ())                                                                                                                    \
    X(Flush, void, ())                                                                                                                     \
    X(FramebufferRenderbuffer, void, (GLenum, GLenum, GLenum, GLuint))                                                                     \
    X(FramebufferTexture2D, void, (GLenum, GLenum, GLenum, GLuint, GLint))                                                                 \
    X(GenBuffers, void, (GLsizei, GLuint*))                                                                                                \
    X(GenFramebuffers, void, (GLsizei, GLuint*))                                                                                           \
    X(GenRenderbuffers, void, (GLsizei, GLuint*))                                                                                          \
    X(GenTextures, void, (GLsizei, GLuint*))                                                                                               \
    X(GenerateMipmap, void, (GLenum))                                                                                                      \
    X(GetActiveUniform, void, (GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*))                                               \
    X(GetAttribLocation, GLint, (GLuint, const GLchar*))                                                                                   \
    X(GetError, GLenum, ())                                                                                                                \
    X(GetIntegerv, void, (GLenum, GLint*))                                                                                                 \
    X(GetProgramiv, void, (GLuint, GLenum, GLint*))                                                                                        \
    X(GetRenderbufferParameteriv, void, (GLenum, GLenum, GLint*))                                                                          \
    X(GetShaderiv, void, (GLuint, GLenum, GLint*))                                                                                         \
    X(GetString, const GLubyte*, (GLenum))                                                                                                 \
    X(GetUniformLocation, GLint, (GLuint, const GLchar*))                                                                                  \
    X(IsEnabled, GLboolean, (GLenum))                                                                                                      \
    X(LineWidth, void, (GLfloat))                                                                                                          \
    X(LinkProgram, void, (GLuint))                                                                                                         \
    X(PixelStorei, void, (GLenum, GLint))                                                                                                  \
    X(ReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                                                           \
    X(RenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei))                                                                       \
    X(Scissor, void, (GLint, GLint, GLsizei, GLsizei))                                                                                     \
    X(ShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))                                                           \
    X(StencilFunc, void, (GLenum, GLint, GLuint))                                                                                          \
    X(StencilFuncSeparate, void, (GLenum, GLenum, GLint, GLuint))                                                                          \
    X(StencilMask, void, (GLuint))                                                                                                         \
    X(StencilOp, void, (GLenum, GLenum, GLenum))                                                                                           \
    X(StencilOpSeparate, void, (GLenum, GLenum, GLenum, GLenum))                                                                           \
    X(TexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                                      \
    X(TexParameteri, void, (GLenum, GLenum, GLint))                                                                                        \
    X(TexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))                                   \
    X(Uniform1f, void, (GLint, GLfloat))                                                                                                   \
    X(Uniform1fv, void, (GLint, GLsizei, const GLfloat*))                                                                                  \
    X(Uniform1i, void, (GLint, GLint))                                                                                                     \
    X(Uniform2f, void, (GLint, GLfloat, GLfloat))                                                                                          \
    X(Uniform2fv, void, (GLint, GLsizei, const GLfloat*))                                                                                  \
    X(Uniform3f, void, (GLint, GLfloat, GLfloat, GLfloat))                                                                                 \
    X(Uniform3fv, void, (GLint, GLsizei, const GLfloat*))                                                                                  \
    X(Uniform4f, void, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                                                                        \
    X(Uniform4fv, void, (GLint, GLsizei, const GLfloat*))                                                                                  \
    X(UniformMatrix3fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                                                                 \
    X(UniformMatrix4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                                                                 \
    X(UseProgram, void, (GLuint))                                                                                                          \
    X(VertexAttrib4f, void, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                                                                  \
    X(VertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))                                                 \
    X(Viewport, void, (GLint, GLint, GLsizei, GLsizei))

// OpenGL ES-CM 1.1 only: the fixed-function calls and the OES framebuffer objects.
#define RAVELMOOR_GLES1_FUNCTIONS(X)                                                                                                       \
    X(EnableClientState, void, (GLenum))                                                                                                   \
    X(DisableClientState, void, (GLenum))                                                                                                  \
    X(VertexPointer, void, (GLint, GLenum, GLsizei, const void*))                                                                          \
    X(TexCoordPointer, void, (GLint, GLenum, GLsizei, const void*))                                                                        \
    X(MatrixMode, void, (GLenum))                                                                                                          \
    X(LoadIdentity, void, ())                                                                                                              \
    X(BindFramebufferOES, void, (GLenum, GLuint))                                                                                          \
    X(BindRenderbufferOES, void, (GLenum, GLuint))                                                                                         \
    X(DeleteFramebuffersOES, void, (GLsizei, const GLuint*))                                                                               \
    X(DeleteRenderbuffersOES, void, (GLsizei, const GLuint*))                                                                              \
    X(FramebufferRenderbufferOES, void, (GLenum, GLenum, GLenum, GLuint))                                                                  \
    X(GenFramebuffersOES, void, (GLsizei, GLuint*))                                                                                        \
    X(GenRenderbuffersOES, void, (GLsizei, GLuint*))                                                                                       \
    X(GetRenderbufferParameterivOES, void, (GLenum, GLenum, GLint*))                                                                       \
    X(RenderbufferStorageOES, void, (GLenum, GLenum, GLsizei, GLsizei))

#define RAVELMOOR_GL_MEMBER(name, result, parameters) result(*name) parameters = nullptr;

struct GLFunctions
{
    RAVELMOOR_GL_FUNCTIONS(RAVELMOOR_GL_MEMBER)
};

struct GLES1Functions
{
    RAVELMOOR_GLES1_FUNCTIONS(RAVELMOOR_GL_MEMBER)
};

#undef RAVELMOOR_GL_MEMBER

// The table in use: a test's, or Mesa's once first asked for; null until then. Set through
// useGLFunctions only.
extern std::atomic<const GLFunctions*> activeGLFunctions;
const GLFunctions& firstGLFunctions();

// The table every GL call goes through: Mesa's entry points, or the one a test put in their place.
// Calls need a current context (Context::setCurrent). Inline: uniform setters call it per draw.
inline const GLFunctions& gl()
{
    const GLFunctions* table = activeGLFunctions.load(std::memory_order_acquire);
    return table ? *table : firstGLFunctions();
}
const GLES1Functions& gles1();
// Mesa's own tables (looked up on first use).
const GLFunctions& mesaGLFunctions();
const GLES1Functions& mesaGLES1Functions();
// Tests: calls go through this table until it is reset with null; the table must outlive its use.
void useGLFunctions(const GLFunctions* table);

} // namespace platform::eagl
