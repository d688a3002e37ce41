// The GPU renderer's programs on Mesa: building a set of fill programs through the snippets and
// the program builder against compiling and linking the same sources by hand; uniforms set by
// name through the location cache against bare glUniform4fv; and frames of quads and bitmaps.
// Wall time: llvmpipe works on threads of its own.
#include "display/render/RenderTransform.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/ProgramKey.h"
#include "render/gpu/ProgramSet.h"
#include "render/gpu/ProgramSnippets.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/RenderTargetNode.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/ShaderProgram.h"
#include "stage3d/GLProgram.h"
#include "stage3d/ShaderTranslator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using platform::eagl::Context;
using platform::eagl::gl;

struct CurrentContext
{
    CurrentContext() : context(Context::create(platform::eagl::kOpenGLES2))
    {
        if (context)
            Context::setCurrent(context.get());
    }
    ~CurrentContext() { Context::setCurrent(nullptr); }
    std::unique_ptr<Context> context;
};

std::vector<render::ProgramKey> fillKeys()
{
    std::vector<render::ProgramKey> keys;
    for (uint32_t kind : {render::ProgramKey::kSolidFill, render::ProgramKey::kBitmapFill, render::ProgramKey::kGradientFill})
        for (uint8_t shape : {0x00, 0x30, 0x01})
            for (uint16_t flags : {0x0000, 0x0001, 0x0008}) {
                render::ProgramKey key;
                key.kind = kind;
                key.shape = kind == render::ProgramKey::kGradientFill ? shape : uint8_t(shape & 0xF0);
                key.flags = kind == render::ProgramKey::kBitmapFill ? flags : 0;
                key.blendMode = 1;
                keys.push_back(key);
            }
    return keys;
}

void BM_ProgramSetBuild(benchmark::State& state)
{
    CurrentContext current;
    if (!current.context) {
        state.SkipWithError("no EGL context");
        return;
    }
    const std::vector<render::ProgramKey> keys = fillKeys();
    stage3d::ShaderTranslator translator;
    for (auto _ : state) {
        render::ProgramSet programs(translator, render::ProgramFeatures{});
        for (const render::ProgramKey& key : keys)
            benchmark::DoNotOptimize(programs.program(key));
        gl().Finish();
    }
}
BENCHMARK(BM_ProgramSetBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint rawShader(GLenum type, const std::string& source)
{
    const auto& f = gl();
    GLuint shader = f.CreateShader(type);
    const GLchar* text = source.c_str();
    f.ShaderSource(shader, 1, &text, nullptr);
    f.CompileShader(shader);
    return shader;
}

void BM_RawCompileAndLink(benchmark::State& state)
{
    CurrentContext current;
    if (!current.context) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::vector<render::ProgramText> texts;
    for (const render::ProgramKey& key : fillKeys())
        texts.push_back(render::fillProgramText(key, render::ProgramFeatures{}));
    const auto& f = gl();
    for (auto _ : state) {
        std::vector<GLuint> names;
        for (const render::ProgramText& text : texts) {
            GLuint program = f.CreateProgram();
            GLuint fragment = rawShader(GL_FRAGMENT_SHADER, text.source(render::ProgramText::kFragment));
            GLuint vertex = rawShader(GL_VERTEX_SHADER, text.source(render::ProgramText::kVertex));
            f.AttachShader(program, vertex);
            f.AttachShader(program, fragment);
            for (const render::AttributeBinding& binding : text.attributes())
                f.BindAttribLocation(program, binding.index, binding.name.c_str());
            f.LinkProgram(program);
            f.DeleteShader(vertex);
            f.DeleteShader(fragment);
            names.push_back(program);
        }
        f.Finish();
        for (GLuint program : names)
            f.DeleteProgram(program);
    }
}
BENCHMARK(BM_RawCompileAndLink)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char kColorName[] = "u_solidColor";

std::unique_ptr<render::ShaderProgram> solidProgram(stage3d::ShaderTranslator& translator)
{
    render::ProgramKey key;
    key.kind = render::ProgramKey::kSolidFill;
    key.blendMode = 1;
    return render::fillProgramText(key, render::ProgramFeatures{}).build(translator);
}

void BM_SetUniform4fvByName(benchmark::State& state)
{
    CurrentContext current;
    stage3d::ShaderTranslator translator;
    auto program = current.context ? solidProgram(translator) : nullptr;
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (auto _ : state)
        program->setUniform4fv(kColorName, values, 1);
}
BENCHMARK(BM_SetUniform4fvByName);

void BM_BareUniform4fv(benchmark::State& state)
{
    CurrentContext current;
    stage3d::ShaderTranslator translator;
    auto program = current.context ? solidProgram(translator) : nullptr;
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    const GLint location = static_cast<stage3d::GLProgram*>(program.get())->uniformLocation(kColorName);
    const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const auto& f = gl();
    for (auto _ : state)
        f.Uniform4fv(location, 1, values);
}
BENCHMARK(BM_BareUniform4fv);

class Framebuffer final : public render::RenderTargetNode
{
public:
    Framebuffer(int32_t width, int32_t height) : width_(width), height_(height)
    {
        const auto& f = gl();
        f.GenFramebuffers(1, &framebuffer_);
        f.GenRenderbuffers(1, &colour_);
        f.BindRenderbuffer(GL_RENDERBUFFER, colour_);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        prepare();
    }
    ~Framebuffer() override
    {
        gl().DeleteFramebuffers(1, &framebuffer_);
        gl().DeleteRenderbuffers(1, &colour_);
    }
    bool bind(render::GLRenderer& renderer) override
    {
        gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl().Viewport(0, 0, width_, height_);
        return RenderTargetNode::bind(renderer);
    }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }

private:
    int32_t width_, height_;
    GLuint framebuffer_ = 0, colour_ = 0;
};

// 200 solid quads and 50 bitmap quads per frame, on a 1024 x 768 target.
void BM_QuadsAndBitmapsFrame(benchmark::State& state)
{
    CurrentContext current;
    if (!current.context) {
        state.SkipWithError("no EGL context");
        return;
    }
    stage3d::ShaderTranslator translator;
    render::GLRenderer renderer(translator, render::ProgramFeatures{});
    Framebuffer target(1024, 768);
    render::RendererTexture texture(renderer, 0);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xC0);
    if (!texture.allocate(64, 64, 15) || !texture.upload(0, 0, 64, 64, pixels.data(), 64 * 4, 15)) {
        state.SkipWithError("no texture");
        return;
    }
    render::GPUBitmapFill bitmap;
    bitmap.texture = &texture;
    bitmap.hasAlpha = true;
    display::RenderTransform draw;
    draw.matrix = display::MATRIX::scaleFixed(20 << 16, 20 << 16);
    for (auto _ : state) {
        renderer.pushTarget(target);
        renderer.clear(nullptr, 0xFFFFFFFF);
        for (int i = 0; i < 200; ++i) {
            const render::GPUSolidFill solid(0x80000000u | uint32_t(i * 0x10101));
            const float x = float(i % 20 * 50), y = float(i / 20 * 70);
            if (renderer.setupFillProgram(draw, 0, solid, nullptr, 0))
                renderer.drawRect(x, y, x + 60, y + 60);
        }
        for (int i = 0; i < 50; ++i) {
            const float x = float(i % 10 * 100), y = float(i / 10 * 150);
            if (renderer.setupFillProgram(draw, 0, bitmap, nullptr, 0))
                renderer.drawRect(x, y, x + 64, y + 64);
        }
        renderer.popTarget();
        gl().Finish();
    }
    state.counters["draw calls"] = 250;
    state.counters["program switches"] = 2;
}
BENCHMARK(BM_QuadsAndBitmapsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
