#include "platform/host/eagl/GLFunctions.h"
#include "stage3d/GLProgram.h"
#include "stage3d/ShaderTranslator.h"
#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/stage3d/shader/QgalAssembler.h"
#include "tests/stage3d/shader/TranslationCases.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace stage3d::shader {
namespace {

using platform::eagl::gl;
using testing::fragment;
using testing::vertex;

constexpr int kSize = 8;
using Pixel = std::array<int, 4>;
using Image = std::array<Pixel, kSize * kSize>;

struct Uniforms
{
    std::map<std::string, std::array<float, 4>> vectors;
};

// A plain GL harness: an 8x8 colour target, a quad over it whose attribute 0 is the position
// (x, y, 0.5, 1) and attribute 1 the texture coordinate (u, v, 0, 1), fed at the compacted
// indices of the attributes the program uses, as the draw path feeds them.
class ShaderDrawTest : public ::testing::TestWithParam<platform::eagl::RenderingApi>
{
protected:
    void SetUp() override
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << platform::eagl::Context::lastError();
        context_ = platform::eagl::Context::create(GetParam());
        if (!context_)
            GTEST_SKIP() << "no context of this API";
        ASSERT_TRUE(platform::eagl::Context::setCurrent(context_.get()));
        const auto& f = gl();
        f.GenTextures(1, &target_);
        f.BindTexture(GL_TEXTURE_2D, target_);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f.GenFramebuffers(1, &framebuffer_);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(f.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    void TearDown() override
    {
        if (!context_)
            return;
        const auto& f = gl();
        f.BindFramebuffer(GL_FRAMEBUFFER, 0);
        f.DeleteFramebuffers(1, &framebuffer_);
        f.DeleteTextures(1, &target_);
        if (texture_)
            f.DeleteTextures(1, &texture_);
        platform::eagl::Context::setCurrent(nullptr);
    }

    int32_t glslVersion() const { return GetParam() == platform::eagl::kOpenGLES3 ? 3 : 2; }

    // A 2x2 RGBA texture on unit 0, sampled nearest.
    void texture2x2(const std::array<Pixel, 4>& texels)
    {
        uint8_t bytes[16];
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                bytes[i * 4 + c] = uint8_t(texels[size_t(i)][size_t(c)]);
        const auto& f = gl();
        f.ActiveTexture(GL_TEXTURE0);
        f.GenTextures(1, &texture_);
        f.BindTexture(GL_TEXTURE_2D, texture_);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Validates, links, translates and draws the pair over a cleared target; false when any step fails.
    bool draw(const std::vector<uint8_t>& vertexCode, const std::vector<uint8_t>& fragmentCode, const Uniforms& uniforms,
              Image& image)
    {
        ShaderErrorReporter quiet;
        const int32_t level = 3;
        if (!validateProgram(vertexCode.data(), vertexCode.size(), false, level, quiet, "vertex") ||
            !validateProgram(fragmentCode.data(), fragmentCode.size(), false, level, quiet, "fragment"))
            return false;
        ProgramInfo vertexInfo;
        ProgramInfo fragmentInfo;
        parseProgramInfo(vertexCode.data(), vertexCode.size(), vertexInfo);
        parseProgramInfo(fragmentCode.data(), fragmentCode.size(), fragmentInfo);
        if (!checkLinkage(fragmentInfo, vertexInfo, quiet))
            return false;
        uint8_t usedAttributes[16];
        std::copy(std::begin(vertexInfo.attributeMasks), std::end(vertexInfo.attributeMasks), usedAttributes);
        ShaderTranslator translator;
        translator.reset();
        if (!translator.translate(ShaderTranslator::kVertex, vertexCode.data(), vertexCode.size(), vertexInfo, nullptr,
                                  nullptr, false, glslVersion()) ||
            !translator.translate(ShaderTranslator::kFragment, fragmentCode.data(), fragmentCode.size(), fragmentInfo,
                                  nullptr, nullptr, false, glslVersion()))
            return false;
        auto program = translator.compileAndLink();
        if (!program)
            return false;
        program->use();
        program->setUniform1f("yflip", 1.0f);
        for (const auto& [name, value] : uniforms.vectors)
            program->setUniform4fv(name.c_str(), value.data(), 1);

        static const float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        float positions[6][4];
        float coordinates[6][4];
        for (int v = 0; v < 6; ++v) {
            const float x = kCorners[v][0], y = kCorners[v][1];
            const float p[4] = {x, y, 0.5f, 1.0f};
            const float t[4] = {(x + 1) / 2, (y + 1) / 2, 0.0f, 1.0f};
            std::copy(p, p + 4, positions[v]);
            std::copy(t, t + 4, coordinates[v]);
        }
        const auto& f = gl();
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.Viewport(0, 0, kSize, kSize);
        f.ClearColor(0, 0, 0, 0);
        f.Clear(GL_COLOR_BUFFER_BIT);
        GLuint index = 0;
        for (int a = 0; a < 16; ++a) {
            if (!usedAttributes[a])
                continue;
            f.EnableVertexAttribArray(index);
            f.VertexAttribPointer(index, 4, GL_FLOAT, GL_FALSE, 0, a == 1 ? &coordinates[0][0] : &positions[0][0]);
            ++index;
        }
        f.DrawArrays(GL_TRIANGLES, 0, 6);
        for (GLuint i = 0; i < index; ++i)
            f.DisableVertexAttribArray(i);
        uint8_t bytes[kSize * kSize * 4];
        f.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        program->unuse();
        for (int i = 0; i < kSize * kSize; ++i)
            image[size_t(i)] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return f.GetError() == GL_NO_ERROR;
    }

    // Every pixel against the colour the test computes for its centre (u, v in 0..1).
    static void expectImage(const Image& image, const std::function<Pixel(float, float, int, int)>& expected,
                            const char* what)
    {
        int mismatches = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Pixel want = expected((x + 0.5f) / kSize, (y + 0.5f) / kSize, x, y);
                const Pixel& got = image[size_t(y * kSize + x)];
                bool same = true;
                for (int c = 0; c < 4; ++c)
                    same = same && std::abs(got[size_t(c)] - want[size_t(c)]) <= 1;
                if (!same && ++mismatches <= 3)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": got " << got[0] << " " << got[1] << " "
                                  << got[2] << " " << got[3] << ", want " << want[0] << " " << want[1] << " " << want[2]
                                  << " " << want[3];
            }
        }
    }

    static int byte(float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

    std::unique_ptr<platform::eagl::Context> context_;
    GLuint framebuffer_ = 0;
    GLuint target_ = 0;
    GLuint texture_ = 0;
};

TEST_P(ShaderDrawTest, ConstantColour)
{
    Image image;
    Uniforms uniforms;
    uniforms.vectors["fc0"] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (uint32_t version : {1u, 2u}) {
        ASSERT_TRUE(draw(vertex("mov op, va0", version), fragment("mov oc, fc0", version), uniforms, image));
        expectImage(image, [](float, float, int, int) { return Pixel{byte(0.25f), byte(0.5f), byte(0.75f), 255}; },
                    "constant colour");
    }
}

TEST_P(ShaderDrawTest, TextureRead)
{
    const std::array<Pixel, 4> texels = {Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255}, Pixel{0, 0, 255, 255},
                                         Pixel{255, 255, 255, 128}};
    texture2x2(texels);
    Image image;
    for (uint32_t version : {1u, 2u}) {
        ASSERT_TRUE(draw(vertex("mov op, va0\nmov v0, va1", version), fragment("tex oc, v0, fs0", version), {}, image));
        expectImage(image, [&](float u, float v, int, int) { return texels[size_t(int(v * 2) * 2 + int(u * 2))]; },
                    "2x2 texture");
    }
}

TEST_P(ShaderDrawTest, MatrixTransform)
{
    // Rows of a matrix that halves x and y and moves them right by 0.25; the colour is the
    // coordinate, written through dp4s on the fragment side as well.
    const float rows[4][4] = {{0.5f, 0, 0, 0.25f}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Uniforms uniforms;
    for (int r = 0; r < 4; ++r)
        uniforms.vectors["vc" + std::to_string(r)] = {rows[r][0], rows[r][1], rows[r][2], rows[r][3]};
    uniforms.vectors["fc0"] = {1, 0, 0, 0};
    uniforms.vectors["fc1"] = {0, 1, 0, 0};
    uniforms.vectors["fc2"] = {0.5f, 0.5f, 0, 0};
    uniforms.vectors["fc3"] = {0, 0, 0, 1};
    Image image;
    ASSERT_TRUE(draw(vertex("m44 op, va0, vc0\nmov v0, va1"),
                     fragment("dp4 ft0.x, v0, fc0\ndp4 ft0.y, v0, fc1\ndp4 ft0.z, v0, fc2\ndp4 ft0.w, v0, fc3\nmov oc, ft0"),
                     uniforms, image));
    expectImage(image, [&](float u, float v, int, int) {
        // The pixel centre in clip space, mapped back through the transform onto the quad.
        const float cx = u * 2 - 1, cy = v * 2 - 1;
        const float qx = (cx - rows[0][3]) / rows[0][0], qy = cy / rows[1][1];
        if (qx < -1 || qx > 1 || qy < -1 || qy > 1)
            return Pixel{0, 0, 0, 0};
        const float s = (qx + 1) / 2, t = (qy + 1) / 2;
        return Pixel{byte(s), byte(t), byte(0.5f * s + 0.5f * t), 255};
    }, "dp4 transform");
}

TEST_P(ShaderDrawTest, Comparisons)
{
    Uniforms uniforms;
    uniforms.vectors["fc0"] = {0.5f, 0.3f, 0.5f, 0.5f};
    uniforms.vectors["fc1"] = {0.75f, 0.75f, 0.75f, 0.75f};
    uniforms.vectors["fc2"] = {0.25f, 0.25f, 0.25f, 0.25f};
    Image image;
    ASSERT_TRUE(draw(vertex("mov op, va0\nmov v0, va1"),
                     fragment("sge ft0, v0, fc0\nslt ft1, v0, fc0\nmul ft0, ft0, fc1\nmul ft1, ft1, fc2\nadd oc, ft0, ft1"),
                     uniforms, image));
    const float threshold[4] = {0.5f, 0.3f, 0.5f, 0.5f};
    expectImage(image, [&](float u, float v, int, int) {
        const float value[4] = {u, v, 0, 1};
        Pixel p;
        for (int c = 0; c < 4; ++c)
            p[size_t(c)] = byte(value[c] >= threshold[c] ? 0.75f : 0.25f);
        return p;
    }, "sge/slt");
}

TEST_P(ShaderDrawTest, Kill)
{
    Uniforms uniforms;
    uniforms.vectors["fc0"] = {0.5f, 0.25f, 0, 0};
    uniforms.vectors["fc1"] = {1, 1, 0, 1};
    Image image;
    // Version 1 keeps the rest of the program inside the kill's block; version 2 discards at once.
    for (uint32_t version : {1u, 2u}) {
        ASSERT_TRUE(draw(vertex("mov op, va0\nmov v0, va1", version),
                         fragment("sub ft0, v0, fc0\nkil ft0.x\nkil ft0.y\nmov oc, fc1", version), uniforms, image));
        expectImage(image, [](float u, float v, int, int) {
            return u - 0.5f < 0 || v - 0.25f < 0 ? Pixel{0, 0, 0, 0} : Pixel{255, 255, 0, 255};
        }, "kil");
    }
}

TEST_P(ShaderDrawTest, AttributesAtCompactedIndices)
{
    // Attribute 2 carries the position too; only attributes 1 and 2 are used, so they are fed at 0 and 1.
    Image image;
    ASSERT_TRUE(draw(vertex("mov op, va2\nmov v0, va1", 2), fragment("mov oc, v0", 2), {}, image));
    expectImage(image, [](float u, float v, int, int) { return Pixel{byte(u), byte(v), 0, 255}; }, "compacted attributes");
}

TEST_P(ShaderDrawTest, TemporaryWrittenInOneBranchReadsZeroAfterTheBlock)
{
    // The outermost "els" starts from the "ife" branch's masks, so t0 counts as written after the
    // block although only one branch writes it; where the other branch ran it reads 0.
    Uniforms uniforms;
    uniforms.vectors["fc0"] = {0.5f, 0, 0, 0};
    uniforms.vectors["fc1"] = {1, 0.5f, 0.25f, 1};
    Image image;
    ASSERT_TRUE(draw(vertex("mov op, va0\nmov v0, va1", 2),
                     fragment("ifl v0.x, fc0.x\nmov ft0, fc1\nels\nmov ft1, fc1\neif\nmov oc, ft0", 2), uniforms, image));
    expectImage(image, [](float u, float, int, int) {
        return u < 0.5f ? Pixel{255, byte(0.5f), byte(0.25f), 255} : Pixel{0, 0, 0, 0};
    }, "one-branch temporary");
}

TEST_P(ShaderDrawTest, TranslatedProgramsDoWithoutTheLocationCache)
{
    static int queries = 0;
    platform::eagl::GLFunctions table = platform::eagl::mesaGLFunctions();
    table.GetUniformLocation = [](GLuint program, const GLchar* name) {
        ++queries;
        return platform::eagl::mesaGLFunctions().GetUniformLocation(program, name);
    };
    const std::vector<uint8_t> vs = vertex("mov op, va0");
    const std::vector<uint8_t> fs = fragment("mov oc, fc0");
    ProgramInfo vertexInfo;
    ProgramInfo fragmentInfo;
    parseProgramInfo(vs.data(), vs.size(), vertexInfo);
    parseProgramInfo(fs.data(), fs.size(), fragmentInfo);
    ShaderTranslator translator;
    ASSERT_TRUE(translator.translateBasic(ShaderTranslator::kVertex, vs.data(), vs.size(), vertexInfo));
    ASSERT_TRUE(translator.translateBasic(ShaderTranslator::kFragment, fs.data(), fs.size(), fragmentInfo));
    auto program = translator.compileAndLink();
    ASSERT_TRUE(program);
    platform::eagl::useGLFunctions(&table);
    static const char kName[] = "fc0";
    const float values[4] = {};
    queries = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(program->setUniform4fv(kName, values, 1));
    platform::eagl::useGLFunctions(nullptr);
    EXPECT_EQ(queries, 3);
}

TEST_P(ShaderDrawTest, EveryTranslationLinks)
{
    std::vector<testing::TranslationCase> all = testing::goldenCases();
    all.insert(all.end(), testing::tableCases().begin(), testing::tableCases().end());
    for (const auto& c : all) {
        if (c.target.glslVersion != glslVersion())
            continue;
        const testing::TranslatedPair pair = testing::translatePair(c);
        ASSERT_TRUE(pair.ok) << c.name;
        GLProgram program(pair.vertex, pair.fragment);
        std::vector<render::AttributeBinding> bindings;
        for (const auto& [index, name] : pair.vertexText.attributes)
            bindings.push_back({index, name});
        EXPECT_TRUE(program.link(bindings)) << c.name << "\n" << pair.vertex << "\n" << pair.fragment;
    }
}

INSTANTIATE_TEST_SUITE_P(GLES, ShaderDrawTest, ::testing::Values(platform::eagl::kOpenGLES2, platform::eagl::kOpenGLES3),
                         [](const auto& info) { return info.param == platform::eagl::kOpenGLES2 ? "ES2" : "ES3"; });

} // namespace
} // namespace stage3d::shader
