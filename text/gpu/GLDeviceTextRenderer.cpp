#include "text/gpu/GLDeviceTextRenderer.h"

#include "display/render/StaticTextDraw.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/RendererTexture.h"
#include "text/device/DeviceTextCache.h"

namespace text {

namespace {

// Coverage textures hold alpha only.
constexpr uint32_t kAlphaTextureFlags = 0x04;

} // namespace

GLDeviceTextRenderer::GLDeviceTextRenderer(render::GLRenderer& renderer)
    : renderer_(renderer),
      scratchPixels_(size_t(kScratchWidth) * kScratchHeight * 4),
      scratch_(scratchPixels_.data(), DeviceBitmap::kAlpha, kScratchWidth, kScratchHeight, kScratchWidth * 4, false)
{
    serve(&renderer);
}

GLDeviceTextRenderer::~GLDeviceTextRenderer()
{
    serve(nullptr);
    DeviceTextCache::destroyAll(*this);
    textures_.clear();
}

render::RendererTexture* GLDeviceTextRenderer::find(Texture texture) const
{
    const auto it = textures_.find(texture);
    return it == textures_.end() ? nullptr : it->second.get();
}

DeviceTextRenderer::Texture GLDeviceTextRenderer::createTexture(DeviceTextEntry&)
{
    if (renderer_.contextLost())
        return 0;
    // The renderer tells its resource holders when the context lets go of its objects.
    linkInto(*renderer_.resourceList());
    const Texture texture = nextTexture_++;
    textures_.emplace(texture, std::make_unique<render::RendererTexture>(renderer_, kAlphaTextureFlags));
    return texture;
}

bool GLDeviceTextRenderer::allocateTexture(Texture texture, int32_t width, int32_t height, int32_t format)
{
    render::RendererTexture* found = find(texture);
    return found && found->allocate(width, height, format);
}

void GLDeviceTextRenderer::uploadTexture(Texture texture, const display::SRECT& rect, const uint8_t* bytes, int32_t stride)
{
    if (render::RendererTexture* found = find(texture))
        found->upload(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin, bytes, stride, found->formatIndex());
}

bool GLDeviceTextRenderer::isTextureValid(Texture texture) const
{
    const render::RendererTexture* found = find(texture);
    return found && found->isValid();
}

void GLDeviceTextRenderer::releaseTexture(Texture texture)
{
    textures_.erase(texture);
}

void GLDeviceTextRenderer::setObject(const display::RenderTransform* transform)
{
    hasObject_ = transform != nullptr;
    if (transform)
        object_ = *transform;
}

void GLDeviceTextRenderer::setTextState(const display::MATRIX&, DeviceTextEntry& item, const display::SRECT&,
                                        const display::SRECT&, uint32_t)
{
    render::RendererTexture* texture = find(item.texture);
    drawable_ = hasObject_ && texture && texture->isValid() && renderer_.setupTintedMaskProgram(*texture);
}

void GLDeviceTextRenderer::drawIndexed(const DeviceTextVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                       int32_t indexCount)
{
    if (!drawable_ || vertexCount <= 0)
        return;
    drawable_ = false;
    // The quad stands in the field's pixels: twenty twips each, through the object's matrix to
    // target units, of which twipsPerPixel make a target pixel.
    const double toPixels = 1.0 / double(renderer_.twipsPerPixel());
    std::vector<float> positions, texCoords;
    std::vector<uint32_t> colors;
    positions.reserve(size_t(vertexCount) * 2);
    texCoords.reserve(size_t(vertexCount) * 2);
    colors.reserve(size_t(vertexCount));
    const display::MATRIX& m = object_.matrix;
    for (int32_t i = 0; i < vertexCount; ++i) {
        const DeviceTextVertex& v = vertices[i];
        const double x = double(v.x) * 20, y = double(v.y) * 20;
        positions.push_back(float((m.getA() * x + m.getC() * y + m.tx) * toPixels));
        positions.push_back(float((m.getB() * x + m.getD() * y + m.ty) * toPixels));
        texCoords.push_back(v.u);
        texCoords.push_back(v.v);
        colors.push_back(display::throughColorTransform(object_.colorTransform, v.color));
    }
    renderer_.drawTexturedTriangles(positions.data(), texCoords.data(), colors.data(), indices, indexCount);
}

void GLDeviceTextRenderer::releaseGpuResources()
{
    for (DeviceTextCache* cache = textCaches(); cache; cache = cache->next())
        cache->clear();
    textures_.clear();
}

} // namespace text
