#include "platform/host/eagl/GLFunctions.h"
#include "stage3d/GLProgram.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace stage3d {
namespace {

using platform::eagl::mesaGLFunctions;

// Mesa's table with the program calls recorded as text before they run.
class ProgramCallLog
{
public:
    ProgramCallLog() : table_(mesaGLFunctions())
    {
        calls().clear();
        table_.GetUniformLocation = [](GLuint program, const GLchar* name) {
            calls().push_back(std::string("GetUniformLocation ") + name);
            return mesaGLFunctions().GetUniformLocation(program, name);
        };
        table_.Uniform4fv = [](GLint location, GLsizei count, const GLfloat* values) {
            calls().push_back("Uniform4fv " + std::to_string(location) + " " + std::to_string(count));
            mesaGLFunctions().Uniform4fv(location, count, values);
        };
        table_.Uniform1i = [](GLint location, GLint value) {
            calls().push_back("Uniform1i " + std::to_string(location) + " " + std::to_string(value));
            mesaGLFunctions().Uniform1i(location, value);
        };
        table_.ShaderSource = [](GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths) {
            calls().push_back("ShaderSource " + std::string(texts[0], size_t(lengths[0])));
            mesaGLFunctions().ShaderSource(shader, count, texts, lengths);
        };
        table_.BindAttribLocation = [](GLuint program, GLuint index, const GLchar* name) {
            calls().push_back("BindAttribLocation " + std::to_string(index) + " " + name);
            mesaGLFunctions().BindAttribLocation(program, index, name);
        };
        platform::eagl::useGLFunctions(&table_);
    }
    ~ProgramCallLog() { platform::eagl::useGLFunctions(nullptr); }
    ProgramCallLog(const ProgramCallLog&) = delete;
    ProgramCallLog& operator=(const ProgramCallLog&) = delete;

    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> recorded;
        return recorded;
    }
    static int count(const std::string& prefix)
    {
        int found = 0;
        for (const std::string& call : calls())
            found += call.rfind(prefix, 0) == 0;
        return found;
    }

private:
    platform::eagl::GLFunctions table_;
};

constexpr const char* kVertexHeader = "attribute vec2 a_position;\nuniform vec4 u_offset;\n";
constexpr const char* kVertexBody = "gl_Position = vec4(a_position, 0.0, 1.0) + u_offset;\n";

class GLProgramTest : public platform::testing::CurrentGLContextTest
{
protected:
    // A program whose fragment stage sums `uniforms` vec4 uniforms u0, u1, ... so all are active.
    std::unique_ptr<render::ShaderProgram> build(int uniforms, const char* fragmentExtra = "")
    {
        ShaderTranslator translator;
        translator.reset();
        translator.appendHeader(ShaderTranslator::kVertex, kVertexHeader);
        translator.appendBody(ShaderTranslator::kVertex, kVertexBody);
        translator.bindAttribute(0, "a_position");
        translator.appendHeader(ShaderTranslator::kFragment, "precision mediump float;\nuniform sampler2D u_texture;\n");
        translator.appendBody(ShaderTranslator::kFragment, "vec4 sum = texture2D(u_texture, vec2(0.5));\n");
        for (int i = 0; i < uniforms; ++i) {
            translator.appendHeader(ShaderTranslator::kFragment, "uniform vec4 u" + std::to_string(i) + ";\n");
            translator.appendBody(ShaderTranslator::kFragment, "sum += u" + std::to_string(i) + ";\n");
        }
        translator.appendBody(ShaderTranslator::kFragment, fragmentExtra);
        translator.appendBody(ShaderTranslator::kFragment, "gl_FragColor = sum;\n");
        translator.bindSampler(3, "u_texture");
        return translator.compileAndLink();
    }
};

TEST_F(GLProgramTest, TranslatorJoinsHeaderMainAndBodyAndBindsBeforeLinking)
{
    ProgramCallLog log;
    auto program = build(1);
    ASSERT_TRUE(program);
    const auto& calls = ProgramCallLog::calls();
    // Fragment stage first, then vertex; each is header, main, body and the closing brace.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ShaderSource precision mediump float;\nuniform sampler2D u_texture;\nuniform vec4 u0;\n"
                        "void main() {\nvec4 sum = texture2D(u_texture, vec2(0.5));\nsum += u0;\ngl_FragColor = sum;\n}");
    EXPECT_EQ(calls[1], std::string("ShaderSource ") + kVertexHeader + "void main() {\n" + kVertexBody + "}");
    EXPECT_EQ(ProgramCallLog::count("BindAttribLocation 0 a_position"), 1);
    EXPECT_EQ(ProgramCallLog::count("Uniform1i"), 1);
    GLint unit = -1;
    auto* gl = static_cast<GLProgram*>(program.get());
    mesaGLFunctions().GetIntegerv(GL_CURRENT_PROGRAM, &unit);
    EXPECT_EQ(GLuint(unit), gl->name());
}

TEST_F(GLProgramTest, FailingStageFailsTheBuild)
{
    EXPECT_FALSE(build(1, "this is not GLSL;\n"));

    ShaderTranslator translator;
    translator.appendHeader(ShaderTranslator::kVertex, "attribute vec2 a_position;\n");
    translator.appendBody(ShaderTranslator::kVertex, "gl_Position = vec4(a_position, 0.0, 1.0);\n");
    translator.appendBody(ShaderTranslator::kFragment, "gl_FragColor = v_undeclared;\n");
    EXPECT_FALSE(translator.compileAndLink());
}

TEST_F(GLProgramTest, TranslatorWithoutTextGivesAnUnlinkedProgram)
{
    ShaderTranslator translator;
    translator.appendHeader(7, "ignored");
    auto program = translator.compileAndLink();
    ASSERT_TRUE(program);
    EXPECT_EQ(static_cast<GLProgram*>(program.get())->name(), 0u);
    EXPECT_FALSE(program->hasUniform("u0"));
}

TEST_F(GLProgramTest, BindingNamesAreCutTo63Characters)
{
    ProgramCallLog log;
    ShaderTranslator translator;
    translator.appendBody(ShaderTranslator::kVertex, "gl_Position = vec4(0.0);\n");
    translator.appendBody(ShaderTranslator::kFragment, "gl_FragColor = vec4(1.0);\n");
    translator.bindAttribute(1, std::string(70, 'a').c_str());
    ASSERT_TRUE(translator.compileAndLink());
    EXPECT_EQ(ProgramCallLog::count("BindAttribLocation 1 " + std::string(63, 'a')), 1);
    EXPECT_EQ(ProgramCallLog::count("BindAttribLocation 1 " + std::string(64, 'a')), 0);
}

TEST_F(GLProgramTest, LocationsAreCachedByNameAddress)
{
    auto program = build(2);
    ASSERT_TRUE(program);
    ProgramCallLog log;
    const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    static const char kFirst[] = "u0";
    static const char kSecond[] = "u0";
    ASSERT_NE(static_cast<const char*>(kFirst), static_cast<const char*>(kSecond));
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(program->setUniform4fv(kFirst, values, 1));
        EXPECT_TRUE(program->setUniform4fv(kSecond, values, 1));
    }
    // One query per address, then the cache answers.
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation u0"), 2);
    EXPECT_EQ(ProgramCallLog::count("Uniform4fv"), 6);
}

TEST_F(GLProgramTest, RepeatedNameUsesTheTableInUseUntilCachingGoesOff)
{
    auto program = build(1);
    ASSERT_TRUE(program);
    const float values[4] = {};
    static const char kName[] = "u0";
    ASSERT_TRUE(program->setUniform4fv(kName, values, 1));
    ASSERT_TRUE(program->setUniform4fv(kName, values, 1));

    // The remembered name skips the query but still calls through the table put in later.
    ProgramCallLog log;
    ASSERT_TRUE(program->setUniform4fv(kName, values, 1));
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation"), 0);
    EXPECT_EQ(ProgramCallLog::count("Uniform4fv"), 1);

    program->setLocationCaching(false);
    ASSERT_TRUE(program->setUniform4fv(kName, values, 1));
    ASSERT_TRUE(program->setUniform4fv(kName, values, 1));
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation u0"), 2);
    EXPECT_EQ(ProgramCallLog::count("Uniform4fv"), 3);
}

TEST_F(GLProgramTest, NamesBeyondSixtyFourAreQueriedEveryCall)
{
    constexpr int kNames = 66;
    auto program = build(kNames);
    ASSERT_TRUE(program);
    std::vector<std::string> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        names.push_back("u" + std::to_string(i));
    const float values[4] = {};
    for (const std::string& name : names)
        ASSERT_TRUE(program->setUniform4fv(name.c_str(), values, 1));

    ProgramCallLog log;
    for (const std::string& name : names)
        ASSERT_TRUE(program->setUniform4fv(name.c_str(), values, 1));
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation"), 2);
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation u64"), 1);
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation u65"), 1);

    // Caching off empties the cache: every name is asked again.
    program->setLocationCaching(false);
    ProgramCallLog::calls().clear();
    ASSERT_TRUE(program->setUniform4fv(names[0].c_str(), values, 1));
    ASSERT_TRUE(program->setUniform4fv(names[0].c_str(), values, 1));
    EXPECT_EQ(ProgramCallLog::count("GetUniformLocation u0"), 2);
}

TEST_F(GLProgramTest, UnknownUniformAnswersFalseWithoutASetterCall)
{
    auto program = build(1);
    ASSERT_TRUE(program);
    ProgramCallLog log;
    const float values[16] = {};
    const uint8_t colour[4] = {255, 0, 0, 255};
    EXPECT_FALSE(program->setUniform4fv("u_missing", values, 1));
    EXPECT_FALSE(program->setUniformMatrix4fv("u_missing", values, 1));
    EXPECT_FALSE(program->setUniform1i("u_missing", 1));
    EXPECT_FALSE(program->setUniformColor("u_missing", colour));
    EXPECT_FALSE(program->hasUniform("u_missing"));
    EXPECT_TRUE(program->hasUniform("u0"));
    for (const std::string& call : ProgramCallLog::calls())
        EXPECT_EQ(call.rfind("GetUniformLocation", 0), 0u) << call;
}

TEST_F(GLProgramTest, SettersReachTheProgram)
{
    auto program = build(1);
    ASSERT_TRUE(program);
    const uint8_t colour[4] = {255, 51, 0, 102};
    ASSERT_TRUE(program->setUniformColor("u0", colour));
    auto* glProgram = static_cast<GLProgram*>(program.get());
    GLfloat read[4] = {};
    // glGetUniformfv is outside the runtime's table: Mesa's entry point directly.
    auto getUniform = reinterpret_cast<void (*)(GLuint, GLint, GLfloat*)>(eglGetProcAddress("glGetUniformfv"));
    ASSERT_TRUE(getUniform);
    getUniform(glProgram->name(), glProgram->uniformLocation("u0"), read);
    EXPECT_FLOAT_EQ(read[0], 1.0f);
    EXPECT_NEAR(read[1], 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(read[2], 0.0f);
    EXPECT_NEAR(read[3], 0.4f, 1e-6);
}

} // namespace
} // namespace stage3d
