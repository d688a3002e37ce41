#include "render/gpu/GLFilter.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUTexture.h"
#include "render/gpu/OffscreenTarget.h"
#include "render/gpu/ProgramKey.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/ShaderProgram.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

using display::SRECT;
using platform::eagl::gl;


float rectWidth(const float r[4])
{
    return r[2] - r[0];
}

float rectHeight(const float r[4])
{
    return r[3] - r[1];
}

// Column-major: scale (sx, sy), then translation (tx, ty).
void scaleTranslate(float sx, float sy, float tx, float ty, float out[16])
{
    const float values[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    std::copy(values, values + 16, out);
}

void clearBand(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    gl().Scissor(x0, y0, x1 - x0, y1 - y0);
    gl().Clear(GL_COLOR_BUFFER_BIT);
}

} // namespace

std::unique_ptr<GLFilter> GLFilter::create(GLRenderer& renderer, PlayerFilter& filter)
{
    switch (filter.kind()) {
    case PlayerFilter::ColorMatrix:
        return std::make_unique<GLColorMatrixFilter>(renderer, static_cast<PlayerColorMatrixFilter&>(filter));
    case PlayerFilter::Blur:
        return std::make_unique<GLBlurFilter>(renderer, static_cast<PlayerBlurFilter&>(filter));
    case PlayerFilter::DropShadow:
    case PlayerFilter::Glow:
    case PlayerFilter::Bevel:
        return std::make_unique<GLShadowFilter>(renderer, static_cast<ShadowFamilyFilter&>(filter));
    case PlayerFilter::GradientGlow:
    case PlayerFilter::GradientBevel:
        return std::make_unique<GLShadowFilter>(renderer, static_cast<PlayerGradientFilter&>(filter));
    case PlayerFilter::DisplacementMap:
        return std::make_unique<GLDisplacementFilter>(renderer, static_cast<PlayerDisplacementMapFilter&>(filter));
    case PlayerFilter::Convolution:
        return std::make_unique<GLConvolutionFilter>(renderer, static_cast<PlayerConvolutionFilter&>(filter));
    default:
        return nullptr;
    }
}

void GLFilter::copyInPlace(const SRECT& input, Pass& out)
{
    const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    const float source[4] = {float(input.xmin), float(input.ymin), float(input.xmax), float(input.ymax)};
    std::copy(source, source + 4, out.source);
    const float destination[4] = {0, 0, w, h};
    std::copy(destination, destination + 4, out.destination);
    out.target = SRECT{0, int32_t(std::ceil(w)), 0, int32_t(std::ceil(h))};
}

bool GLFilter::run(GPUTexture& source, SRECT& rect, float scaleX, float scaleY)
{
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    passCount_ = 0;
    if (renderer_.contextLost() || rect.isEmpty())
        return false;
    const int32_t count = planPasses(rect);
    if (count <= 0)
        return false;
    GPUTexture* current = &source;
    SRECT input = rect;
    float offsetX = 0, offsetY = 0;
    Pass description;
    for (int32_t i = 0; i < count; ++i) {
        description = Pass();
        describePass(i, input, description);
        const bool auxiliary = description.flags & kAuxiliary;
        OffscreenTarget* target = renderer_.filterTarget(auxiliary ? GLRenderer::kFilterAuxiliary : GLRenderer::kFilterResult,
                                                         description.target.xmax, description.target.ymax);
        ShaderProgram* program = target ? buildPassProgram(description, i) : nullptr;
        if (!program || !renderer_.pushTarget(*target))
            return false;
        drawPass(*program, *current, description, i);
        renderer_.popTarget();
        ++passCount_;
        if (description.hasOffset) {
            offsetX = description.offsetX;
            offsetY = description.offsetY;
        }
        if (!auxiliary)
            renderer_.swapFilterTargets();
        // The result is the next pass's source: the auxiliary target, or the old result now in
        // the source slot.
        current = renderer_.filterTarget(auxiliary ? GLRenderer::kFilterAuxiliary : GLRenderer::kFilterSource, 0, 0);
        input = description.target;
    }
    // The chain reads the result from the result slot.
    renderer_.swapFilterTargets();
    const int32_t x = rect.xmin + int32_t(std::lround(offsetX)), y = rect.ymin + int32_t(std::lround(offsetY));
    rect = SRECT{x, x + int32_t(std::lround(rectWidth(description.destination))), y,
                 y + int32_t(std::lround(rectHeight(description.destination)))};
    return true;
}

ShaderProgram* GLFilter::buildPassProgram(const Pass& description, int32_t pass)
{
    ProgramKey key;
    key.kind = description.code;
    key.owner = uint64_t(reinterpret_cast<uintptr_t>(&renderer_));
    key.shape = uint8_t(description.flags);
    if (std::vector<uint32_t> words = keyWords(pass); !words.empty())
        key.extra = std::move(words);
    ProgramText text;
    // Texture coordinates are worked out and interpolated at high precision: at medium (16-bit floats on the
    // devices, and on Mesa) a coordinate near 1 is a fiftieth of a texel off in a texture of 100, which a blur's
    // strength turns into visible shifts of its edges.
    text.appendHeader(ProgramText::kVertex, "precision highp float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\nuniform mat4 u_modelMatrix;\n");
    text.bindAttribute(0, "a_position");
    if (description.flags & kTwoTextures) {
        text.appendHeader(ProgramText::kVertex, "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform mat4 u_textureMatrix0;\nuniform mat4 u_textureMatrix1;\n");
        text.appendBody(ProgramText::kVertex, "vec4 object_pos = vec4(a_position,0.0,1.0);\n"
                                 "v_texCoord0 = (u_textureMatrix0 * vec4(a_position,0.0,1.0) ).xy;\n"
                                 "v_texCoord1 = (u_textureMatrix1 * vec4(a_position,0.0,1.0) ).xy;\n"
                                 "vec4 world_pos = u_modelMatrix * object_pos;\n"
                                 "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,world_pos.z),1.0);\n");
        text.appendHeader(ProgramText::kFragment, "precision mediump float;\nvarying highp vec2 v_texCoord0;\nvarying highp vec2 v_texCoord1;\n"
                                     "uniform sampler2D u_texture0;\nuniform sampler2D u_texture1;\n");
        text.bindSampler(0, "u_texture0");
        text.bindSampler(1, "u_texture1");
        text.appendBody(ProgramText::kFragment, "vec4 cur_color = texture2D(u_texture0, v_texCoord0 );\n");
    } else {
        text.appendHeader(ProgramText::kVertex, "varying vec2 v_texCoord;\nuniform mat4 u_textureMatrix1;\n");
        text.appendBody(ProgramText::kVertex, "vec4 object_pos = vec4(a_position,0.0,1.0);\n"
                                 "v_texCoord = (u_textureMatrix1 * vec4(a_position,0.0,1.0) ).xy;\n"
                                 "vec4 world_pos = u_modelMatrix * object_pos;\n"
                                 "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,world_pos.z),1.0);\n");
        text.appendHeader(ProgramText::kFragment, "precision mediump float;\nvarying highp vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
        text.bindSampler(0, "u_texture");
        text.appendBody(ProgramText::kFragment, (description.flags & kConstantSource) ? "vec4 cur_color = vec4(1.0);\n"
                                                                          : "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    }
    addShaderCode(pass, description, text);
    text.appendBody(ProgramText::kFragment, "gl_FragColor = cur_color;\n");
    return renderer_.programs().program(key, text);
}

void GLFilter::drawPass(ShaderProgram& program, GPUTexture& source, const Pass& description, int32_t pass)
{
    renderer_.programs().use(&program);
    RenderTargetNode& target = *renderer_.currentTarget();
    const float* d = description.destination;
    float model[16];
    scaleTranslate(rectWidth(d), rectHeight(d), d[0], d[1], model);
    const float textureWidth = float(source.width()), textureHeight = float(source.height());
    const float* s = description.source;
    float textureMatrix[16];
    scaleTranslate(rectWidth(s) / textureWidth, rectHeight(s) / textureHeight, s[0] / textureWidth, s[1] / textureHeight, textureMatrix);
    const float view[4] = {2.0f / float(target.width()), 2.0f / float(target.height()), -1, -1};
    program.setUniform4fv("u_viewTransform", view, 1);
    program.setUniformMatrix4fv("u_modelMatrix", model, 1);
    program.setUniformMatrix4fv("u_textureMatrix1", textureMatrix, 1);
    // Two-texture passes read what the auxiliary target set aside beside the source.
    GPUTexture* second = (description.flags & kTwoTextures) ? renderer_.filterTarget(GLRenderer::kFilterAuxiliary, 0, 0) : nullptr;
    if (second) {
        const float* r = description.second;
        const float w = float(second->width()), h = float(second->height());
        float secondMatrix[16];
        scaleTranslate(rectWidth(r) / w, rectHeight(r) / h, r[0] / w, r[1] / h, secondMatrix);
        program.setUniformMatrix4fv("u_textureMatrix0", secondMatrix, 1);
    }
    renderer_.applyBlendMode(0);
    setUniforms(pass, description, program, 1.0f / textureWidth, 1.0f / textureHeight);

    const auto& f = gl();
    const float* c = description.clearColor;
    f.ClearColor(c[0], c[1], c[2], c[3]);
    if (description.flags & kScissorClear) {
        // Only the margin around the destination: the draw covers the rest.
        const SRECT& outer = description.outerScissor.isEmpty() ? description.target : description.outerScissor;
        const int32_t ix0 = int32_t(std::ceil(d[0])), iy0 = int32_t(std::ceil(d[1]));
        const int32_t ix1 = int32_t(std::floor(d[2])), iy1 = int32_t(std::floor(d[3]));
        clearBand(outer.xmin, iy0, ix0, iy1);
        clearBand(ix1, iy0, outer.xmax, iy1);
        clearBand(outer.xmin, outer.ymin, outer.xmax, iy0);
        clearBand(outer.xmin, iy1, outer.xmax, outer.ymax);
        f.Scissor(0, 0, target.width(), target.height());
    } else {
        f.Clear(GL_COLOR_BUFFER_BIT);
    }
    const int32_t mode = description.smooth ? 2 : 1;
    const int32_t sourceUnit = second ? 1 : 0;
    if (second)
        second->bind(0, mode);
    source.bind(sourceUnit, mode);
    renderer_.drawUnitQuad();
    source.unbind(sourceUnit);
    if (second)
        second->unbind(0);
    finishPass(pass);
}

} // namespace render
