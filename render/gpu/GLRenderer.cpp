#include "render/gpu/GLRenderer.h"

#include "display/CurveSegment.h"
#include "display/SCharacter.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/render/LayerDraw.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeBuilder.h"
#include "display/render/ShapeParser.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/BitmapTextureCache.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/GLFilter.h"
#include "render/gpu/GLLayerSurface.h"
#include "render/gpu/Layer3D.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPUGlyphCoverage.h"
#include "render/gpu/GPUGlyphSet.h"
#include "render/gpu/GPUGraphicsPaths.h"
#include "render/gpu/GPUImageAtlas.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeList.h"
#include "render/gpu/GPUShapeReader.h"
#include "render/gpu/GPUTexture.h"
#include "render/gpu/GradientRamp.h"
#include "render/gpu/OffscreenTarget.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUScale9.h"
#include "render/gpu/ProgramKey.h"
#include "render/gpu/RenderTargetNode.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/TextureOwner.h"
#include "render/gpu/TransformArgb.h"
#include "render/gpu/VertexBuffer.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/geometry/ProjectedLayer.h"
#include "render/soft/text/SoftGlyphEngine.h"
#include "render/gpu/ShaderProgram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace render {

namespace {

using display::MATRIX;
using display::SRECT;
using platform::eagl::gl;

// Uniform names at fixed addresses: programs cache locations by the name's address.
constexpr const char kViewTransform[] = "u_viewTransform";
constexpr const char kModelTransform[] = "u_modelTransform";
constexpr const char kModelOffset[] = "u_modelOffset";
constexpr const char kScreenDepth[] = "u_screenDepth";
constexpr const char kSolidColor[] = "u_solidColor";
constexpr const char kNormalMatrix[] = "u_normalMatrix";
constexpr const char kHalfStrokeWidth[] = "u_halfStrokeWidth";
constexpr const char kMiterLimit[] = "u_miterLimit";
constexpr const char kAlphaScale[] = "u_alpha_scale";
constexpr const char kColorScale[] = "u_ct_scale";
constexpr const char kColorBias[] = "u_ct_bias";
constexpr const char kTextureMatrix[] = "u_textureMatrix";
constexpr const char kFocal[] = "u_focal";
constexpr const char kFocalDenominator[] = "u_focalDenom";
constexpr const char kYuvOffset[] = "u_yuvoffset";
constexpr const char kYuvToRgb[] = "u_yuvtorgb";
constexpr const char kScale9Inner[] = "s9_inner";
constexpr const char kScale9Slices[] = "s9_slice";
constexpr const char kScale9ToRoot[] = "s9_toRoot";
constexpr const char kScale9Composite[] = "s9_composite";
constexpr const char kScale9Mapping[] = "s9_mapping";

constexpr float kByteScale = 0.003921569f;
// The coverage samples of a context that keeps them beside its colour samples.
constexpr GLbitfield kCoverageBufferBit = 0x8000;

struct BlendRow
{
    GLenum sourceColor, destinationColor, sourceAlpha, destinationAlpha, colorEquation;
    int32_t stateId;
};

// Screen and lighten draw as add, darken and overlay as multiply, hardlight as normal; invert
// relies on the program's "cur_color.rgb = cur_color.aaa;" line.
constexpr BlendRow kBlendRows[15] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_FUNC_ADD, 0},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 5},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, 3},
    {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT, 4},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 6},
    {GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD, 8},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 7},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 1},
};

// YUV to RGB by colour space (BT.601, BT.709, SMPTE 240M, FCC), video range: columns of R, G, B
// as GL takes a mat3. Full range takes luminance at scale 1 and chroma unwidened.
constexpr float kVideoLumaScale = 1.164383f;
constexpr float kYuvToRgbMatrices[4][9] = {
    {kVideoLumaScale, 0, 1.596027f, kVideoLumaScale, -0.391762f, -0.812967f, kVideoLumaScale, 2.017230f, 0},
    {kVideoLumaScale, 0, 1.792741f, kVideoLumaScale, -0.213249f, -0.532909f, kVideoLumaScale, 2.112402f, 0},
    {kVideoLumaScale, 0, 1.794107f, kVideoLumaScale, -0.257984f, -0.542583f, kVideoLumaScale, 2.078705f, 0},
    {kVideoLumaScale, 0, 1.593750f, kVideoLumaScale, -0.377792f, -0.810381f, kVideoLumaScale, 2.026339f, 0},
};

void setYuvUniforms(ShaderProgram& program, uint32_t flags)
{
    const bool fullRange = flags & GPUTexture::kYuvFullRange;
    const float offset[3] = {fullRange ? 0.0f : -0.0625f, -0.5f, -0.5f};
    program.setUniform3fv(kYuvOffset, offset, 1);
    const int32_t space = (flags & GPUTexture::kBt709) ? 1 : (flags & GPUTexture::kSmpte240M) ? 2 : (flags & GPUTexture::kFcc) ? 3 : 0;
    float matrix[9];
    std::copy(kYuvToRgbMatrices[space], kYuvToRgbMatrices[space] + 9, matrix);
    if (fullRange) {
        // Full range spans 0-255 in luma and chroma alike: neither is widened.
        constexpr float kChromaNarrowing = 224.0f / 255.0f;
        for (int32_t i = 0; i < 9; ++i)
            matrix[i] = i % 3 == 0 ? 1.0f : matrix[i] * kChromaNarrowing;
    }
    program.setUniformMatrix3fv(kYuvToRgb, matrix, 1);
}

SRECT clipIntersection(const SRECT& a, const SRECT& b)
{
    if (a.isEmpty() || b.isEmpty())
        return SRECT();
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
    if (r.xmin >= r.xmax || r.ymin >= r.ymax)
        return SRECT();
    return r;
}

// A rectangle of a target's rows as y-down pixels, or back: the flip is its own inverse.
SRECT flippedRows(const SRECT& rect, int32_t height)
{
    if (rect.isEmpty())
        return rect;
    return SRECT{rect.xmin, rect.xmax, height - rect.ymax, height - rect.ymin};
}

// A 2 x 3 affine (a, b, c, d, tx, ty) inverted; the identity when it cannot be.
void invertAffine(const float m[6], float out[6])
{
    const float a = m[0], b = m[1], c = m[2], d = m[3], tx = m[4], ty = m[5];
    const float determinant = a * d - b * c;
    if ((b != 0 || c != 0) && determinant != 0) {
        out[0] = d / determinant;
        out[1] = -b / determinant;
        out[2] = -c / determinant;
        out[3] = a / determinant;
        out[4] = (c * ty - d * tx) / determinant;
        out[5] = (b * tx - a * ty) / determinant;
    } else if (b == 0 && c == 0 && a != 0 && d != 0) {
        out[0] = 1 / a, out[1] = 0, out[2] = 0, out[3] = 1 / d, out[4] = -tx / a, out[5] = -ty / d;
    } else {
        out[0] = 1, out[1] = 0, out[2] = 0, out[3] = 1, out[4] = 0, out[5] = 0;
    }
}

// first applied after second: (first ∘ second), both 2 x 3.
void concatAffine(const float first[6], const float second[6], float out[6])
{
    out[0] = first[0] * second[0] + first[2] * second[1];
    out[1] = first[1] * second[0] + first[3] * second[1];
    out[2] = first[0] * second[2] + first[2] * second[3];
    out[3] = first[1] * second[2] + first[3] * second[3];
    out[4] = first[0] * second[4] + first[2] * second[5] + first[4];
    out[5] = first[1] * second[4] + first[3] * second[5] + first[5];
}

// Column-major 4 x 4 of a 2 x 3 affine.
void toMatrix4(const float m[6], float out[16])
{
    const float values[16] = {m[0], m[1], 0, 0, m[2], m[3], 0, 0, 0, 0, 1, 0, m[4], m[5], 0, 1};
    std::copy(values, values + 16, out);
}

void modelAffine(const MATRIX& matrix, float out[6])
{
    const std::array<float, 6> values = MATRIX::toFloats(matrix);
    std::copy(values.begin(), values.end(), out);
}

void matrix4Of(const MATRIX& matrix, float out[16])
{
    float affine[6];
    modelAffine(matrix, affine);
    toMatrix4(affine, out);
}

bool alphaOnlyTransform(const display::ColorTransform& t)
{
    return t.multiplier[0] <= 256 && t.multiplier[1] == 256 && t.multiplier[2] == 256 && t.multiplier[3] == 256 && t.offset[0] == 0 &&
           t.offset[1] == 0 && t.offset[2] == 0 && t.offset[3] == 0;
}

bool rotatesOrSkews(const MATRIX& m)
{
    const auto [a, b, c, d, tx, ty] = MATRIX::toFloats(m);
    return !((b == 0 && c == 0) || (a == 0 && d == 0));
}

} // namespace

GLRenderer::GLRenderer(ShaderCompilerBase& compiler, const ProgramFeatures& features)
    : programs_(compiler, features), pixelFormats_(texturePixelFormatTable(false, false)),
      bitmapTextures_(std::make_unique<BitmapTextureCache>(*this)), framebufferFetch_(features.framebufferFetch),
      gradientRamps_(GradientRamp::kSlots)
{
    geometryCache_.setBudget(kGeometryBudget);
}

void GLRenderer::initialize(const GLCapabilities& capabilities, int32_t maxTextureSize)
{
    pixelFormats_ = texturePixelFormatTable(capabilities.sixteenBitTextures, capabilities.bgra != 0);
    maxTextureSize_ = maxTextureSize;
    maxSurfaceSize_ = capabilities.maxSurfaceSize;
    unpackSubimage_ = capabilities.unpackSubimage != 0;
    bgraTextures_ = capabilities.bgra != 0;
    coverageSample_ = capabilities.coverageSample != 0;
    gpuVendor_ = capabilities.vendor;
    maxMultisampleLevel_ = capabilities.maxMultisampleLevel;
    setTwipsPerPixel(twipsPerPixel_);
}

std::unique_ptr<OffscreenTarget> GLRenderer::takeTextureTarget(int32_t width, int32_t height)
{
    if (contextLost_ || width <= 0 || height <= 0)
        return nullptr;
    for (auto it = freeTextureTargets_.begin(); it != freeTextureTargets_.end(); ++it) {
        if ((*it)->width() == width && (*it)->height() == height) {
            std::unique_ptr<OffscreenTarget> target = std::move(*it);
            freeTextureTargets_.erase(it);
            return target;
        }
    }
    auto target = std::make_unique<OffscreenTarget>(width, height);
    return target->isValid() ? std::move(target) : nullptr;
}

void GLRenderer::returnTextureTarget(std::unique_ptr<OffscreenTarget> target)
{
    if (target && target->attachTexture(0))
        freeTextureTargets_.push_back(std::move(target));
}

void GLRenderer::clampTextureSize(int32_t& width, int32_t& height) const
{
    width = std::min(width, maxTextureSize_);
    height = std::min(height, maxTextureSize_);
}

bool GLRenderer::exceedsSurfaceSize(int32_t width, int32_t height) const
{
    return maxSurfaceSize_ > 0 && (width > maxSurfaceSize_ || height > maxSurfaceSize_);
}

GLRenderer::~GLRenderer()
{
    destroying_ = true;
    releaseResources();
    // The bitmaps it drew forget it.
    bitmapTextures_.reset();
}

void GLRenderer::releaseResources()
{
    if (context_)
        context_->makeCurrent();
    // Filters keep their GPU objects, which hold the renderer: they give them up now.
    while (GpuResourceNode* node = filterResources_.head) {
        node->releaseGpuResources();
        if (filterResources_.head == node)
            node->unlink();
    }
    for (auto& slot : gradientRamps_)
        slot.clear();
    for (auto& ramp : rampTable_)
        ramp.reset();
    // The geometry's textures go through the renderer while it is whole.
    geometryCache_.clear();
    glyphCoverage_.reset();
    imageAtlas_.reset();
    programs_.clear();
    bitmapTextures_->releaseAll(contextLost_);
    // A listener may leave the list as it releases: each index is checked again.
    for (size_t i = resourceListeners_.size(); i > 0; --i) {
        if (i <= resourceListeners_.size() && resourceListeners_[i - 1])
            resourceListeners_[i - 1]->release(destroying_ ? nullptr : this, false);
    }
    if (destroying_)
        resourceListeners_.clear();
    for (auto it = vertexBuffers_.rbegin(); it != vertexBuffers_.rend(); ++it)
        (*it)->release();
    vertexBuffers_.clear();
    if (!contextLost_ && !freeBufferNames_.empty())
        gl().DeleteBuffers(GLsizei(freeBufferNames_.size()), freeBufferNames_.data());
    freeBufferNames_.clear();
    for (auto* pool : {&freeTargets_, &freeTextureTargets_}) {
        for (const auto& target : *pool) {
            if (contextLost_)
                target->forgetNames();
        }
        pool->clear();
    }
    for (auto& target : filterTargets_) {
        if (target && contextLost_)
            target->forgetNames();
        target.reset();
    }
}

std::unique_ptr<RendererTexture> GLRenderer::createTexture(const GPUTexture* owner)
{
    return std::make_unique<RendererTexture>(*this, owner ? owner->formatFlags() : 0);
}

void GLRenderer::addResourceListener(GPUTexture& texture)
{
    if (!hasResourceListener(texture))
        resourceListeners_.push_back(&texture);
}

void GLRenderer::removeResourceListener(GPUTexture& texture)
{
    const auto found = std::find(resourceListeners_.begin(), resourceListeners_.end(), &texture);
    if (found == resourceListeners_.end())
        return;
    // The release loop walks the list: it must not move under it.
    if (destroying_)
        *found = nullptr;
    else
        resourceListeners_.erase(found);
}

bool GLRenderer::hasResourceListener(const GPUTexture& texture) const
{
    return std::find(resourceListeners_.begin(), resourceListeners_.end(), &texture) != resourceListeners_.end();
}

std::unique_ptr<VertexBuffer> GLRenderer::createVertexBuffer()
{
    GLuint name = 0;
    if (!freeBufferNames_.empty()) {
        name = freeBufferNames_.back();
        freeBufferNames_.pop_back();
    } else if (!contextLost_) {
        gl().GenBuffers(1, &name);
    }
    auto buffer = std::make_unique<VertexBuffer>(*this, name);
    // A buffer without a name never unregisters: it is not kept.
    if (name != 0)
        vertexBuffers_.push_back(buffer.get());
    return buffer;
}

void GLRenderer::destroyVertexBuffer(VertexBuffer& buffer)
{
    const auto found = std::find(vertexBuffers_.begin(), vertexBuffers_.end(), &buffer);
    if (found != vertexBuffers_.end())
        vertexBuffers_.erase(found);
}

void GLRenderer::drawBuffers(const VertexBuffer& positions, const VertexBuffer* normals, const VertexBuffer* ids, const VertexBuffer& indices)
{
    if (!positions.isValid() || !indices.isValid() || indices.count() <= 0 || !beginDraw())
        return;
    const auto& f = gl();
    // Offsets into buffers look like client pointers: the state is sent in full and forgotten after.
    forgetVertexAttributes();
    positions.bind();
    setVertexAttribute(0, positions.components(), GL_FLOAT, false, 0, nullptr);
    const bool withNormals = normals && normals->isValid();
    if (withNormals) {
        normals->bind();
        setVertexAttribute(1, normals->components(), GL_FLOAT, false, 0, nullptr);
    }
    const bool withIds = ids && ids->isValid();
    if (withIds) {
        ids->bind();
        setVertexAttribute(5, ids->components(), GL_UNSIGNED_BYTE, false, 0, nullptr);
    }
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
    indices.bind();
    f.DrawElements(GL_TRIANGLES, indices.count(), GL_UNSIGNED_SHORT, nullptr);
    indices.unbind();
    // Later draws give client pointers: no attribute may still read from a buffer offset.
    if (withNormals)
        disableVertexAttribute(1);
    if (withIds)
        disableVertexAttribute(5);
    forgetVertexAttributes();
}

GPUImageAtlas& GLRenderer::imageAtlas()
{
    if (!imageAtlas_)
        imageAtlas_ = std::make_unique<GPUImageAtlas>(*this);
    return *imageAtlas_;
}

std::unique_ptr<display::GlyphCoverageRun> GLRenderer::beginGlyphCoverage(int32_t pixelScale, display::CoverageFitting fitting)
{
    if (!currentTarget() || contextLost_)
        return nullptr;
    if (!glyphCoverage_)
        glyphCoverage_ = std::make_unique<GPUGlyphCoverage>(imageAtlas(), SoftGlyphEngine::shared());
    return glyphCoverage_->beginRun(pixelScale, fitting);
}

bool GLRenderer::hasPendingBatch() const
{
    return imageAtlas_ && imageAtlas_->pending();
}

void GLRenderer::flushPendingBatch()
{
    if (imageAtlas_ && currentTarget())
        imageAtlas_->flush();
}


void GLRenderer::setTwipsPerPixel(int32_t twips)
{
    twipsPerPixel_ = twips > 0 ? twips : 1;
    antialiasLevel_ = std::min(twipsPerPixel_ > 2 ? 2 : twipsPerPixel_ == 2 ? 1 : 0, maxMultisampleLevel_);
    lodShift_ = twipsPerPixel_ < 2 ? 0 : std::bit_width(uint32_t(twipsPerPixel_)) - 1;
}

bool GLRenderer::pushTarget(RenderTargetNode& node)
{
    node.pendingClears = RenderTargetNode::kColor | RenderTargetNode::kDepth | RenderTargetNode::kStencil;
    node.scheduledClears = 0;
    node.usedBuffers = 0;
    targets_.push_back(&node);
    if (contextLost_)
        return true;
    if (!node.bind(*this)) {
        targets_.pop_back();
        return false;
    }
    resetGLState();
    return true;
}

// Clears still scheduled at the end serve nothing: nothing is drawn after them.
void GLRenderer::popTarget()
{
    if (targets_.empty())
        return;
    RenderTargetNode* node = targets_.back();
    node->scheduledClears &= RenderTargetNode::kColor;
    targets_.pop_back();
    if (contextLost_)
        return;
    node->finish();
    if (!targets_.empty())
        targets_.back()->bind(*this);
}

void GLRenderer::resetGLState()
{
    programs_.forgetCurrent();
    forgetVertexAttributes();
    if (contextLost_)
        return;
    const auto& f = gl();
    f.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f.Disable(GL_BLEND);
    blendEnabled_ = false;
    blendStateId_ = -1;
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLRenderer::forgetVertexAttributes()
{
    vertexAttributes_.fill(VertexAttribute());
}

void GLRenderer::setVertexAttribute(uint32_t location, int32_t components, uint32_t type, bool normalized, int32_t stride,
                                    const void* pointer)
{
    VertexAttribute& sent = vertexAttributes_[location];
    const auto& f = gl();
    if (sent.components != components || sent.pointer != pointer || sent.stride != stride || sent.type != type ||
        sent.normalized != normalized) {
        f.VertexAttribPointer(location, components, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
        sent.pointer = pointer;
        sent.components = components;
        sent.stride = stride;
        sent.type = type;
        sent.normalized = normalized;
    }
    if (!sent.enabled) {
        f.EnableVertexAttribArray(location);
        sent.enabled = true;
    }
}

void GLRenderer::disableVertexAttribute(uint32_t location)
{
    gl().DisableVertexAttribArray(location);
    vertexAttributes_[location].enabled = false;
}

void GLRenderer::setScissor(const SRECT& rect)
{
    if (rect.isEmpty()) {
        gl().Scissor(0, 0, 0, 0);
        return;
    }
    gl().Scissor(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
}

void GLRenderer::scheduleClear(uint32_t buffers)
{
    RenderTargetNode* node = currentTarget();
    if (!node)
        return;
    const SRECT& clip = node->topClip();
    if (buffers & RenderTargetNode::kColor)
        node->colorClearRect = clip;
    if (buffers & RenderTargetNode::kDepth)
        node->depthClearRect = clip;
    if (buffers & RenderTargetNode::kStencil)
        node->stencilClearRect = clip;
    node->scheduledClears |= buffers;
    // A clear replaces whatever the buffer holds.
    node->pendingClears |= buffers;
}

void GLRenderer::clear(const SRECT* rect, uint32_t argb)
{
    RenderTargetNode* node = currentTarget();
    if (!node)
        return;
    if (rect)
        pushClipRect(*rect);
    node->clearColor = argb;
    scheduleClear(RenderTargetNode::kColor);
    if (rect)
        popClipRect();
}

void GLRenderer::flushClears()
{
    RenderTargetNode* node = currentTarget();
    if (!node || contextLost_)
        return;
    uint32_t due = node->scheduledClears & node->pendingClears & node->usedBuffers;
    if (!due)
        return;
    const auto& f = gl();
    while (due) {
        uint32_t bits;
        SRECT rect;
        if (due & RenderTargetNode::kColor) {
            bits = RenderTargetNode::kColor;
            rect = node->colorClearRect;
            if ((due & RenderTargetNode::kDepth) && node->depthClearRect == rect)
                bits |= RenderTargetNode::kDepth;
            if ((due & RenderTargetNode::kStencil) && node->stencilClearRect == rect)
                bits |= RenderTargetNode::kStencil;
        } else if (due & RenderTargetNode::kDepth) {
            bits = RenderTargetNode::kDepth;
            rect = node->depthClearRect;
            if ((due & RenderTargetNode::kStencil) && node->stencilClearRect == rect)
                bits |= RenderTargetNode::kStencil;
        } else {
            bits = RenderTargetNode::kStencil;
            rect = node->stencilClearRect;
        }
        setScissor(rect);
        if (bits & RenderTargetNode::kColor) {
            const uint32_t c = node->clearColor;
            f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            f.ClearColor(float(c >> 16 & 0xFF) * kByteScale, float(c >> 8 & 0xFF) * kByteScale, float(c & 0xFF) * kByteScale,
                         float(c >> 24) * kByteScale);
        }
        if (bits & RenderTargetNode::kDepth) {
            const float x = node->clearDepth ? 1.0f - node->depthStep : 1.0f;
            f.Enable(GL_DEPTH_TEST);
            f.DepthFunc(GL_ALWAYS);
            f.DepthMask(GL_TRUE);
            f.ClearDepthf((x + 1.0f) * 0.5f);
            node->screenDepth = x - node->depthStep;
        }
        if (bits & RenderTargetNode::kStencil) {
            f.StencilMask(node->clearStencilMask);
            f.ClearStencil(0);
        }
        f.Clear((bits & RenderTargetNode::kColor) && coverageSample_ ? bits | kCoverageBufferBit : bits);
        due &= ~bits;
        node->pendingClears &= ~bits;
        node->scheduledClears &= ~bits;
    }
    setScissor(node->topClip());
    applyStencilState();
}

void GLRenderer::pushClipRect(const SRECT& rect)
{
    RenderTargetNode* node = currentTarget();
    if (!node)
        return;
    SRECT flipped = rect;
    if (flipY_ && !rect.isEmpty()) {
        const int32_t h = node->height();
        flipped.ymin = h - rect.ymax;
        flipped.ymax = h - rect.ymin;
    }
    const SRECT clipped = clipIntersection(flipped, node->topClip());
    node->clipRects.push_back(clipped);
    node->clipKinds.push_back(0);
    if (!contextLost_)
        setScissor(clipped);
}

void GLRenderer::popClipRect()
{
    RenderTargetNode* node = currentTarget();
    if (!node || node->clipRects.empty())
        return;
    node->clipRects.pop_back();
    node->clipKinds.pop_back();
    if (!contextLost_)
        setScissor(node->topClip());
}

void GLRenderer::beginDepthLayer()
{
    RenderTargetNode* node = currentTarget();
    if (!node)
        return;
    node->usedBuffers |= RenderTargetNode::kDepth;
    const float lowered = node->screenDepth - node->depthStep;
    node->screenDepth = lowered <= -1.0f ? 1.0f - 2.0f * node->depthStep : lowered;
    depthLayerActive_ = true;
    if (!contextLost_)
        applyStencilState();
}

void GLRenderer::endDepthLayer()
{
    depthLayerActive_ = false;
    if (!contextLost_ && currentTarget())
        applyStencilState();
}

void GLRenderer::applyStencilState()
{
    RenderTargetNode* node = currentTarget();
    if (!node || contextLost_)
        return;
    const auto& f = gl();
    // The first two stencil-fill phases only count coverage. The cover phase paints only outside
    // a mask definition: a mask's shapes never reach the colour buffer.
    if (writingMask_ || stencilFillMode_ == 1 || stencilFillMode_ == 2) {
        const GLboolean colour = maskColorWrites_;
        f.ColorMask(colour, colour, colour, colour);
        f.DepthMask(GL_FALSE);
        f.Disable(GL_DEPTH_TEST);
    } else {
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if ((node->usedBuffers & RenderTargetNode::kDepth) || depthLayerActive_) {
            f.DepthMask(GL_TRUE);
            f.Enable(GL_DEPTH_TEST);
            f.DepthFunc(depthLayerActive_ ? GL_NOTEQUAL : GL_ALWAYS);
        } else {
            f.DepthMask(GL_FALSE);
            f.Disable(GL_DEPTH_TEST);
        }
    }
    const uint32_t writeBits = node->maskWriteBits | node->fillWriteBits;
    const uint32_t testBits = node->maskTestBits | node->fillTestBits;
    if (writeBits == 0 && testBits == 0) {
        f.Disable(GL_STENCIL_TEST);
        return;
    }
    f.Enable(GL_STENCIL_TEST);
    f.StencilFunc(node->fillTestBits ? GL_LESS : GL_EQUAL, GLint(node->maskWriteBits | node->maskTestBits), testBits);
    f.StencilMask(writeBits);
    if (stencilFillMode_ == 1) {
        f.StencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    } else if (stencilFillMode_ == 2 && stencilFillRule_ == 0) {
        f.StencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        f.StencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    } else if (stencilFillMode_ == 2) {
        f.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        f.StencilOp(GL_KEEP, GL_KEEP, writingMask_ ? GL_REPLACE : GL_KEEP);
    }
}

void GLRenderer::beginStencilFill(int32_t rule)
{
    RenderTargetNode* node = currentTarget();
    if (!node)
        return;
    stencilFillMode_ = 1;
    stencilFillRule_ = rule;
    // Every bit no mask level holds counts the winding.
    node->fillWriteBits = 0xFF & ~(node->maskTestBits | (writingMask_ ? node->levelBit : 0));
    node->usedBuffers |= RenderTargetNode::kStencil;
    if (writingMask_)
        node->maskWriteBits = 0;
    applyStencilState();
}

void GLRenderer::stencilFillAccumulate()
{
    if (!currentTarget())
        return;
    stencilFillMode_ = 2;
    applyStencilState();
}

void GLRenderer::stencilFillCover()
{
    RenderTargetNode* node = currentTarget();
    if (!node)
        return;
    stencilFillMode_ = 3;
    node->fillTestBits = node->fillWriteBits;
    node->fillWriteBits = 0;
    if (writingMask_)
        node->maskWriteBits = node->levelBit;
    applyStencilState();
}

void GLRenderer::endStencilFill()
{
    RenderTargetNode* node = currentTarget();
    stencilFillMode_ = 0;
    if (!node)
        return;
    node->fillTestBits = 0;
    node->fillWriteBits = 0;
    node->pendingClears |= RenderTargetNode::kStencil;
    if (node->stencilLevels == 0)
        node->usedBuffers &= ~RenderTargetNode::kStencil;
    applyStencilState();
}

void GLRenderer::pushStencilLevel()
{
    RenderTargetNode* node = currentTarget();
    const int32_t level = node->stencilLevels++;
    const int32_t shift = stencilBits_ - 2 - level;
    // Bit 0x80 is left to stencil fills; levels beyond the seventh get no bit and do not clip.
    node->levelBit = shift >= 0 ? 1u << shift : 0;
    node->maskWriteBits = node->levelBit;
    node->usedBuffers |= RenderTargetNode::kStencil;
    node->clearStencilMask = 0xFF & ~node->maskTestBits;
    scheduleClear(RenderTargetNode::kStencil);
    applyStencilState();
}

void GLRenderer::popStencilLevel()
{
    RenderTargetNode* node = currentTarget();
    node->maskTestBits &= ~node->levelBit;
    node->maskWriteBits = 0;
    node->stencilLevels = std::max(0, node->stencilLevels - 1);
    const int32_t shift = stencilBits_ - 2 - (node->stencilLevels - 1);
    node->levelBit = node->stencilLevels > 0 && shift >= 0 ? 1u << shift : 0;
    node->pendingClears |= RenderTargetNode::kStencil;
    if (node->stencilLevels == 0)
        node->usedBuffers &= ~RenderTargetNode::kStencil;
    applyStencilState();
}

void GLRenderer::beginMask(const SRECT& bounds)
{
    if (writingMask_ || !currentTarget())
        return;
    pushClipRect(bounds);
    maskDepthBit_ = 1u << (maskDepth_ % 32);
    ++maskDepth_;
    writingMask_ = true;
    if (contextLost_)
        return;
    stencilMasks_ |= maskDepthBit_;
    pushStencilLevel();
}

void GLRenderer::endMask()
{
    writingMask_ = false;
    maskColorWrites_ = false;
    RenderTargetNode* node = currentTarget();
    if (!node || contextLost_)
        return;
    if (stencilMasks_ & maskDepthBit_) {
        node->maskWriteBits = 0;
        node->maskTestBits |= node->levelBit;
    }
    applyStencilState();
}

void GLRenderer::pushRectMask(const SRECT& rect, const MATRIX* matrix)
{
    flushClears();
    if (writingMask_ || !currentTarget())
        return;
    SRECT pixels = rect;
    if (matrix) {
        const SRECT twips = matrix->transformRect(rect);
        pixels = SRECT{twips.xmin / twipsPerPixel_, twips.xmax / twipsPerPixel_, twips.ymin / twipsPerPixel_, twips.ymax / twipsPerPixel_};
    }
    pushClipRect(pixels);
    maskDepthBit_ = 1u << (maskDepth_ % 32);
    ++maskDepth_;
    if (!matrix || !rotatesOrSkews(*matrix) || contextLost_)
        return;
    stencilMasks_ |= maskDepthBit_;
    writingMask_ = true;
    pushStencilLevel();
    display::RenderTransform state;
    state.matrix = *matrix;
    const GPUSolidFill white(0xFFFFFFFF);
    if (setupFillProgram(state, 0, white, nullptr, 0))
        drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
    writingMask_ = false;
    RenderTargetNode* node = currentTarget();
    node->maskWriteBits = 0;
    node->maskTestBits |= node->levelBit;
    applyStencilState();
}

void GLRenderer::popMask()
{
    if (maskDepth_ == 0 || !currentTarget())
        return;
    if ((stencilMasks_ & maskDepthBit_) && !contextLost_) {
        popStencilLevel();
        stencilMasks_ &= ~maskDepthBit_;
    }
    popClipRect();
    --maskDepth_;
    maskDepthBit_ = maskDepth_ == 0 ? 0 : 1u << ((maskDepth_ - 1) % 32);
}

void GLRenderer::applyBlendMode(int32_t mode)
{
    if (contextLost_)
        return;
    const auto& f = gl();
    if (mode == 0 || framebufferFetch_) {
        if (blendEnabled_) {
            f.Disable(GL_BLEND);
            blendEnabled_ = false;
        }
        return;
    }
    const bool known = mode >= 1 && mode <= 14;
    if (known && !blendEnabled_) {
        f.Enable(GL_BLEND);
        blendEnabled_ = true;
    } else if (!known && blendEnabled_) {
        f.Disable(GL_BLEND);
        blendEnabled_ = false;
    }
    const BlendRow& row = kBlendRows[known ? mode : 0];
    if (row.stateId == blendStateId_)
        return;
    f.BlendEquationSeparate(row.colorEquation, GL_FUNC_ADD);
    f.BlendFuncSeparate(row.sourceColor, row.destinationColor, row.sourceAlpha, row.destinationAlpha);
    blendStateId_ = row.stateId;
}

int32_t GLRenderer::resolveBlendMode(const display::TransformStack* stack, int32_t mode)
{
    if (!stack || stack->count == 0)
        return mode;
    if (stack->count == 1)
        return stack->blendModes[0];
    const int32_t top = stack->count - 1;
    const uint16_t last = stack->groupIds[top];
    int32_t k = top;
    while (k > 0 && stack->groupIds[k - 1] == last)
        --k;
    const int32_t first = last != 0 ? k + 1 : k;
    if (first >= stack->count || mode > 1)
        return mode;
    int32_t resolved = mode;
    for (int32_t j = first; j <= top && resolved < 2; ++j)
        resolved = std::max<int32_t>(resolved, stack->blendModes[j]);
    return resolved;
}

bool GLRenderer::blendModeNeedsLayer(const display::TransformStack* stack, int32_t mode, uint32_t flags)
{
    if (flags & 1)
        return true;
    const int32_t resolved = resolveBlendMode(stack, mode);
    return resolved > 2 && resolved != 11 && resolved != 12;
}

void GLRenderer::setViewUniforms(ShaderProgram& program, const MATRIX* matrix)
{
    const RenderTargetNode& node = *currentTarget();
    const SRECT& t = node.rect;
    const float p = float(twipsPerPixel_);
    const float width = float(t.xmax - t.xmin), height = float(t.ymax - t.ymin);
    float view[4] = {2.0f / (width * p), 2.0f / (height * p), -2.0f * float(t.xmin) / width - 1.0f, -2.0f * float(t.ymin) / height - 1.0f};
    if (flipY_) {
        view[1] = -view[1];
        view[3] = -2.0f * float(t.ymin - node.height()) / height - 1.0f;
    }
    program.setUniform4fv(kViewTransform, view, 1);
    program.setUniform1f(kScreenDepth, node.screenDepth);
    if (!matrix)
        return;
    const auto [a, b, c, d, tx, ty] = MATRIX::toFloats(*matrix);
    const float model[4] = {a, b, c, d};
    const float offset[4] = {tx, ty, 0, 1};
    program.setUniform4fv(kModelTransform, model, 1);
    program.setUniform4fv(kModelOffset, offset, 1);
}

void GLRenderer::setScale9Uniforms(ShaderProgram& program, const GPUScale9& scale9)
{
    const float inner[4] = {float(scale9.inner.xmin), float(scale9.inner.ymin), float(scale9.inner.xmax), float(scale9.inner.ymax)};
    program.setUniform4fv(kScale9Inner, inner, 1);
    float slices[9 * 16];
    for (int32_t i = 0; i < 9; ++i)
        matrix4Of(scale9.slices[i], slices + i * 16);
    program.setUniformMatrix4fv(kScale9Slices, slices, 9);
    float matrix[16];
    matrix4Of(scale9.toRoot, matrix);
    program.setUniformMatrix4fv(kScale9ToRoot, matrix, 1);
    matrix4Of(scale9.composite, matrix);
    program.setUniformMatrix4fv(kScale9Composite, matrix, 1);
    if (scale9.mapping) {
        matrix4Of(*scale9.mapping, matrix);
        program.setUniformMatrix4fv(kScale9Mapping, matrix, 1);
    }
}

void GLRenderer::setStrokeUniforms(ShaderProgram& program, const MATRIX& matrix, int32_t geometryType, const GPULineStyle& stroke)
{
    const auto [a, b, c, d, tx, ty] = MATRIX::toFloats(matrix);
    const float p = float(twipsPerPixel_);
    const float determinant = a * d - b * c;
    if (determinant != 0) {
        const float inverse[4] = {d / determinant, -b / determinant, -c / determinant, a / determinant};
        program.setUniform4fv(kNormalMatrix, inverse, 1);
    }
    float scale;
    switch (stroke.scaleMode) {
    case 2:
        scale = a + c;
        break;
    case 4:
        scale = b + d;
        break;
    case 6:
        scale = p * 0.05f;
        break;
    default:
        scale = std::sqrt(((a + c) * (a + c) + (b + d) * (b + d)) * 2.0f) * 0.5f;
        break;
    }
    if (geometryType >= 3) {
        // At least half a pixel.
        lastHalfStrokeWidth_ = std::max(scale * stroke.width * 0.5f, p * 0.5f);
        program.setUniform1f(kHalfStrokeWidth, lastHalfStrokeWidth_);
        if (geometryType == 4)
            program.setUniform1f(kMiterLimit, stroke.miterLimit);
    } else if (!contextLost_) {
        gl().LineWidth(std::max(1.0f, scale * stroke.width / p));
    }
}

bool GLRenderer::setupFillProgram(const display::RenderTransform& state, int32_t geometryType, const GPUFill& fill, const GPULineStyle* stroke,
                                  int32_t blendMode, const GPUScale9* scale9, bool scale9Mapping)
{
    if (contextLost_)
        return true;
    if (!currentTarget())
        return false;
    if (writingMask_ && geometryType > 1)
        return false;
    const GPUSolidFill maskFill;
    // Only the stencil is written under a mask and while a stencil fill counts: any fill paints as
    // the solid one.
    const bool stencilOnly = (writingMask_ && !maskColorWrites_) || stencilFillMode_ == 1 || stencilFillMode_ == 2;
    const GPUFill& painted = stencilOnly ? static_cast<const GPUFill&>(maskFill) : fill;
    const display::ColorTransform& transform = state.colorTransform;
    const bool transformed = !transform.isIdentity();
    const bool needsBlending = painted.hasAlpha || (transformed && (transform.multiplier[0] <= 255 || transform.offset[0] < 0));
    int32_t mode = 0;
    if (!writingMask_) {
        mode = resolveBlendMode(&state.stack, blendMode);
        if (mode == 0)
            mode = needsBlending ? 1 : 0;
        if (transformed && mode == 1 && transform.multiplier[0] + transform.offset[0] < 1)
            return false;
    }

    ProgramKey key;
    key.kind = ProgramKey::fillKind(painted.kind);
    key.shape = uint8_t(geometryType << 4);
    key.owner = uint64_t(reinterpret_cast<uintptr_t>(this));
    uint32_t color = 0;
    bool alphaOnly = false;
    if (painted.kind == GPUFill::kSolid) {
        color = static_cast<const GPUSolidFill&>(painted).color;
        if (!writingMask_ && transformed)
            color = transformArgb(color, transform);
        if ((color >> 24) == 0 && mode == 1)
            return false;
    } else if (painted.kind == GPUFill::kBitmap) {
        const auto& bitmap = static_cast<const GPUBitmapFill&>(painted);
        if (!bitmap.texture)
            return false;
        const uint32_t flags = bitmap.texture->formatFlags();
        key.flags |= bitmap.hasTextureMatrix ? ProgramKey::kProjective : 0;
        key.flags |= bitmap.perVertexUVT ? ProgramKey::kPerVertexProjective : 0;
        key.flags |= bitmap.repeat == 1 ? ProgramKey::kRepeat : 0;
        key.flags |= (flags & GPUTexture::kSwapRedBlue) ? ProgramKey::kSwapRedBlue : 0;
        key.flags |= (flags & GPUTexture::kYuvOpaque) ? ProgramKey::kYuvOpaque : 0;
        key.flags |= (flags & GPUTexture::kYuvWithAlpha) ? ProgramKey::kYuvWithAlpha : 0;
        key.flags |= (flags & GPUTexture::kYuvFullRange) ? ProgramKey::kYuvFullRange : 0;
        if (transformed) {
            alphaOnly = alphaOnlyTransform(transform);
            key.flags |= alphaOnly ? (ProgramKey::kColorTransform | ProgramKey::kAlphaOnlyTransform) : ProgramKey::kColorTransform;
        }
    } else {
        key.shape |= uint8_t(static_cast<const GPUGradientFill&>(painted).gradientType & 0xF);
    }
    key.blendMode = uint8_t(mode);
    key.flags |= scale9 ? ProgramKey::kScale9 : 0;
    key.flags |= scale9Mapping ? ProgramKey::kScale9Mapping : 0;

    ShaderProgram* program = programs_.program(key);
    if (!program)
        return false;
    programs_.use(program);
    setViewUniforms(*program, scale9 ? nullptr : &state.matrix);
    if (scale9)
        setScale9Uniforms(*program, *scale9);
    if (geometryType > 1 && stroke)
        setStrokeUniforms(*program, state.matrix, geometryType, *stroke);
    const bool worldSpace = geometryType > 1 || scale9;
    if (painted.kind == GPUFill::kBitmap) {
        if (!setBitmapUniforms(*program, static_cast<const GPUBitmapFill&>(painted), state, worldSpace, transformed, alphaOnly))
            return false;
    } else if (painted.kind == GPUFill::kGradient) {
        if (!setGradientUniforms(*program, static_cast<const GPUGradientFill&>(painted), state, worldSpace))
            return false;
    } else {
        const float alpha = float(color >> 24) * kByteScale;
        const float premultiplied[4] = {float(color >> 16 & 0xFF) * alpha * kByteScale, float(color >> 8 & 0xFF) * alpha * kByteScale,
                                        float(color & 0xFF) * alpha * kByteScale, alpha};
        program->setUniform4fv(kSolidColor, premultiplied, 1);
    }
    applyBlendMode(mode);
    return true;
}

void GLRenderer::setColorTransformUniforms(ShaderProgram& program, const display::ColorTransform& transform, bool alphaOnly)
{
    if (alphaOnly) {
        program.setUniform1f(kAlphaScale, float(transform.multiplier[0]) / 256.0f);
        return;
    }
    // The program's channels are R, G, B, A; the transform's A, R, G, B.
    const float scale[4] = {float(transform.multiplier[1]) / 256.0f, float(transform.multiplier[2]) / 256.0f,
                            float(transform.multiplier[3]) / 256.0f, float(transform.multiplier[0]) / 256.0f};
    const float bias[4] = {float(transform.offset[1]) / 256.0f, float(transform.offset[2]) / 256.0f, float(transform.offset[3]) / 256.0f,
                           float(transform.offset[0]) / 256.0f};
    program.setUniform4fv(kColorScale, scale, 1);
    program.setUniform4fv(kColorBias, bias, 1);
}

bool GLRenderer::setBitmapUniforms(ShaderProgram& program, const GPUBitmapFill& fill, const display::RenderTransform& state, bool worldSpace,
                                   bool transformed, bool alphaOnly)
{
    GPUTexture& texture = *fill.texture;
    if (transformed)
        setColorTransformUniforms(program, state.colorTransform, alphaOnly);
    if (texture.formatFlags() & (GPUTexture::kYuvOpaque | GPUTexture::kYuvWithAlpha))
        setYuvUniforms(program, texture.formatFlags());
    const float allocatedWidth = float(texture.width()), allocatedHeight = float(texture.height());
    const bool contentSmaller = texture.formatFlags() & GPUTexture::kContentSmaller;
    // Content smaller than its allocation stops half a pixel short of its edge: the empty border
    // of the allocation is never sampled.
    const float edgeX = contentSmaller ? (float(texture.contentWidth()) - 0.5f) / allocatedWidth : 1.0f;
    const float edgeY = contentSmaller ? (float(texture.contentHeight()) - 0.5f) / allocatedHeight : 1.0f;
    float matrix4[16];
    if (fill.hasTextureMatrix || fill.perVertexUVT) {
        std::copy(fill.textureMatrix, fill.textureMatrix + 16, matrix4);
        for (int column = 0; column < 4; ++column) {
            matrix4[column * 4] *= edgeX;
            matrix4[column * 4 + 1] *= edgeY;
        }
    } else {
        const float width = contentSmaller ? float(texture.contentWidth()) : allocatedWidth;
        const float height = contentSmaller ? float(texture.contentHeight()) : allocatedHeight;
        float scaled[6] = {fill.matrix[0] * width, fill.matrix[1] * width, fill.matrix[2] * height, fill.matrix[3] * height, fill.matrix[4],
                           fill.matrix[5]};
        if (worldSpace) {
            float model[6], world[6];
            modelAffine(state.matrix, model);
            concatAffine(model, scaled, world);
            std::copy(world, world + 6, scaled);
        }
        float inverse[6];
        invertAffine(scaled, inverse);
        inverse[0] *= edgeX, inverse[2] *= edgeX, inverse[4] *= edgeX;
        inverse[1] *= edgeY, inverse[3] *= edgeY, inverse[5] *= edgeY;
        toMatrix4(inverse, matrix4);
    }
    program.setUniformMatrix4fv(kTextureMatrix, matrix4, 1);
    return texture.bind(0, fill.smooth ? 2 : 3);
}

bool GLRenderer::setGradientUniforms(ShaderProgram& program, const GPUGradientFill& fill, const display::RenderTransform& state, bool worldSpace)
{
    if (fill.gradientType == GPUGradientFill::kFocal) {
        program.setUniform1f(kFocal, fill.focalRatio);
        program.setUniform1f(kFocalDenominator, 1.0f - fill.focalRatio * fill.focalRatio);
    }
    float matrix[6];
    std::copy(fill.matrix, fill.matrix + 6, matrix);
    if (worldSpace) {
        float model[6];
        modelAffine(state.matrix, model);
        concatAffine(model, fill.matrix, matrix);
    }
    // A degenerate axis gets a tiny scale so that the inverse stays finite.
    if (matrix[1] == 0 || matrix[2] == 0) {
        if (fill.gradientType == GPUGradientFill::kLinear) {
            if (matrix[3] == 0)
                matrix[3] = 1;
        } else {
            if (matrix[0] == 0)
                matrix[0] = 1.0e-6f;
            if (matrix[3] == 0)
                matrix[3] = 1.0e-6f;
        }
    }
    float inverse[6], matrix4[16];
    invertAffine(matrix, inverse);
    toMatrix4(inverse, matrix4);
    program.setUniformMatrix4fv(kTextureMatrix, matrix4, 1);
    const display::ColorTransform* transform = state.colorTransform.isIdentity() ? nullptr : &state.colorTransform;
    if (!gradientRamp(fill, transform).bind(*this, 0))
        return false;
    const GLint wrap = fill.spread == 1 ? GL_REPEAT : fill.spread == 2 ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return true;
}

size_t GLRenderer::gradientRampCount() const
{
    size_t count = size_t(std::count_if(rampTable_.begin(), rampTable_.end(), [](const auto& ramp) { return ramp != nullptr; }));
    for (const auto& chain : gradientRamps_)
        count += chain.size();
    return count;
}

GradientRamp& GLRenderer::gradientRamp(const GPUGradientFill& gradient, const display::ColorTransform* transform)
{
    const uint32_t home = GradientRamp::slot(gradient, transform);
    constexpr int32_t kQualcomm = 3;
    if (gpuVendor_ == kQualcomm) {
        std::vector<std::unique_ptr<GradientRamp>>& chain = gradientRamps_[home];
        for (const std::unique_ptr<GradientRamp>& ramp : chain)
            if (ramp->matches(gradient, transform))
                return *ramp;
        chain.insert(chain.begin(), std::make_unique<GradientRamp>(gradient, transform));
        if (chain.size() > GradientRamp::kRampsPerSlot)
            chain.pop_back();
        return *chain.front();
    }
    constexpr uint32_t kMask = GradientRamp::kSlots - 1;
    auto slotAt = [&](uint32_t step) -> std::unique_ptr<GradientRamp>& { return rampTable_[(home + step) & kMask]; };
    // The entry at the step moves to the home slot; those before it move one step along.
    auto moveHome = [&](uint32_t step) -> GradientRamp& {
        std::unique_ptr<GradientRamp> found = std::move(slotAt(step));
        for (uint32_t i = step; i > 0; --i)
            slotAt(i) = std::move(slotAt(i - 1));
        slotAt(0) = std::move(found);
        return *slotAt(0);
    };
    uint32_t step = 0;
    while (step < uint32_t(GradientRamp::kSlots) && slotAt(step) && slotAt(step)->home() == home) {
        if (slotAt(step)->matches(gradient, transform))
            return moveHome(step);
        ++step;
    }
    if (step < uint32_t(GradientRamp::kSlots) && !slotAt(step)) {
        slotAt(step) = std::make_unique<GradientRamp>(gradient, transform);
        return moveHome(step);
    }
    // No room: the run's last entry, or the home slot's when there is no run, takes the gradient.
    const uint32_t reused = step > 0 && step < uint32_t(GradientRamp::kSlots) ? step - 1 : 0;
    slotAt(reused)->reset(gradient, transform);
    return moveHome(reused);
}

bool GLRenderer::setupTextureProgram(GPUTexture& texture, const SRECT& source, const SRECT& destination,
                                     const display::RenderTransform* state, int32_t blendMode)
{
    return setupTextureCopy(ProgramKey::kTextureCopy, texture, source, destination, state, blendMode);
}

bool GLRenderer::setupTextureProgramWithOffsets(GPUTexture& texture, const SRECT& source, const display::RenderTransform* state,
                                                int32_t blendMode)
{
    // The corners scale to the source's size; the offsets place each quad.
    const SRECT size{0, source.xmax - source.xmin, 0, source.ymax - source.ymin};
    return setupTextureCopy(ProgramKey::kTextureCopyWithOffsets, texture, source, size, state, blendMode);
}

bool GLRenderer::setupTextureCopy(uint32_t kind, GPUTexture& texture, const SRECT& source, const SRECT& destination,
                                  const display::RenderTransform* state, int32_t blendMode)
{
    if (contextLost_)
        return true;
    RenderTargetNode* node = currentTarget();
    if (!node || source.isEmpty() || destination.isEmpty())
        return false;
    const display::ColorTransform identity;
    const display::ColorTransform& transform = state ? state->colorTransform : identity;
    const bool transformed = !transform.isIdentity();
    const bool alphaOnly = transformed && alphaOnlyTransform(transform);
    const int32_t mode = resolveBlendMode(state ? &state->stack : nullptr, blendMode);
    ProgramKey key;
    key.kind = kind;
    key.flags = transformed ? (alphaOnly ? ProgramKey::kColorTransform | ProgramKey::kAlphaOnlyTransform : ProgramKey::kColorTransform) : 0;
    key.blendMode = uint8_t(mode);
    key.owner = uint64_t(reinterpret_cast<uintptr_t>(this));
    ShaderProgram* program = programs_.program(key);
    if (!program)
        return false;
    programs_.use(program);

    const float w = float(texture.width()), h = float(texture.height()), content = float(texture.contentHeight());
    float textureMatrix[16] = {float(source.xmax - source.xmin) / w, 0, 0, 0, 0, float(source.ymax - source.ymin) / h, 0, 0, 0, 0, 1, 0,
                               float(source.xmin) / w, float(source.ymin) / h, 0, 1};
    const bool offsets = kind == ProgramKey::kTextureCopyWithOffsets;
    if (flipY_) {
        textureMatrix[5] = -textureMatrix[5];
        textureMatrix[13] = offsets ? 1.0f - float(source.ymin) / h : 1.0f - float(source.ymin) / h - (h - content) / h;
    }
    if (offsets && (texture.formatFlags() & GPUTexture::kContentSmaller)) {
        // Content smaller than its allocation stops half a pixel short of its edge.
        const float edgeX = (float(texture.contentWidth()) - 0.5f) / w, edgeY = (content - 0.5f) / h;
        textureMatrix[0] *= edgeX, textureMatrix[12] *= edgeX;
        textureMatrix[5] *= edgeY, textureMatrix[13] *= edgeY;
    }
    program->setUniformMatrix4fv(kTextureMatrix, textureMatrix, 1);
    const float targetWidth = float(node->width()), targetHeight = float(node->height());
    const float view[4] = {2.0f / targetWidth, (flipY_ ? -2.0f : 2.0f) / targetHeight, -1.0f, flipY_ ? 1.0f : -1.0f};
    program->setUniform4fv(kViewTransform, view, 1);
    const float model[4] = {float(destination.xmax - destination.xmin), 0, 0, float(destination.ymax - destination.ymin)};
    const float offset[4] = {float(destination.xmin), float(destination.ymin), 0, 1};
    program->setUniform4fv(kModelTransform, model, 1);
    program->setUniform4fv(kModelOffset, offset, 1);
    program->setUniform1f(kScreenDepth, node->screenDepth);
    applyBlendMode(mode);
    if (transformed)
        setColorTransformUniforms(*program, transform, alphaOnly);
    return texture.bind(0, 1);
}

bool GLRenderer::setupTintedMaskProgram(GPUTexture& texture)
{
    if (contextLost_)
        return true;
    if (!currentTarget())
        return false;
    ProgramKey key;
    key.kind = ProgramKey::kTintedMask;
    key.blendMode = uint8_t(tintedMaskBlendMode_);
    key.owner = uint64_t(reinterpret_cast<uintptr_t>(this));
    ShaderProgram* program = programs_.program(key);
    if (!program)
        return false;
    programs_.use(program);
    const MATRIX pixels = MATRIX::scaleFixed(twipsPerPixel_ << 16, twipsPerPixel_ << 16);
    setViewUniforms(*program, &pixels);
    const float textureMatrix[16] = {1.0f / float(texture.width()), 0, 0, 0, 0, 1.0f / float(texture.height()), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    program->setUniformMatrix4fv(kTextureMatrix, textureMatrix, 1);
    applyBlendMode(tintedMaskBlendMode_);
    return texture.bind(0, 1);
}

void GLRenderer::drawTexturedTriangles(const float* positions, const float* texCoords, const uint32_t* colors, const uint16_t* indices,
                                       int32_t indexCount)
{
    if (indexCount <= 0 || !beginDraw())
        return;
    setVertexAttribute(0, 2, GL_FLOAT, false, 0, positions);
    setVertexAttribute(2, 2, GL_FLOAT, false, 0, texCoords);
    setVertexAttribute(3, 4, GL_UNSIGNED_BYTE, true, 0, colors);
    gl().DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    disableVertexAttribute(2);
    disableVertexAttribute(3);
}

void GLRenderer::drawUnitQuad()
{
    drawRect(0, 0, 1, 1);
}

bool GLRenderer::beginOffscreen(const SRECT* rect)
{
    RenderTargetNode* current = currentTarget();
    if (!current || contextLost_)
        return false;
    const int64_t wanted = int64_t(current->width()), wantedHeight = int64_t(current->height());
    int64_t bestCost = 0xFFFFFFF;
    size_t best = freeTargets_.size();
    for (size_t i = 0; i < freeTargets_.size(); ++i) {
        const int64_t w = freeTargets_[i]->width(), h = freeTargets_[i]->height();
        const int64_t cost = std::max(w, wanted) * std::max(h, wantedHeight) * 3 - wanted * wantedHeight - 2 * w * h;
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    std::unique_ptr<OffscreenTarget> layer;
    if (best < freeTargets_.size()) {
        layer = std::move(freeTargets_[best]);
        freeTargets_[best] = std::move(freeTargets_.back());
        freeTargets_.pop_back();
    } else {
        layer = std::make_unique<OffscreenTarget>(current->width(), current->height());
    }
    SRECT clip = flipY_ ? flippedRows(current->topClip(), current->height()) : current->topClip();
    if (rect)
        clip = clipIntersection(clip, *rect);
    OffscreenTarget& target = *layer;
    target.prepare();
    target.screenDepth = 0.999f;
    if (!pushTarget(target)) {
        freeTargets_.push_back(std::move(layer));
        return false;
    }
    activeTargets_.push_back(std::move(layer));
    pushClipRect(clip);
    target.usedBuffers |= RenderTargetNode::kColor;
    target.clearColor = 0;
    scheduleClear(RenderTargetNode::kColor | RenderTargetNode::kDepth);
    return true;
}

void GLRenderer::endOffscreen(int32_t blendMode)
{
    if (activeTargets_.empty() || currentTarget() != activeTargets_.back().get())
        return;
    std::unique_ptr<OffscreenTarget> layer = std::move(activeTargets_.back());
    activeTargets_.pop_back();
    // A colour clear still pending means nothing was drawn.
    const bool drawn = !(layer->pendingClears & RenderTargetNode::kColor);
    const SRECT clip = flipY_ ? flippedRows(layer->topClip(), layer->height()) : layer->topClip();
    popTarget();
    if (drawn && !clip.isEmpty() && setupTextureProgram(*layer, clip, clip, nullptr, blendMode))
        drawUnitQuad();
    freeTargets_.push_back(std::move(layer));
}

GpuFilter* GLRenderer::createFilter(PlayerFilter& filter)
{
    return GLFilter::create(*this, filter).release();
}

void GLRenderer::endFilteredLayer(display::LayerFilters& filters, double contentScale)
{
    if (activeTargets_.empty() || currentTarget() != activeTargets_.back().get())
        return;
    std::unique_ptr<OffscreenTarget> layer = std::move(activeTargets_.back());
    activeTargets_.pop_back();
    const bool drawn = !(layer->pendingClears & RenderTargetNode::kColor);
    SRECT rect = layer->topClip();
    popTarget();
    if (!drawn || rect.isEmpty()) {
        freeTargets_.push_back(std::move(layer));
        return;
    }
    GPUTexture* result = runFilters(*layer, rect, filters, contentScale);
    constexpr int32_t kNormal = 1;
    if (result) {
        drawFilterResult(*result, rect);
    } else {
        const SRECT clip = flipY_ ? flippedRows(layer->topClip(), layer->height()) : layer->topClip();
        if (setupTextureProgram(*layer, clip, clip, nullptr, kNormal))
            drawUnitQuad();
    }
    freeTargets_.push_back(std::move(layer));
}

GPUTexture* GLRenderer::runFilters(GPUTexture& source, SRECT& rect, display::LayerFilters& filters, double contentScale)
{
    // Each filter reads the last one's result from the source slot, where it lies at the origin; where it
    // goes moves by as much as each filter moves its output from its input.
    GPUTexture* result = &source;
    SRECT input = rect;
    for (PlayerFilter* filter = static_cast<FilterList&>(filters).head(); filter; filter = filter->nextFilter) {
        auto* gpu = static_cast<GLFilter*>(filter->getGpuFilter(*this));
        SRECT output = input;
        if (!gpu || !gpu->run(*result, output, float(contentScale), float(contentScale)))
            return nullptr;
        rect = moved(output, rect.xmin - input.xmin, rect.ymin - input.ymin);
        input = SRECT{0, output.xmax - output.xmin, 0, output.ymax - output.ymin};
        swapFilterTargets();
        result = filterTarget(kFilterSource, 0, 0);
        if (!result)
            return nullptr;
    }
    return result;
}

void GLRenderer::drawFilterResult(GPUTexture& result, const SRECT& rect)
{
    const RenderTargetNode* target = currentTarget();
    if (!target)
        return;
    // The result lies at the origin of its texture; rows count from the bottom in both.
    const int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    const SRECT from = flipY_ ? flippedRows(SRECT{0, w, 0, h}, result.height()) : SRECT{0, w, 0, h};
    const SRECT to = flipY_ ? flippedRows(rect, target->height()) : rect;
    constexpr int32_t kNormal = 1;
    if (setupTextureProgram(result, from, to, nullptr, kNormal))
        drawUnitQuad();
}

bool GLRenderer::drawLayer3D(display::SObject& object, const display::RenderTransform& rt, display::Layer3DContent& content)
{
    if (!currentTarget() || contextLost_)
        return false;
    return Layer3D::draw(*this, object, rt, content);
}

bool GLRenderer::drawCachedLayer(display::RenderRoot& root, const display::LayerDraw& draw, display::LayerContent& content)
{
    RenderTargetNode* outer = currentTarget();
    // A filtered layer's colour goes onto its content before the filters unless it only fades it.
    if (!outer || contextLost_ || writingMask_ || openLayer3D_ || draw.projected || draw.renderOnly || draw.alphaMask ||
        draw.drawRoot || (draw.filtered && (!root.filters || !draw.colorTransform.isAlphaMultiplyOnly())))
        return false;
    // Target pixels, y down: only what lies on the target is rendered and kept, with what filters spread. A
    // layer under a matrix of its own keeps all of its surface, whose pixels are not the target's.
    const SRECT shown = draw.filtered ? root.filters->filteredBounds(draw.contentPixels, draw.contentScale) : draw.contentPixels;
    const SRECT pixels = draw.placed ? shown : clipIntersection(shown, SRECT{0, outer->width(), 0, outer->height()});
    auto* surface = static_cast<GLLayerSurface*>(root.gpuSurfaces.get());
    if (!surface || surface->cache() != draw.cache) {
        root.gpuSurfaces = std::make_unique<GLLayerSurface>(draw.cache, draw.characterKind);
        surface = static_cast<GLLayerSurface*>(root.gpuSurfaces.get());
    }
    surface->characterKind = draw.characterKind;
    // Nothing of the layer reaches the target: drawn, with nothing to show.
    if (pixels.isEmpty()) {
        surface->releaseTarget();
        return true;
    }
    const int32_t s = std::max(1, twipsPerPixel_);
    display::SPOINT move;
    const bool kept = surface->holds(*this) && !draw.changed && surface->contentColor == draw.contentColor &&
                      surface->scroll == draw.scroll && display::wholePixelMove(surface->matrix, draw.matrix, s, move) &&
                      moved(surface->contentPixels, move.x, move.y) == pixels;
    // What changed inside an unmoved layer renders again, in one pass over the parts' union; anything
    // changed in a moved one renders it whole, as does any change under filters, which spread it.
    SRECT region;
    for (int32_t i = 0; kept && i < draw.changedCount && i < display::LayerDraw::maxChanged; ++i)
        region = display::rectUnion(region, clipIntersection(draw.changedPixels[i], pixels));
    bool whole = !kept || (!region.isEmpty() && (move.x || move.y || draw.filtered));
    surface->contentPixels = pixels;
    surface->matrix = draw.matrix;
    surface->contentColor = draw.contentColor;
    surface->scroll = draw.scroll;
    const int32_t width = pixels.xmax - pixels.xmin, height = pixels.ymax - pixels.ymin;
    bool fresh = false;
    OffscreenTarget* target = surface->targetFor(*this, width, height, fresh);
    if (!target)
        return false;
    whole = whole || fresh;
    if (whole)
        region = pixels;
    if (!region.isEmpty()) {
        // Glyphs queued for the outer target go there first, and those of the layer into the layer.
        flushPendingBatch();
        surface->busy = true;
        target->prepare();
        target->screenDepth = 0.999f;
        if (!pushTarget(*target)) {
            surface->busy = false;
            surface->releaseTarget();
            return false;
        }
        pushClipRect(moved(region, -pixels.xmin, -pixels.ymin));
        // The part rendered again starts transparent, also where nothing is drawn now.
        target->usedBuffers |= RenderTargetNode::kColor;
        target->clearColor = 0;
        target->clearStencilMask = 0xFF;
        scheduleClear(RenderTargetNode::kColor | RenderTargetNode::kDepth | RenderTargetNode::kStencil);
        content.drawOnGpu(display::SPOINT{pixels.xmin * s, pixels.ymin * s}, region);
        flushPendingBatch();
        flushClears();
        content.release();
        popClipRect();
        popTarget();
        if (draw.filtered && filterKeptLayer(*target, moved(clipIntersection(draw.contentPixels, pixels), -pixels.xmin, -pixels.ymin),
                                             *root.filters, draw.contentScale))
            ++surface->filterRuns;
        surface->busy = false;
        surface->lastRendered = region;
        if (whole) {
            ++surface->wholeRenders;
            surface->markUsed();
        } else {
            surface->touch();
        }
    } else {
        surface->touch();
    }
    display::RenderTransform state;
    state.colorTransform = draw.colorTransform;
    if (draw.stack)
        state.stack = *draw.stack;
    if (draw.placed) {
        drawPlacedLayer(*surface, pixels, draw.placement, state);
        return true;
    }
    constexpr int32_t kNormal = 1;
    if (setupTextureProgram(*surface, SRECT{0, width, 0, height}, pixels, &state, kNormal))
        drawUnitQuad();
    return true;
}

void GLRenderer::drawPlacedLayer(GPUTexture& surface, const SRECT& pixels, const MATRIX& placement, const display::RenderTransform& state)
{
    // The surface's pixels, from pixels' corner, to target pixels: through placement in device units of s a pixel.
    const double s = std::max(1, twipsPerPixel_);
    const double a = placement.getA(), b = placement.getB(), c = placement.getC(), d = placement.getD();
    const double tx = a * pixels.xmin + c * pixels.ymin + placement.tx / s, ty = b * pixels.xmin + d * pixels.ymin + placement.ty / s;
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det))
        return;
    const double w = pixels.xmax - pixels.xmin, h = pixels.ymax - pixels.ymin;
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float polygon[4][2];
    for (int32_t i = 0; i < 4; ++i) {
        polygon[i][0] = float(a * corners[i][0] + c * corners[i][1] + tx);
        polygon[i][1] = float(b * corners[i][0] + d * corners[i][1] + ty);
    }
    // Its inverse takes target pixels back into the surface.
    const double mapping[9] = {d / det, -c / det, (c * ty - d * tx) / det, -b / det, a / det, (b * tx - a * ty) / det, 0, 0, 1};
    drawLayerTexture(surface, polygon, 4, mapping, state);
}

bool GLRenderer::filterKeptLayer(OffscreenTarget& layer, const SRECT& content, display::LayerFilters& filters, double contentScale)
{
    // The chain sees the whole content, whatever the frame redraws, and no more, as in place: a blur halves
    // its input from the input's corner, so the room around the content would move faint edges. The layer
    // keeps its unfiltered content when a filter cannot run, as a layer filtered in place shows it.
    SRECT rect = flipY_ ? flippedRows(content, layer.height()) : content;
    GPUTexture* result = runFilters(layer, rect, filters, contentScale);
    if (!result)
        return false;
    layer.prepare();
    layer.screenDepth = 0.999f;
    if (!pushTarget(layer))
        return false;
    pushClipRect(SRECT{0, layer.width(), 0, layer.height()});
    layer.usedBuffers |= RenderTargetNode::kColor;
    layer.clearColor = 0;
    scheduleClear(RenderTargetNode::kColor);
    drawFilterResult(*result, rect);
    flushClears();
    popClipRect();
    popTarget();
    return true;
}

std::unique_ptr<OffscreenTarget> GLRenderer::takeOffscreen()
{
    if (activeTargets_.empty() || currentTarget() != activeTargets_.back().get())
        return nullptr;
    std::unique_ptr<OffscreenTarget> layer = std::move(activeTargets_.back());
    activeTargets_.pop_back();
    const bool drawn = !(layer->pendingClears & RenderTargetNode::kColor);
    popTarget();
    if (drawn)
        return layer;
    freeTargets_.push_back(std::move(layer));
    return nullptr;
}

void GLRenderer::drawProjectedLayer(std::unique_ptr<OffscreenTarget> layer, const float (*polygon)[2], int32_t count, const double mapping[9],
                                    const display::RenderTransform& state)
{
    if (!layer)
        return;
    drawLayerTexture(*layer, polygon, count, mapping, state);
    freeTargets_.push_back(std::move(layer));
}

void GLRenderer::drawLayerTexture(GPUTexture& layer, const float (*polygon)[2], int32_t count, const double mapping[9],
                                  const display::RenderTransform& state)
{
    if (count < 3 || contextLost_)
        return;
    // Layer pixels to texture coordinates; the layer's rows count from the bottom when flipped.
    const double w = layer.width(), h = layer.height(), content = layer.contentHeight();
    const double toTexture[9] = {1 / w, 0, 0, 0, flipY_ ? -1 / h : 1 / h, flipY_ ? 1 - (h - content) / h : 0, 0, 0, 1};
    double q[9];
    ProjectedLayer::multiply(toTexture, mapping, q);
    GPUBitmapFill fill;
    fill.texture = &layer;
    fill.smooth = true;
    fill.hasAlpha = true;
    fill.hasTextureMatrix = true;
    // Column-major; the program divides x and y by the third row.
    const float matrix[16] = {float(q[0]), float(q[3]), float(q[6]), 0, float(q[1]), float(q[4]), float(q[7]), 0, 0, 0, 1, 0,
                              float(q[2]), float(q[5]), float(q[8]), 1};
    std::copy(matrix, matrix + 16, fill.textureMatrix);
    display::RenderTransform placed = state;
    placed.matrix = MATRIX::scaleFixed(twipsPerPixel_ << 16, twipsPerPixel_ << 16);
    if (setupFillProgram(placed, 0, fill, nullptr, 0))
        drawArray(GL_TRIANGLE_FAN, polygon[0], nullptr, count);
}

OffscreenTarget* GLRenderer::filterTarget(int32_t slot, int32_t width, int32_t height)
{
    std::unique_ptr<OffscreenTarget>& target = filterTargets_[slot];
    if (width <= 0 || height <= 0)
        return target.get();
    if (target && target->width() == width && target->height() == height)
        return target.get();
    if (exceedsSurfaceSize(width, height))
        return nullptr;
    target = std::make_unique<OffscreenTarget>(width, height);
    return target->isValid() ? target.get() : nullptr;
}

bool GLRenderer::beginDraw()
{
    RenderTargetNode* node = currentTarget();
    if (contextLost_ || !node)
        return false;
    node->usedBuffers |= RenderTargetNode::kColor;
    flushClears();
    return true;
}

void GLRenderer::drawArray(uint32_t primitive, const float* points, const float* normals, int32_t count)
{
    if (count <= 0 || !beginDraw())
        return;
    setVertexAttribute(0, 2, GL_FLOAT, false, 0, points);
    if (normals)
        setVertexAttribute(1, 2, GL_FLOAT, false, 0, normals);
    gl().DrawArrays(primitive, 0, count);
    // The array would outlive the caller's memory.
    if (normals)
        disableVertexAttribute(1);
}

void GLRenderer::drawRect(float x0, float y0, float x1, float y1)
{
    const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    drawArray(GL_TRIANGLE_STRIP, corners, nullptr, 4);
}

void GLRenderer::drawRectOutline(bool lines, float x0, float y0, float x1, float y1)
{
    if (lines) {
        const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        drawArray(GL_LINE_LOOP, corners, nullptr, 4);
        return;
    }
    // Each corner ends the band of the edge arriving at it and starts the band of the edge
    // leaving it; the first corner's first pair closes the strip again.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float edgeNormals[4][2] = {{0, 1}, {1, 0}, {0, 1}, {1, 0}};
    float points[36], normals[36];
    int32_t n = 0;
    auto add = [&](int32_t corner, int32_t edge) {
        for (const float sign : {1.0f, -1.0f}) {
            points[n * 2] = corners[corner][0], points[n * 2 + 1] = corners[corner][1];
            normals[n * 2] = sign * edgeNormals[edge][0], normals[n * 2 + 1] = sign * edgeNormals[edge][1];
            ++n;
        }
    };
    for (int32_t corner = 0; corner < 4; ++corner) {
        add(corner, (corner + 3) % 4);
        add(corner, corner);
    }
    add(0, 3);
    drawArray(GL_TRIANGLE_STRIP, points, normals, n);
}

void GLRenderer::drawLine(bool lines, float x0, float y0, float x1, float y1)
{
    if (lines) {
        const float ends[4] = {x0, y0, x1, y1};
        drawArray(GL_LINES, ends, nullptr, 2);
        return;
    }
    const float dx = x1 - x0, dy = y1 - y0;
    const float points[8] = {x0, y0, x0, y0, x1, y1, x1, y1};
    const float normals[8] = {dy, -dx, -dy, dx, dy, -dx, -dy, dx};
    drawArray(GL_TRIANGLE_STRIP, points, normals, 4);
}

void GLRenderer::drawQuadBatch(const float* vertices, int32_t count)
{
    if (count <= 0 || !beginDraw())
        return;
    setVertexAttribute(0, 4, GL_FLOAT, false, 0, vertices);
    gl().DrawArrays(GL_TRIANGLES, 0, count);
}

void GLRenderer::drawTextureRect(GPUTexture& texture, const display::RenderTransform& state, float scale, bool flip)
{
    GPUBitmapFill fill;
    fill.texture = &texture;
    fill.hasAlpha = texture.formatFlags() & GPUTexture::kHasAlpha;
    const float width = scale * float(texture.contentWidth()), height = scale * float(texture.contentHeight());
    const float matrix[6] = {scale, 0, 0, flip ? -scale : scale, 0, flip ? height : 0};
    fill.setMatrix(matrix);
    if (setupFillProgram(state, 0, fill, nullptr, 0))
        drawRect(0, 0, width, height);
}

bool GLRenderer::fillPolygon(GPUTexture& texture, const display::RenderTransform& state, int32_t count, const float* points,
                             const float textureMatrix[16])
{
    constexpr int32_t kMaxPoints = 16;
    if (count < 3 || count > kMaxPoints)
        return false;
    GPUBitmapFill fill;
    fill.texture = &texture;
    fill.hasAlpha = texture.formatFlags() & GPUTexture::kHasAlpha;
    fill.setTextureMatrix(textureMatrix);
    display::RenderTransform placed = state;
    placed.matrix = MATRIX();
    if (!setupFillProgram(placed, 0, fill, nullptr, 0))
        return false;
    if (!beginDraw())
        return true;
    constexpr GLsizei kStride = 4 * sizeof(float);
    setVertexAttribute(0, 2, GL_FLOAT, false, kStride, points);
    gl().DrawArrays(GL_TRIANGLE_FAN, 0, count);
    return true;
}

void GLRenderer::drawIndexed(uint32_t primitive, const float* points, const float* normals, const uint16_t* indices, int32_t indexCount)
{
    if (indexCount <= 0 || !beginDraw())
        return;
    setVertexAttribute(0, 2, GL_FLOAT, false, 0, points);
    if (normals)
        setVertexAttribute(1, 2, GL_FLOAT, false, 0, normals);
    gl().DrawElements(primitive, indexCount, GL_UNSIGNED_SHORT, indices);
    // The array would outlive the caller's memory.
    if (normals)
        disableVertexAttribute(1);
}

void GLRenderer::drawIndexedTriangles(const float* points, const uint16_t* indices, int32_t indexCount, const float* normals)
{
    drawIndexed(GL_TRIANGLES, points, normals, indices, indexCount);
}

void GLRenderer::drawIndexedLines(const float* points, const uint16_t* indices, int32_t indexCount)
{
    drawIndexed(GL_LINES, points, nullptr, indices, indexCount);
}

void GLRenderer::drawTrianglesUVT(const float* vertices, int32_t count, const uint16_t* indices, int32_t indexCount, int32_t culling)
{
    if (!beginDraw())
        return;
    const auto& f = gl();
    constexpr GLsizei kStride = 5 * sizeof(float);
    setVertexAttribute(0, 2, GL_FLOAT, false, kStride, vertices);
    setVertexAttribute(2, 3, GL_FLOAT, false, kStride, vertices + 2);
    if (culling != 0) {
        f.Enable(GL_CULL_FACE);
        f.CullFace(culling > 0 ? GL_BACK : GL_FRONT);
    }
    if (indices)
        f.DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    else
        f.DrawArrays(GL_TRIANGLES, 0, count);
    if (culling != 0)
        f.Disable(GL_CULL_FACE);
    disableVertexAttribute(2);
}

void GLRenderer::fillRect(const SRECT& rect, uint32_t argb)
{
    display::RenderTransform state;
    state.matrix = MATRIX::scaleFixed(twipsPerPixel_ << 16, twipsPerPixel_ << 16);
    const GPUSolidFill fill(argb);
    if (setupFillProgram(state, 0, fill, nullptr, 0))
        drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
}

bool GLRenderer::drawGlyph(const display::SCharacter& font, int32_t glyph, int32_t shapeStart, const MATRIX& matrix,
                           const display::RenderTransform& rt, uint32_t argb)
{
    if (!currentTarget() || contextLost_)
        return true;
    if (!font.gpuGeometry || font.gpuGeometry->owner() != this)
        font.gpuGeometry = std::make_unique<GPUGlyphSet>(*this);
    GPUShape* shape = static_cast<GPUGlyphSet&>(*font.gpuGeometry).glyph(font, glyph, shapeStart);
    if (!shape)
        return false;
    display::RenderTransform state = rt;
    state.matrix = matrix;
    const GPUSolidFill fill(argb);
    return shape->draw(this, state, &fill);
}

void GLRenderer::fillShapeRect(const SRECT& rect, const MATRIX& matrix, const display::RenderTransform& rt, uint32_t argb)
{
    display::RenderTransform state = rt;
    state.matrix = matrix;
    const GPUSolidFill fill(argb);
    if (!rect.isEmpty() && setupFillProgram(state, 0, fill, nullptr, 0))
        drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
}

void GLRenderer::fillOutlines(const display::CurveSegment* segments, int32_t count, const display::RenderTransform& rt, uint32_t argb)
{
    if (!currentTarget() || contextLost_ || count <= 0)
        return;
    constexpr bool kEvenOdd = false;
    shapeBuilder_.setWideArithmetic(true);
    shapeBuilder_.begin(1, 0);
    shapeBuilder_.setFill0(1, kEvenOdd);
    for (int32_t i = 0; i < count; ++i) {
        const display::CurveSegment& segment = segments[i];
        if (i == 0 || segment.anchor1 != segments[i - 1].anchor2)
            shapeBuilder_.moveTo(segment.anchor1.x, segment.anchor1.y);
        if (segment.isLine)
            shapeBuilder_.lineTo(segment.anchor2.x, segment.anchor2.y);
        else
            shapeBuilder_.curveTo(segment.control.x, segment.control.y, segment.anchor2.x, segment.anchor2.y);
    }
    std::unique_ptr<GPUShape> shape = shapeBuilder_.end();
    if (!shape)
        return;
    shape->setFillStyle(1, std::make_unique<GPUSolidFill>(argb));
    // The points are in device units already.
    display::RenderTransform state = rt;
    state.matrix = MATRIX();
    shape->draw(this, state);
}

void GLRenderer::makeContextCurrent()
{
    if (context_)
        context_->makeCurrent();
}

void GLRenderer::beginPass()
{
    makeContextCurrent();
}

bool GLRenderer::beginFrame(const SRECT* rects, int32_t count, uint32_t clearColour)
{
    if (!frameTarget_ || frameOpen_)
        return false;
    SRECT united;
    for (int32_t i = 0; i < count; ++i)
        united = display::rectUnion(united, rects[i]);
    if (united.isEmpty())
        return false;
    bitmapTextures_->dropRetired();
    if (imageAtlas_)
        imageAtlas_->beginFrame();
    if (glyphCoverage_)
        glyphCoverage_->dropUnused();
    RenderTargetNode& target = *frameTarget_;
    target.prepare();
    if (!pushTarget(target))
        return false;
    frameOpen_ = true;
    dirtyRects_.clear();
    for (int32_t i = 0; i < count; ++i) {
        if (!rects[i].isEmpty())
            dirtyRects_.push_back(flipY_ ? flippedRows(rects[i], target.height()) : rects[i]);
    }
    // The frame is shown: its background must reach the target even where nothing is drawn.
    target.usedBuffers |= RenderTargetNode::kColor;
    if (united != target.rect)
        pushClipRect(united);
    target.clearStencilMask = 0xFF;
    scheduleClear(RenderTargetNode::kDepth | RenderTargetNode::kStencil);
    // All ones is no background at all: the frame starts transparent.
    const uint32_t colour = clearColour >> 24 ? 0 : 0xFF000000 | clearColour;
    if (count == 1) {
        clear(&rects[0], colour);
        drawContextPlanes();
        return true;
    }
    // Several rectangles: one mask of them all, written in the background colour.
    maskTarget_ = true;
    beginMask(united);
    maskColorWrites_ = true;
    applyStencilState();
    for (int32_t i = 0; i < count; ++i) {
        if (!rects[i].isEmpty())
            fillRect(rects[i], colour);
    }
    endMask();
    drawContextPlanes();
    return true;
}

void GLRenderer::drawContextPlanes()
{
    if (!context_ || contextLost_ || !context_->hasPlanesToDraw())
        return;
    // The background must be in place before the planes go over it.
    flushClears();
    if (context_->drawPlanes())
        resetGLState();
    applyStencilState();
}

void GLRenderer::endPass()
{
    if (!frameOpen_)
        return;
    flushPendingBatch();
    if (maskTarget_) {
        popMask();
        maskTarget_ = false;
    }
    flushClears();
    popTarget();
    frameOpen_ = false;
}

GPUShapeList* GLRenderer::shapesOf(display::SCharacter& character)
{
    if (character.gpuGeometry && character.gpuGeometry->owner() == this)
        return static_cast<GPUShapeList*>(character.gpuGeometry.get());
    display::ScriptPlayer* movie = character.movie;
    if (!movie || !character.data.present())
        return nullptr;
    constexpr uint8_t tagDefineShape3 = 32, tagDefineShape4 = 83, tagDefineMorphShape2 = 84;
    const bool morph = character.kind == display::SCharacter::MorphShape;
    GPUShapeReader::Options options;
    options.alpha = morph || character.tagCode == tagDefineShape3 || character.tagCode == tagDefineShape4;
    options.lineStyleForm = character.tagCode == tagDefineShape4 || character.tagCode == tagDefineMorphShape2
                                ? display::ShapeParser::LineStyle2
                                : display::ShapeParser::LineStyle1;
    options.movie = movie;
    constexpr uint8_t nonZeroWindingFlag = 0x4;
    options.nonZero = !morph && character.tagCode == tagDefineShape4 && (character.shapeFlags & nonZeroWindingFlag);
    const int32_t start = character.data.position;
    const int32_t end = start + character.data.length;
    auto shapes = std::make_unique<GPUShapeList>(*this);
    options.textures = shapes.get();
    // A malformed shape keeps an empty list: it is not read again at every frame.
    if (morph)
        shapes->setMorph(GPUShapeReader::readMorphShape(morphRecorder_, movie->movieBytes(), start, end, options));
    else
        shapes->setShapes(GPUShapeReader::readShape(shapeBuilder_, movie->movieBytes(), start, end, options));
    GPUShapeList* list = shapes.get();
    character.gpuGeometry = std::move(shapes);
    list->setEvictCallback(
        [](void* data, GPUCacheEntry*) {
            // The cache destroys the entry itself.
            static_cast<void>(static_cast<display::SCharacter*>(data)->gpuGeometry.release());
        },
        &character);
    geometryCache_.insert(list);
    return list;
}

void GLRenderer::drawShape(display::SObject& object, const display::RenderTransform& state)
{
    display::SCharacter* character = object.character;
    // Reading a shape uploads the textures of its bitmap fills.
    const bool shape = character && (character->kind == display::SCharacter::Shape || character->kind == display::SCharacter::MorphShape);
    if (!shape || !currentTarget() || contextLost_)
        return;
    constexpr float kRatioScale = 1.0f / 65536.0f;
    if (GPUShapeList* shapes = shapesOf(*character))
        shapes->draw(state, float(object.ratio()) * kRatioScale);
}

void GLRenderer::drawGraphics(const display::ShapeBuilder& commands, const display::RenderTransform& state)
{
    if (!currentTarget() || contextLost_)
        return;
    auto* kept = commands.gpuGeometry && commands.gpuGeometry->owner() == this ? static_cast<GPUGraphicsPaths*>(commands.gpuGeometry.get())
                                                                                : nullptr;
    if (!kept || !kept->refreshTextures()) {
        auto paths = std::make_unique<GPUGraphicsPaths>(*this, commands, shapeBuilder_);
        kept = paths.get();
        commands.gpuGeometry = std::move(paths);
        kept->setEvictCallback(
            [](void* data, GPUCacheEntry*) {
                // The cache destroys the entry itself.
                static_cast<void>(static_cast<const display::ShapeBuilder*>(data)->gpuGeometry.release());
            },
            const_cast<display::ShapeBuilder*>(&commands));
        geometryCache_.insert(kept);
    }
    kept->draw(state);
}

void GLRenderer::drawBitmap(display::SObject& object, const display::RenderTransform& state)
{
    const display::SCharacter* shape = object.character;
    const display::SCharacter* bitmap = shape ? shape->bitmap : nullptr;
    if (display::SBitmapCore* core = bitmap ? bitmap->bitmapCore.get() : nullptr)
        drawBitmapCore(*core, shape->smoothing, state);
}

void GLRenderer::drawBitmapPixels(display::SBitmapCore& bitmap, bool smooth, const display::RenderTransform& state)
{
    drawBitmapCore(bitmap, smooth, state);
}

void GLRenderer::drawBitmapCore(display::SBitmapCore& core, bool smooth, const display::RenderTransform& state)
{
    if (!currentTarget() || contextLost_)
        return;
    // A video bitmap without pixels is drawn from its decoder's target, when this renderer's
    // context made it.
    GPUTexture* texture = nullptr;
    if (core.format() == display::SBitmapCore::External)
        texture = core.videoTarget() && context_ ? context_->videoTargetTexture(core.videoTarget()) : nullptr;
    else
        texture = bitmapTextures_->textureOf(core);
    if (!texture)
        return;
    constexpr float kTwipsPerBitmapPixel = 20;
    GPUBitmapFill fill;
    fill.texture = texture;
    fill.smooth = smooth;
    fill.hasAlpha = texture->formatFlags() & GPUTexture::kHasAlpha;
    fill.matrix[0] = kTwipsPerBitmapPixel;
    fill.matrix[3] = kTwipsPerBitmapPixel;
    if (setupFillProgram(state, 0, fill, nullptr, 0))
        drawRect(0, 0, float(texture->contentWidth()) * kTwipsPerBitmapPixel, float(texture->contentHeight()) * kTwipsPerBitmapPixel);
}

} // namespace render
