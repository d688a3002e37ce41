#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLFilter.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/ShaderProgram.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"
#include "render/soft/raster/BitmapSurface.h"

#include <cmath>
#include <string>

namespace render {

namespace {

using display::SRECT;

constexpr int32_t kMapUnit = 2;
constexpr int32_t kBytesFormat = 15;
constexpr uint32_t kDisplacementCode = 0x110;

// Words of 0xAARRGGBB lie in memory as B, G, R, A: uploaded as they are, red and blue trade places.
constexpr uint32_t kSwappedMap = 0x40000000;

} // namespace

GLDisplacementFilter::GLDisplacementFilter(GLRenderer& renderer, PlayerDisplacementMapFilter& filter) : GLFilter(renderer), filter_(filter) {}

GLDisplacementFilter::~GLDisplacementFilter() = default;

char GLDisplacementFilter::channel(int32_t component)
{
    switch (component) {
    case 1:
        return 'b';
    case 2:
        return 'g';
    case 4:
        return 'r';
    case 8:
        return 'a';
    default:
        return 0;
    }
}

int32_t GLDisplacementFilter::planPasses(const SRECT& input)
{
    inputHeight_ = input.ymax - input.ymin;
    const PlayerBitmapData* bitmap = filter_.mapBitmap();
    BitmapSurface* surface = bitmap ? bitmap->surface() : nullptr;
    active_ = surface && (channel(filter_.componentX) || channel(filter_.componentY));
    map_.reset();
    if (active_) {
        map_ = std::make_unique<RendererTexture>(renderer_, 0);
        active_ = map_->allocate(surface->width(), surface->height(), kBytesFormat) &&
                  map_->upload(0, 0, surface->width(), surface->height(), surface->pixels(), surface->rowBytes(), kBytesFormat);
    }
    growX_ = growY_ = 0;
    if (active_ && filter_.mode == PlayerDisplacementMapFilter::Color) {
        filter_.scanMaxDisplacement();
        growX_ = std::abs(int32_t(std::trunc(filter_.scaleX * scaleX_ * float(filter_.maxX()) / 256)));
        growY_ = std::abs(int32_t(std::trunc(filter_.scaleY * scaleY_ * float(filter_.maxY()) / 256)));
    }
    return 1;
}

void GLDisplacementFilter::describePass(int32_t, const SRECT& input, Pass& out)
{
    copyInPlace(input, out);
    out.smooth = true;
    out.code = kDisplacementCode;
    if (!active_)
        return;
    out.code |= uint32_t(filter_.componentX & 0xF) << 19 | uint32_t(filter_.componentY & 0xF) << 22 | uint32_t(filter_.mode & 3) << 25 |
                kSwappedMap;
    if (growX_ || growY_) {
        const float source[4] = {float(input.xmin - growX_), float(input.ymin - growY_), float(input.xmax + growX_), float(input.ymax + growY_)};
        std::copy(source, source + 4, out.source);
        out.destination[2] = source[2] - source[0];
        out.destination[3] = source[3] - source[1];
        out.target = SRECT{0, int32_t(out.destination[2]), 0, int32_t(out.destination[3])};
        out.hasOffset = true;
        out.offsetX = float(-growX_);
        out.offsetY = float(-growY_);
    }
}

void GLDisplacementFilter::addShaderCode(int32_t, const Pass&, ProgramText& text)
{
    if (!active_)
        return;
    constexpr auto vertex = ProgramText::kVertex;
    constexpr auto fragment = ProgramText::kFragment;
    text.appendHeader(vertex, "varying vec2 v_texCoord2;\nuniform mat4 u_textureMatrix2;\n");
    text.appendBody(vertex, "v_texCoord2 = (u_textureMatrix2 * vec4(a_position,0.0,1.0) ).xy;\n");
    text.appendHeader(fragment, "varying highp vec2 v_texCoord2;\nuniform sampler2D u_displacement;\nuniform vec4 u_imageBounds;\nuniform vec4 u_boundsScale;\n"
                                "uniform vec2 u_scale;\n");
    text.bindSampler(kMapUnit, "u_displacement");
    text.appendBody(fragment, "vec4 rawdisp = texture2D(u_displacement,v_texCoord2);\nvec2 disp;\nvec2 scale = u_scale;\n"
                              "if( v_texCoord2.x>=1.0 ||  v_texCoord2.x<=0.0 || v_texCoord2.y>=1.0 ||  v_texCoord2.y<=0.0) \n  scale=vec2(0.0,0.0);\n");
    const char x = channel(filter_.componentX), y = channel(filter_.componentY);
    text.appendBody(fragment, x ? std::string("disp.x = v_texCoord.x + ((rawdisp.") + x + "-0.5) * scale.x);\n" : std::string("disp.x = v_texCoord.x;\n"));
    text.appendBody(fragment, y ? std::string("disp.y = v_texCoord.y + ((rawdisp.") + y + "-0.5) * scale.y);\n" : std::string("disp.y = v_texCoord.y;\n"));
    constexpr char kOutside[] = "if( disp.x>=u_imageBounds.z ||  disp.x<u_imageBounds.x ||    disp.y>=u_imageBounds.w ||  disp.y<u_imageBounds.y) \n";
    switch (filter_.mode) {
    case PlayerDisplacementMapFilter::Wrap:
        // Wrapped within the image's own bounds, which need not start at the texture's origin.
        text.appendBody(fragment, "disp.xy = disp.xy-u_imageBounds.xy;\ndisp.xy *= u_boundsScale.xy;\ndisp.xy = disp.xy-floor(disp.xy);\n"
                                  "disp.xy = disp.xy*u_boundsScale.zw ;\ndisp.xy += u_imageBounds.xy;\ncur_color = texture2D(u_texture,disp.xy);\n");
        break;
    case PlayerDisplacementMapFilter::Clamp:
        text.appendBody(fragment, "disp.xy = clamp(disp.xy,u_imageBounds.xy,u_imageBounds.zw);\ncur_color = texture2D(u_texture,disp.xy);\n");
        break;
    case PlayerDisplacementMapFilter::Ignore:
        text.appendBody(fragment, std::string(kOutside) + "  disp.xy=v_texCoord.xy;\ncur_color = texture2D(u_texture,disp.xy);\n");
        break;
    default:
        text.appendHeader(fragment, "uniform vec4 u_constColor;\n");
        text.appendBody(fragment, std::string("cur_color = texture2D(u_texture,disp.xy);\n") + kOutside + "  cur_color=u_constColor;\n");
        break;
    }
}

void GLDisplacementFilter::setUniforms(int32_t, const Pass& description, ShaderProgram& program, float texelX, float texelY)
{
    if (!active_)
        return;
    const bool flipped = renderer_.flipY();
    const float* s = description.source;
    const float ws = s[2] - s[0], hs = s[3] - s[1];
    const float wm = float(map_->width()), hm = float(map_->height());
    const float sx = scaleX_, sy = scaleY_;
    const float gx = float(growX_), gy = float(growY_);
    const float px = float(filter_.mapPointX), py = float(filter_.mapPointY);
    float matrix[16] = {ws / (wm * sx), 0, 0, 0, 0, hs / (hm * sy), 0, 0, 0, 0, 1, 0, -(gx + px * sx) / (wm * sx), -(gy + py * sy) / (hm * sy), 0, 1};
    if (flipped) {
        // Map rows run down the stage, the image's rows up the texture.
        matrix[5] = -matrix[5];
        matrix[13] = 1 - (-gy - (float(inputHeight_) - hm * sy) - py * sy) / (hm * sy);
    }
    program.setUniformMatrix4fv("u_textureMatrix2", matrix, 1);
    map_->bind(kMapUnit, 2);
    program.setUniform2f("u_scale", filter_.scaleX * sx * texelX, (flipped ? -1.0f : 1.0f) * filter_.scaleY * sy * texelY);
    if (filter_.mode == PlayerDisplacementMapFilter::Color) {
        const uint32_t c = filter_.color;
        const float a = float(c >> 24) / 255.0f;
        const float colour[4] = {float(c >> 16 & 0xFF) / 255.0f * a, float(c >> 8 & 0xFF) / 255.0f * a, float(c & 0xFF) / 255.0f * a, a};
        program.setUniform4fv("u_constColor", colour, 1);
    }
    const float bounds[4] = {(s[0] + gx) * texelX, (s[1] + gy) * texelY, (s[2] - gx) * texelX, (s[3] - gy) * texelY};
    program.setUniform4fv("u_imageBounds", bounds, 1);
    const float w = bounds[2] - bounds[0], h = bounds[3] - bounds[1];
    if (filter_.mode == PlayerDisplacementMapFilter::Wrap && w > 0 && h > 0) {
        const float scale[4] = {1 / w, 1 / h, w, h};
        program.setUniform4fv("u_boundsScale", scale, 1);
    }
}

void GLDisplacementFilter::finishPass(int32_t)
{
    if (map_)
        map_->unbind(kMapUnit);
    platform::eagl::gl().ActiveTexture(GL_TEXTURE0);
}

} // namespace render
