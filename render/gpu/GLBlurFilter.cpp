#include "render/gpu/GLFilter.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/ShaderProgram.h"
#include "render/soft/filters/PlayerBlurFilter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace render {

namespace {

using display::SRECT;

constexpr int32_t kMaxTaps = 9;
constexpr uint32_t kCopyCode = 260, kFirstCopyCode = 261, kHalvingCode = 262, kTapCode = 263, kScaleUpCode = 264;

float axisRadius(double blur, float scale, float factor)
{
    const float radius = float(std::max((blur - 1) * scale + 1, 1.0)) * factor * 0.5f;
    return radius <= 1 ? 0 : radius;
}

// Halves the size while the radius left exceeds 4 pixels.
void downsample(float radius, int32_t size, int32_t& steps, float& factor)
{
    steps = 0;
    factor = 1;
    while (radius > 4 && size >= 1) {
        const int32_t halved = (size + 1) / 2;
        factor *= float(size) / float(halved);
        ++steps;
        radius /= 2;
        size = halved;
    }
}

int32_t tapCount(float radius, float factor)
{
    const float q = radius / factor;
    return q == 0 ? 0 : q <= 2 ? 3 : q <= 4 ? 5 : q <= 6 ? 7 : 9;
}

float normalised(std::vector<float>& weights)
{
    float sum = 0;
    for (size_t i = 1; i < weights.size(); ++i)
        sum += weights[i];
    const float total = 1 + 2 * sum;
    for (float& w : weights)
        w /= total;
    return total;
}

} // namespace

GLBlurFilter::Kernel GLBlurFilter::plan(int32_t quality, double blurX, double blurY, float scaleX, float scaleY, int32_t width, int32_t height)
{
    Kernel kernel;
    const float factor = PlayerFilter::passFactor(quality);
    kernel.radiusX = axisRadius(blurX, scaleX, factor);
    kernel.radiusY = axisRadius(blurY, scaleY, factor);
    downsample(kernel.radiusX, width, kernel.stepsX, kernel.factorX);
    downsample(kernel.radiusY, height, kernel.stepsY, kernel.factorY);
    kernel.tapsX = tapCount(kernel.radiusX, kernel.factorX);
    kernel.tapsY = tapCount(kernel.radiusY, kernel.factorY);
    return kernel;
}

std::vector<float> GLBlurFilter::gaussianWeights(int32_t n, float radius, float step)
{
    std::vector<float> weights(size_t(std::max(n, 1)), 1.0f);
    const float sigma = radius / 3;
    for (int32_t i = 1; i < n; ++i)
        weights[size_t(i)] = std::exp(-(float(i) * step) * (float(i) * step) / (2 * sigma * sigma));
    normalised(weights);
    return weights;
}

std::vector<float> GLBlurFilter::boxWeights(int32_t n, float radius, float step)
{
    std::vector<float> weights(size_t(std::max(n, 1)), 1.0f);
    const float covered = std::max(radius / step - 0.5f, 0.0f);
    for (int32_t i = 1; i < n; ++i)
        weights[size_t(i)] = covered >= float(i) ? 1.0f : covered > float(i - 1) ? covered - float(i - 1) : 0.0f;
    normalised(weights);
    return weights;
}

int32_t GLBlurFilter::planPasses(const SRECT& input)
{
    width0_ = input.xmax - input.xmin;
    height0_ = input.ymax - input.ymin;
    kernel_ = plan(filter_.quality, filter_.blurX, filter_.blurY, scaleX_, scaleY_, width0_, height0_);
    passes_ = filter_.quality == 0 ? 1 : std::max(kernel_.stepsX, kernel_.stepsY) + 4;
    return passes_;
}

void GLBlurFilter::describePass(int32_t pass, const SRECT& input, Pass& out)
{
    copyInPlace(input, out);
    if (filter_.quality == 0) {
        out.code = kCopyCode;
        return;
    }
    const int32_t halvings = std::max(kernel_.stepsX, kernel_.stepsY);
    out.smooth = pass > 0;
    if (pass <= halvings) {
        out.code = pass == 0 ? kFirstCopyCode : kHalvingCode;
        constexpr float kTransparent[4] = {};
        describeHalving(input, pass > 0 && pass <= kernel_.stepsX, pass > 0 && pass <= kernel_.stepsY, pass == halvings, kTransparent, out);
        return;
    }
    if (pass < passes_ - 1) {
        // Blurred where it lies, margin and all.
        const bool across = pass == passes_ - 3;
        out.code = kTapCode | uint32_t(across ? kernel_.tapsX : kernel_.tapsY) << 16;
        std::copy(out.source, out.source + 4, out.destination);
        out.target = input;
        out.flags = kClear | kScissorClear;
        return;
    }
    // Back to the size given, grown by the radius.
    out.code = kScaleUpCode;
    const int32_t cx = int32_t(std::ceil(kernel_.radiusX)), cy = int32_t(std::ceil(kernel_.radiusY));
    const float w = float(input.xmax - input.xmin - 2 * kMargin), h = float(input.ymax - input.ymin - 2 * kMargin);
    const float growX = float(cx) * w / float(width0_), growY = float(cy) * h / float(height0_);
    const float source[4] = {input.xmin + kMargin - growX, input.ymin + kMargin - growY, input.xmin + kMargin + w + growX,
                             input.ymin + kMargin + h + growY};
    std::copy(source, source + 4, out.source);
    const float destination[4] = {0, 0, float(width0_ + 2 * cx), float(height0_ + 2 * cy)};
    std::copy(destination, destination + 4, out.destination);
    out.target = SRECT{0, width0_ + 2 * cx, 0, height0_ + 2 * cy};
    out.hasOffset = true;
    out.offsetX = float(-cx);
    out.offsetY = float(-cy);
}

void GLBlurFilter::addShaderCode(int32_t pass, const Pass&, ProgramText& text)
{
    if (filter_.quality == 0 || pass < passes_ - 3 || pass == passes_ - 1)
        return;
    appendTapShader(text, pass == passes_ - 3 ? kernel_.tapsX : kernel_.tapsY);
}

void GLBlurFilter::appendTapShader(ProgramText& text, int32_t taps)
{
    const int32_t n = std::min(taps, kMaxTaps);
    if (n < 3)
        return;
    const int32_t pairs = n / 2;
    text.appendHeader(ProgramText::kFragment, "uniform float weight[" + std::to_string(pairs + 1) + "];\n");
    text.appendHeader(ProgramText::kVertex, "uniform vec2 offset[" + std::to_string(pairs) + "];\n");
    for (int32_t i = 0; i <= n - 2; ++i) {
        const std::string varying = "vec2 v_tapCoord" + std::to_string(i) + ";\n";
        text.appendHeader(ProgramText::kFragment, "varying highp " + varying);
        text.appendHeader(ProgramText::kVertex, "varying " + varying);
    }
    text.appendBody(ProgramText::kFragment, "cur_color *= weight[0];\n");
    for (int32_t k = 0; k < pairs; ++k) {
        const std::string a = std::to_string(2 * k), b = std::to_string(2 * k + 1), w = std::to_string(k + 1), o = std::to_string(k);
        text.appendBody(ProgramText::kFragment, "  cur_color += (texture2D(u_texture, v_tapCoord" + a + ")+\n\t\t\t\t   texture2D(u_texture, v_tapCoord" + b +
                                                    "))*weight[" + w + "];\n");
        text.appendBody(ProgramText::kVertex, "  v_tapCoord" + a + " = v_texCoord + offset[" + o + "];\n  v_tapCoord" + b + " = v_texCoord - offset[" + o + "];\n");
    }
}

void GLBlurFilter::setUniforms(int32_t pass, const Pass&, ShaderProgram& program, float texelX, float texelY)
{
    if (filter_.quality == 0 || pass < passes_ - 3 || pass == passes_ - 1)
        return;
    setTapUniforms(program, kernel_, pass == passes_ - 3, filter_.quality == 1, texelX, texelY);
}

void GLBlurFilter::setTapUniforms(ShaderProgram& program, const Kernel& kernel, bool across, bool box, float texelX, float texelY)
{
    const int32_t n = std::min(across ? kernel.tapsX : kernel.tapsY, kMaxTaps);
    if (n < 3)
        return;
    const float radius = across ? kernel.radiusX : kernel.radiusY;
    const float factor = across ? kernel.factorX : kernel.factorY;
    const std::vector<float> w = box ? boxWeights(n, radius, factor) : gaussianWeights(n, radius, factor);
    // Each pair of neighbouring taps is one linear sample between them.
    std::vector<float> weights {w[0]};
    std::vector<float> offsets;
    for (int32_t k = 1; 2 * k <= n - 1; ++k) {
        const float first = w[size_t(2 * k - 1)], second = w[size_t(2 * k)];
        const float sum = first + second;
        const float at = float(2 * k - 1) + (sum == 0 ? 0 : second / sum);
        weights.push_back(sum);
        offsets.insert(offsets.end(), {across ? at * texelX : 0, across ? 0 : at * texelY});
    }
    program.setUniform1fv("weight", weights.data(), int32_t(weights.size()));
    program.setUniform2fv("offset", offsets.data(), int32_t(offsets.size() / 2));
}

void GLBlurFilter::describeHalving(const SRECT& input, bool halveX, bool halveY, bool last, const float clearColor[4], Pass& out)
{
    copyInPlace(input, out);
    const int32_t w = input.xmax - input.xmin, h = input.ymax - input.ymin;
    const int32_t halvedW = halveX ? (w + 1) / 2 : w;
    const int32_t halvedH = halveY ? (h + 1) / 2 : h;
    out.destination[2] = float(halvedW);
    out.destination[3] = float(halvedH);
    out.target = SRECT{0, halvedW, 0, halvedH};
    if (last)
        placeInMargin(out, clearColor);
}

void GLBlurFilter::placeInMargin(Pass& out, const float clearColor[4])
{
    float* destination = out.destination;
    const float w = destination[2] - destination[0], h = destination[3] - destination[1];
    const float placed[4] = {destination[0] + kMargin, destination[1] + kMargin, destination[0] + kMargin + w, destination[1] + kMargin + h};
    std::copy(placed, placed + 4, destination);
    out.target = SRECT{0, int32_t(std::ceil(placed[2])) + kMargin, 0, int32_t(std::ceil(placed[3])) + kMargin};
    out.flags |= kClear | kScissorClear;
    std::copy(clearColor, clearColor + 4, out.clearColor);
}

} // namespace render
