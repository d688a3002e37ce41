// The one- and two-pass GPU filters: colour matrix and convolution.

#include "render/gpu/GLFilter.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/ShaderProgram.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace render {

namespace {

using display::SRECT;

constexpr char kUnpremultiply[] = "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n";
constexpr char kPremultiply[] = "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n";

// Pass codes.
constexpr uint32_t kColorMatrixCode = 257;
constexpr uint32_t kConvolutionPrepareCode = 0x10102;
constexpr uint32_t kConvolutionCode = 259;

std::string glslFloat(float value)
{
    std::string text = std::to_string(double(value));
    return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
}

} // namespace

void GLColorMatrixFilter::describePass(int32_t, const SRECT& input, Pass& out)
{
    out.code = kColorMatrixCode;
    copyInPlace(input, out);
}

void GLColorMatrixFilter::addShaderCode(int32_t, const Pass&, ProgramText& text)
{
    text.appendHeader(ProgramText::kFragment, "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    text.appendBody(ProgramText::kFragment, kUnpremultiply);
    text.appendBody(ProgramText::kFragment, "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n");
    text.appendBody(ProgramText::kFragment, kPremultiply);
}

void GLColorMatrixFilter::setUniforms(int32_t, const Pass&, ShaderProgram& program, float, float)
{
    const float* m = filter_.matrix;
    // Column j holds row j of the filter's matrix: the product with a row vector dots each row.
    float columns[16];
    float bias[4];
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t i = 0; i < 4; ++i)
            columns[row * 4 + i] = m[row * 5 + i];
        bias[row] = m[row * 5 + 4] / 256.0f;
    }
    program.setUniformMatrix4fv("u_colorFilterMatrix", columns, 1);
    program.setUniform4fv("u_colorFilterBias", bias, 1);
}

int32_t GLConvolutionFilter::entries() const
{
    return filter_.matrix() ? filter_.matrixX * filter_.matrixY : 0;
}

float GLConvolutionFilter::weight(int32_t entry) const
{
    const float divisor = filter_.divisor == 0 ? 1.0f : filter_.divisor;
    return filter_.matrix()[entry] / divisor;
}

int32_t GLConvolutionFilter::planPasses(const SRECT&)
{
    if (entries() <= 0)
        return 1;
    centreX_ = int32_t(std::ceil((filter_.matrixX - 1) / 2.0));
    centreY_ = int32_t(std::ceil((filter_.matrixY - 1) / 2.0));
    return 2;
}

void GLConvolutionFilter::describePass(int32_t pass, const SRECT& input, Pass& out)
{
    copyInPlace(input, out);
    if (entries() <= 0 || pass == 0) {
        out.code = kConvolutionPrepareCode;
        if (entries() > 0 && !filter_.clamp) {
            // A margin of the filter's colour for the taps that reach beyond the image.
            const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
            const float destination[4] = {float(centreX_), float(centreY_), float(centreX_) + w, float(centreY_) + h};
            std::copy(destination, destination + 4, out.destination);
            out.target = SRECT{0, int32_t(w) + 2 * centreX_, 0, int32_t(h) + 2 * centreY_};
            out.flags = kClear | kScissorClear;
            const uint32_t c = filter_.color;
            const float colour[4] = {float(c >> 16 & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                                     float(c >> 24) / 255.0f};
            std::copy(colour, colour + 4, out.clearColor);
        }
        return;
    }
    // The image in place inside its margin (or, clamped, all of it) convolved into the origin.
    if (!filter_.clamp) {
        const float w = float(input.xmax - input.xmin - 2 * centreX_), h = float(input.ymax - input.ymin - 2 * centreY_);
        const float source[4] = {float(input.xmin + centreX_), float(input.ymin + centreY_), float(input.xmin + centreX_) + w,
                                 float(input.ymin + centreY_) + h};
        std::copy(source, source + 4, out.source);
        const float destination[4] = {0, 0, w, h};
        std::copy(destination, destination + 4, out.destination);
        out.target = SRECT{0, int32_t(w), 0, int32_t(h)};
    }
    out.smooth = true;
    out.code = kConvolutionCode | (filter_.bias != 0 ? 0x10000u : 0) | (filter_.clamp ? 0x20000u : 0) |
               (filter_.preserveAlpha ? 0x40000u : 0) | uint32_t(entries()) << 19;
}

void GLConvolutionFilter::addShaderCode(int32_t pass, const Pass&, ProgramText& text)
{
    if (entries() <= 0 || pass == 0) {
        text.appendBody(ProgramText::kFragment, kUnpremultiply);
        return;
    }
    const int32_t n = entries();
    const bool uniformArrays = n <= kMaxUniformEntries;
    if (uniformArrays)
        text.appendHeader(ProgramText::kFragment, "uniform vec2 u_offsets[" + std::to_string(n) + "];\nuniform float u_weights[" + std::to_string(n) + "];\n");
    else
        text.appendHeader(ProgramText::kFragment, "uniform vec2 u_texel;\n");
    if (filter_.bias != 0)
        text.appendHeader(ProgramText::kFragment, "uniform float u_bias;\n");
    if (filter_.clamp)
        text.appendHeader(ProgramText::kFragment, "uniform vec2 u_texMinBound;\nuniform vec2 u_texMaxBound;\n");
    if (filter_.preserveAlpha)
        text.appendBody(ProgramText::kFragment, "float alpha = cur_color.a;\n");
    text.appendBody(ProgramText::kFragment, "cur_color = vec4(0.0);\n");
    auto tap = [&](const std::string& offset, const std::string& weightText) {
        text.appendBody(ProgramText::kFragment, filter_.clamp ? "  texPos = clamp(v_texCoord + " + offset + ",u_texMinBound,u_texMaxBound);\n"
                                                 : "  texPos = v_texCoord + " + offset + ";\n");
        text.appendBody(ProgramText::kFragment, "  cur_color += vec4(" + weightText + ") * texture2D(u_texture,texPos);\n");
    };
    text.appendBody(ProgramText::kFragment, "vec2 texPos;\n");
    if (uniformArrays) {
        text.appendBody(ProgramText::kFragment, "for( int i = 0; i<" + std::to_string(n) + "; ++i ){\n");
        tap("u_offsets[i]", "u_weights[i]");
        text.appendBody(ProgramText::kFragment, "}\n");
    } else {
        // Too many entries for uniform arrays: every tap is written out with its weight.
        for (int32_t r = 0; r < filter_.matrixY; ++r) {
            for (int32_t c = 0; c < filter_.matrixX; ++c) {
                const float w = weight(r * filter_.matrixX + c);
                if (w != 0)
                    tap("vec2(" + glslFloat(float(c - centreX_)) + "," + glslFloat(float(centreY_ - r)) + ")*u_texel", glslFloat(w));
            }
        }
    }
    if (filter_.bias != 0)
        text.appendBody(ProgramText::kFragment, "cur_color += vec4(u_bias);\n");
    if (filter_.preserveAlpha)
        text.appendBody(ProgramText::kFragment, "cur_color.a = alpha;\n");
    text.appendBody(ProgramText::kFragment, kPremultiply);
}

std::vector<uint32_t> GLConvolutionFilter::keyWords(int32_t pass) const
{
    if (pass == 0 || entries() <= kMaxUniformEntries)
        return {};
    std::vector<uint32_t> words {uint32_t(filter_.matrixX)};
    for (int32_t i = 0; i < entries(); ++i)
        words.push_back(std::bit_cast<uint32_t>(weight(i)));
    return words;
}

void GLConvolutionFilter::setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY)
{
    if (entries() <= 0 || pass == 0)
        return;
    const int32_t n = entries();
    if (n <= kMaxUniformEntries) {
        std::vector<float> offsets;
        std::vector<float> weights;
        for (int32_t r = 0; r < filter_.matrixY; ++r) {
            for (int32_t c = 0; c < filter_.matrixX; ++c) {
                offsets.insert(offsets.end(), {float(c - centreX_) * texelX, -float(r - centreY_) * texelY});
                weights.push_back(weight(r * filter_.matrixX + c));
            }
        }
        program.setUniform2fv("u_offsets", offsets.data(), n);
        program.setUniform1fv("u_weights", weights.data(), n);
    } else {
        program.setUniform2f("u_texel", texelX, texelY);
    }
    if (filter_.bias != 0)
        program.setUniform1f("u_bias", filter_.bias / 255.0f);
    if (filter_.clamp) {
        const float* s = description.source;
        program.setUniform2f("u_texMinBound", s[0] * texelX, s[1] * texelY);
        program.setUniform2f("u_texMaxBound", s[2] * texelX, s[3] * texelY);
    }
}

} // namespace render
