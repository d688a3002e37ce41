#include "render/gpu/BlitProgramSet.h"

#include "platform/host/eagl/GLFunctions.h"

#include <cstring>

namespace render {

namespace {

using platform::eagl::gl;

constexpr const char* kVertexShader = "attribute highp vec2 pos;\n"
                                      "attribute highp vec2 tex0;\n"
                                      "uniform highp vec4 proj;\n"
                                      "varying highp vec2 _TexCoord0;\n"
                                      "void main() {\n"
                                      "  gl_Position=vec4(pos.x*proj.x+proj.z,pos.y*proj.y+proj.w,0.0,1.0);\n"
                                      "  _TexCoord0=tex0;\n"
                                      "}\n";

#define BLIT_PRELUDE "precision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform lowp mat4 mat;\n"
#define BLIT_MATRIX "  r0 += mat[3];\n  gl_FragColor = (r0.rrrr*mat[0])+(r0.bbbb*mat[1])+(r0.gggg*mat[2]);\n"

constexpr const char* kCopy = BLIT_PRELUDE "uniform sampler2D s0;\n"
                                           "void main() { gl_FragColor = texture2D(s0, _TexCoord0); }\n";
constexpr const char* kSwapRedBlue = BLIT_PRELUDE "uniform sampler2D s0;\n"
                                                  "void main() { vec4 r0 = texture2D(s0, _TexCoord0); r0 = r0.bgra; gl_FragColor = r0; }\n";
constexpr const char* kBiPlanar = BLIT_PRELUDE "uniform sampler2D s0;\nuniform sampler2D s1;\n"
                                               "void main() {\n  vec4 r0 = vec4(texture2D(s0, _TexCoord0).r);\n"
                                               "  vec4 r1 = texture2D(s1, _TexCoord0);\n  r0.gb = r1.ra;\n" BLIT_MATRIX "}\n";
constexpr const char* kTriPlanar = BLIT_PRELUDE "uniform sampler2D s0;\nuniform sampler2D s1;\nuniform sampler2D s2;\n"
                                                "void main() {\n  vec4 r0 = vec4(texture2D(s0, _TexCoord0).r, texture2D(s1, _TexCoord0).r,"
                                                " texture2D(s2, _TexCoord0).r, 1.0);\n" BLIT_MATRIX "}\n";
constexpr const char* kMatrixOnly = BLIT_PRELUDE "uniform sampler2D s0;\n"
                                                 "void main() {\n  vec4 r0 = texture2D(s0, _TexCoord0);\n" BLIT_MATRIX "}\n";
constexpr const char* kExternal = "#extension GL_OES_EGL_image_external : require\n" BLIT_PRELUDE "uniform samplerExternalOES s0;\n"
                                  "void main() { gl_FragColor = texture2D(s0, _TexCoord0); }\n";

#undef BLIT_PRELUDE
#undef BLIT_MATRIX

// Kind 2 samples a rectangle texture, which GLSL ES lacks: like the unassigned kinds, no program.
const char* fragmentShader(int32_t kind, int32_t& samplers)
{
    switch (kind) {
    case 0:
    case 3:
    case 4:
        samplers = 1;
        return kCopy;
    case 1:
        samplers = 1;
        return kSwapRedBlue;
    case 9:
        samplers = 2;
        return kBiPlanar;
    case 12:
        samplers = 3;
        return kTriPlanar;
    case 13:
        samplers = 1;
        return kMatrixOnly;
    case 14:
        samplers = 1;
        return kExternal;
    default:
        samplers = 0;
        return nullptr;
    }
}

GLuint compile(GLenum stage, const char* source)
{
    const auto& f = gl();
    GLuint shader = f.CreateShader(stage);
    f.ShaderSource(shader, 1, &source, nullptr);
    f.CompileShader(shader);
    return shader;
}

constexpr uint16_t kQuadIndices[6] = {0, 1, 3, 0, 3, 2};

} // namespace

void BlitProgramSet::reset()
{
    for (Program& program : programs_) {
        program = Program{};
        program.pos = program.tex0 = program.proj = program.mat = -2;
        program.samplers[0] = program.samplers[1] = program.samplers[2] = -2;
        program.boundSamplers = -1;
        // NaN never equals itself: the first upload always happens.
        for (float& value : program.lastProj)
            value = __builtin_nanf("");
        for (float& value : program.lastMat)
            value = __builtin_nanf("");
    }
    for (bool& failed : failed_)
        failed = false;
}

void BlitProgramSet::release()
{
    for (Program& program : programs_)
        if (program.name)
            gl().DeleteProgram(program.name);
    reset();
}

bool BlitProgramSet::build(int32_t kind)
{
    int32_t samplers = 0;
    const char* fragment = fragmentShader(kind, samplers);
    if (!fragment)
        return false;
    const auto& f = gl();
    GLuint vertexShader = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragmentShaderName = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint name = f.CreateProgram();
    f.AttachShader(name, vertexShader);
    f.AttachShader(name, fragmentShaderName);
    f.LinkProgram(name);
    GLint linked = 0;
    f.GetProgramiv(name, GL_LINK_STATUS, &linked);
    f.DeleteShader(vertexShader);
    f.DeleteShader(fragmentShaderName);
    if (linked != 1) {
        f.DeleteProgram(name);
        return false;
    }
    Program& program = programs_[kind];
    program.name = name;
    program.pos = f.GetAttribLocation(name, "pos");
    program.tex0 = f.GetAttribLocation(name, "tex0");
    program.proj = f.GetUniformLocation(name, "proj");
    program.mat = f.GetUniformLocation(name, "mat");
    static const char* const samplerNames[] = {"s0", "s1", "s2"};
    for (int32_t i = 0; i < samplers; ++i)
        program.samplers[i] = f.GetUniformLocation(name, samplerNames[i]);
    program.boundSamplers = samplers;
    return true;
}

bool BlitProgramSet::draw(const float projection[4], const Vertex corners[4], const float* colourMatrix, bool blend, int32_t kind,
                          int32_t blackLevel)
{
    if (kind < 0 || kind >= kKinds)
        return false;
    Program& program = programs_[kind];
    if (program.name == 0 && !build(kind))
        return false;
    const auto& f = gl();
    f.UseProgram(program.name);
    f.VertexAttribPointer(GLuint(program.pos), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &corners[0].x);
    f.VertexAttribPointer(GLuint(program.tex0), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &corners[0].u);
    f.EnableVertexAttribArray(GLuint(program.pos));
    f.EnableVertexAttribArray(GLuint(program.tex0));
    if (std::memcmp(program.lastProj, projection, sizeof program.lastProj) != 0) {
        std::memcpy(program.lastProj, projection, sizeof program.lastProj);
        f.Uniform4f(program.proj, projection[0], projection[1], projection[2], projection[3]);
    }
    if (colourMatrix && program.mat >= 0) {
        float columns[16];
        for (int j = 0; j < 3; ++j) {
            columns[j * 4 + 0] = colourMatrix[j];
            columns[j * 4 + 1] = colourMatrix[4 + j];
            columns[j * 4 + 2] = colourMatrix[8 + j];
            columns[j * 4 + 3] = 0;
        }
        columns[12] = -float(blackLevel) / 256;
        columns[13] = -0.5f;
        columns[14] = -0.5f;
        columns[15] = 0;
        if (std::memcmp(program.lastMat, columns, sizeof columns) != 0) {
            std::memcpy(program.lastMat, columns, sizeof columns);
            f.UniformMatrix4fv(program.mat, 1, GL_FALSE, columns);
        }
    }
    for (int32_t i = 0; i < program.boundSamplers; ++i)
        if (program.samplers[i] >= 0)
            f.Uniform1i(program.samplers[i], i);
    // Sampler units never change for a kind: bound once.
    program.boundSamplers = 0;
    if (blend) {
        f.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        f.Enable(GL_BLEND);
    } else {
        f.Disable(GL_BLEND);
    }
    f.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuadIndices);
    return true;
}

} // namespace render
