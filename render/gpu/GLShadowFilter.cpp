#include "render/gpu/GLFilter.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/ShaderProgram.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GradientRamp.h"
#include "render/soft/filters/PlayerGradientFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

using display::SRECT;

constexpr int32_t kRampUnit = 2;
constexpr uint32_t kSetAsideCode = 267, kMaskCode = 268, kShadowHalvingCode = 269, kShadowTapCode = 270, kComposeCode = 271;

// A colour 0xAARRGGBB premultiplied, channels in 0..1.
void premultipliedColour(uint32_t argb, float out[4])
{
    const float a = float(argb >> 24) / 255.0f;
    out[0] = float(argb >> 16 & 0xFF) / 255.0f * a;
    out[1] = float(argb >> 8 & 0xFF) / 255.0f * a;
    out[2] = float(argb & 0xFF) / 255.0f * a;
    out[3] = a;
}

const char* compositionLine(bool knockout, bool inner, bool glowLike, bool full, bool compositeSource)
{
    if (knockout && inner)
        return "cur_color = dropShadow * vec4(cur_color.a);\n";
    if (knockout)
        return glowLike && full ? "cur_color = dropShadow;\n" : "cur_color = dropShadow * vec4(1.0-cur_color.a);\n";
    if (inner)
        return compositeSource ? "cur_color.rgb = cur_color.rgb * vec3(1.0/cur_color.a);\nif( cur_color.a == 0.0 ) cur_color.rgb = vec3(0.0);\n"
                                 "cur_color.rgb = cur_color.rgb*vec3(1.0-dropShadow.a) + dropShadow.rgb;\ncur_color.rgb *= vec3(cur_color.a);\n"
                               : "cur_color = dropShadow * vec4(cur_color.a);\n";
    if (glowLike)
        return full ? "cur_color = cur_color*vec4(1.0-dropShadow.a) + dropShadow;\n" : "cur_color = cur_color + dropShadow*vec4(1.0-cur_color.a);\n";
    return compositeSource ? "cur_color = cur_color +dropShadow*vec4(1.0-cur_color.a);\n" : "cur_color = dropShadow;\n";
}

} // namespace

GLShadowFilter::GLShadowFilter(GLRenderer& renderer, PlayerGradientFilter& filter) : GLFilter(renderer), filter_(filter), gradient_(&filter)
{
}

bool GLShadowFilter::bevel() const
{
    return filter_.twoSided;
}

uint32_t GLShadowFilter::kindBits() const
{
    return uint32_t(filter_.kind()) | (filter_.compositeSource ? 0x100u : 0) | (filter_.knockout ? 0x200u : 0) | (filter_.inner ? 0x400u : 0) |
           (bevel() ? 0x800u : 0) | (filter_.onTop ? 0x1000u : 0);
}

int32_t GLShadowFilter::planPasses(const SRECT& input)
{
    const int32_t w = input.xmax - input.xmin, h = input.ymax - input.ymin;
    if (w <= 0 || h <= 0)
        return passes_ = 0;
    offsetX_ = int32_t(std::floor(std::cos(filter_.angle) * scaleX_ * filter_.distance + 0.5));
    offsetY_ = int32_t(std::floor(std::sin(filter_.angle) * scaleY_ * filter_.distance + 0.5));
    // Filter targets count rows from the bottom: down on the stage is down the rows there.
    if (renderer_.flipY())
        offsetY_ = -offsetY_;
    kernel_ = GLBlurFilter::plan(filter_.quality, filter_.blurX, filter_.blurY, scaleX_, scaleY_, w, h);
    passes_ = std::max(kernel_.stepsX, kernel_.stepsY) + 5;
    const int32_t cx = int32_t(std::ceil(kernel_.radiusX)), cy = int32_t(std::ceil(kernel_.radiusY));
    if (bevel()) {
        left_ = right_ = cx + std::abs(offsetX_);
        top_ = bottom_ = cy + std::abs(offsetY_);
    } else {
        left_ = float(offsetX_) < kernel_.radiusX ? cx - offsetX_ : 0;
        right_ = float(offsetX_) + kernel_.radiusX > 0 ? offsetX_ + cx : 0;
        top_ = float(offsetY_) < kernel_.radiusY ? cy - offsetY_ : 0;
        bottom_ = float(offsetY_) + kernel_.radiusY > 0 ? offsetY_ + cy : 0;
    }
    // Inner kinds blur the inverted mask: solid outside the object.
    const float clear = filter_.inner && filter_.kind() != PlayerFilter::GradientGlow ? 1.0f : 0.0f;
    std::fill(clearColor_, clearColor_ + 4, clear);
    return passes_;
}

void GLShadowFilter::describePass(int32_t pass, const SRECT& input, Pass& out)
{
    copyInPlace(input, out);
    const uint32_t kind = kindBits() << 16;
    const int32_t w = input.xmax - input.xmin, h = input.ymax - input.ymin;
    const int32_t halvings = std::max(kernel_.stepsX, kernel_.stepsY);
    out.smooth = pass > 1;
    if (pass == 0) {
        // The object set aside with a transparent pixel around it.
        out.code = kSetAsideCode | kind;
        out.flags = kClear | kScissorClear | kAuxiliary;
        const float destination[4] = {1, 1, float(w + 1), float(h + 1)};
        std::copy(destination, destination + 4, out.destination);
        out.target = SRECT{0, w + 2, 0, h + 2};
        object_ = SRECT{1, w + 1, 1, h + 1};
        return;
    }
    if (pass == 1) {
        out.code = kMaskCode | kind;
        const float source[4] = {float(input.xmin + 1), float(input.ymin + 1), float(input.xmax - 1), float(input.ymax - 1)};
        std::copy(source, source + 4, out.source);
        out.destination[2] = float(w - 2);
        out.destination[3] = float(h - 2);
        out.target = SRECT{0, w - 2, 0, h - 2};
        if (halvings == 0)
            GLBlurFilter::placeInMargin(out, clearColor_);
        return;
    }
    if (pass <= halvings + 1) {
        out.code = kShadowHalvingCode | kind;
        GLBlurFilter::describeHalving(input, pass - 1 <= kernel_.stepsX, pass - 1 <= kernel_.stepsY, pass == halvings + 1, clearColor_, out);
        out.smooth = true;
        return;
    }
    if (pass < passes_ - 1) {
        // The mask blurred where it lies, margin and all.
        out.code = kShadowTapCode | uint32_t(pass == passes_ - 3 ? kernel_.tapsX : kernel_.tapsY) << 28;
        std::copy(out.source, out.source + 4, out.destination);
        out.target = input;
        out.flags = kClear | kScissorClear;
        std::copy(clearColor_, clearColor_ + 4, out.clearColor);
        return;
    }
    // The object (texture 0) composed with the shifted mask (texture 1), grown by the margins.
    out.code = kComposeCode | kind;
    out.flags = kTwoTextures;
    maskRect_ = input;
    const int32_t objectW = object_.xmax - object_.xmin, objectH = object_.ymax - object_.ymin;
    const float destination[4] = {0, 0, float(objectW + left_ + right_), float(objectH + top_ + bottom_)};
    std::copy(destination, destination + 4, out.destination);
    const float second[4] = {float(object_.xmin - left_), float(object_.ymin - top_), float(object_.xmax + right_), float(object_.ymax + bottom_)};
    std::copy(second, second + 4, out.second);
    const float fx = kernel_.factorX, fy = kernel_.factorY;
    const float source[4] = {input.xmin + GLBlurFilter::kMargin - left_ / fx, input.ymin + GLBlurFilter::kMargin - top_ / fy,
                             input.xmax - GLBlurFilter::kMargin + right_ / fx, input.ymax - GLBlurFilter::kMargin + bottom_ / fy};
    std::copy(source, source + 4, out.source);
    out.target = SRECT{0, objectW + left_ + right_, 0, objectH + top_ + bottom_};
    out.hasOffset = true;
    out.offsetX = float(-left_);
    out.offsetY = float(-top_);
}

void GLShadowFilter::addShaderCode(int32_t pass, const Pass&, ProgramText& text)
{
    constexpr auto fragment = ProgramText::kFragment;
    if (pass == 1) {
        text.appendBody(fragment, clearColor_[0] == 1.0f ? "cur_color.rgba = vec4(1.0-cur_color.a);\n" : "cur_color = vec4(cur_color.a);\n");
        return;
    }
    if (pass >= passes_ - 3 && pass < passes_ - 1) {
        GLBlurFilter::appendTapShader(text, pass == passes_ - 3 ? kernel_.tapsX : kernel_.tapsY);
        return;
    }
    if (pass != passes_ - 1)
        return;
    text.appendHeader(fragment, "uniform float strength;\nuniform vec2 dropShadowOffset;\nuniform vec2 minDropShadowBounds;\nuniform vec2 maxDropShadowBounds;\n");
    if (!gradient_)
        text.appendHeader(fragment, "uniform vec4 constColor0;\n");
    text.appendBody(fragment, "vec2 clampedPos =  v_texCoord1+dropShadowOffset;\nclampedPos = clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n");
    if (gradient_) {
        text.appendHeader(fragment, "uniform sampler2D u_ramp;\n");
        text.bindSampler(kRampUnit, "u_ramp");
    }
    if (bevel()) {
        text.appendBody(fragment, "vec4 dropShadow = texture2D(u_texture1, clampedPos );\nclampedPos =  v_texCoord1-dropShadowOffset;\n"
                                  "clampedPos = clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n"
                                  "dropShadow -= texture2D(u_texture1, clampedPos );\ndropShadow *= vec4(strength);\n");
        if (gradient_) {
            text.appendBody(fragment, filter_.inner ? "vec2 UV = vec2(( dropShadow.x)*0.5 + 0.5,0.5);\n" : "vec2 UV = vec2((-dropShadow.x)*0.5 + 0.5,0.5);\n");
            text.appendBody(fragment, "UV.x = clamp(UV.x,0.0,1.0);\ndropShadow = texture2D(u_ramp,UV);\n");
        } else {
            text.appendHeader(fragment, "uniform vec4 constColor1;\n");
            if (!filter_.inner)
                text.appendBody(fragment, "dropShadow = -dropShadow;\n");
            text.appendBody(fragment, "if( dropShadow.r > 0.0 )\n\tdropShadow = constColor0*min(1.0,dropShadow.r);\nelse\n"
                                      "\tdropShadow = constColor1*min(1.0,-dropShadow.r);\n");
        }
    } else {
        text.appendBody(fragment, "vec4 dropShadow = vec4(min(1.0,texture2D(u_texture1, clampedPos ).r * strength));\n");
        text.appendBody(fragment, gradient_ ? "dropShadow = texture2D(u_ramp,vec2(dropShadow.x,0.5));\n" : "dropShadow *= constColor0;\n");
    }
    const int32_t kind = filter_.kind();
    const bool glowLike = kind == PlayerFilter::Bevel || kind == PlayerFilter::GradientGlow || kind == PlayerFilter::GradientBevel;
    text.appendBody(fragment, compositionLine(filter_.knockout, filter_.inner, glowLike, filter_.onTop, filter_.compositeSource));
}

void GLShadowFilter::setUniforms(int32_t pass, const Pass&, ShaderProgram& program, float texelX, float texelY)
{
    if (pass >= passes_ - 3 && pass < passes_ - 1) {
        GLBlurFilter::setTapUniforms(program, kernel_, pass == passes_ - 3, filter_.quality == 1, texelX, texelY);
        return;
    }
    if (pass != passes_ - 1)
        return;
    program.setUniform1f("strength", float(filter_.strength) / 256.0f);
    program.setUniform2f("dropShadowOffset", -float(offsetX_) / kernel_.factorX * texelX, -float(offsetY_) / kernel_.factorY * texelY);
    const SRECT& mask = maskRect_;
    program.setUniform2f("minDropShadowBounds", float(mask.xmin) * texelX, float(mask.ymin) * texelY);
    program.setUniform2f("maxDropShadowBounds", float(mask.xmax) * texelX, float(mask.ymax) * texelY);
    if (gradient_) {
        // A gradient without colours is one transparent stop at the end.
        if (gradient_->stopCount == 0) {
            gradient_->stopCount = 1;
            gradient_->ratios[0] = 255;
            gradient_->colors[0] = 0;
        }
        GPUGradientFill stops;
        stops.setStops(gradient_->stopCount, gradient_->colors, gradient_->ratios);
        renderer_.gradientRamp(stops, nullptr).bind(renderer_, kRampUnit);
        return;
    }
    float colour[4];
    premultipliedColour(filter_.color, colour);
    program.setUniform4fv("constColor0", colour, 1);
    if (bevel()) {
        premultipliedColour(filter_.secondColor, colour);
        program.setUniform4fv("constColor1", colour, 1);
    }
}

void GLShadowFilter::finishPass(int32_t pass)
{
    if (!gradient_ || pass != passes_ - 1)
        return;
    const auto& f = platform::eagl::gl();
    f.ActiveTexture(GL_TEXTURE0 + kRampUnit);
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.ActiveTexture(GL_TEXTURE0);
}

} // namespace render
