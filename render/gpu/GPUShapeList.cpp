#include "render/gpu/GPUShapeList.h"

#include "display/SCharacter.h"
#include "display/bitmap/SBitmapCore.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/RendererTexture.h"

namespace render {

namespace {

// Premultiplied 32-bit pixels, stored B, G, R, A: the renderer swaps red and blue when sampling.
constexpr int32_t kPremultipliedFormat = 11;

} // namespace

GPUShapeList::GPUShapeList(GLRenderer& owner) : owner_(owner) {}

GPUShapeList::~GPUShapeList() = default;

void GPUShapeList::setShapes(std::unique_ptr<GPUShape> shapes)
{
    head_ = std::move(shapes);
    int32_t charge = 0;
    for (const GPUShape* shape = head_.get(); shape; shape = shape->next.get())
        charge += shape->memoryUsage();
    for (const auto& [bitmap, texture] : textures_)
        charge += texture->width() * texture->height() * 4;
    setCharge(charge);
}

bool GPUShapeList::draw(const display::RenderTransform& state)
{
    bool drawn = true;
    for (GPUShape* shape = head_.get(); shape; shape = shape->next.get())
        drawn = shape->draw(&owner_, state) && drawn;
    touch();
    return drawn;
}

GPUTexture* GPUShapeList::bitmapTexture(display::SCharacter& bitmap)
{
    display::SBitmapCore* core = bitmap.bitmapCore.get();
    if (!core)
        return nullptr;
    for (const auto& [known, texture] : textures_) {
        if (known == core)
            return texture.get();
    }
    // Purged pixels come back here: the bitmap decodes again from its source.
    core->ensureDecoded();
    if (!core->hasPixels() || core->format() != display::SBitmapCore::Premultiplied32)
        return nullptr;
    const uint32_t flags = GPUTexture::kSwapRedBlue | (core->hasAlpha() ? GPUTexture::kHasAlpha : 0);
    auto texture = std::make_unique<RendererTexture>(owner_, flags);
    if (!texture->allocate(core->width(), core->height(), kPremultipliedFormat))
        return nullptr;
    core->lockBits(false);
    const bool uploaded = texture->upload(0, 0, core->width(), core->height(), core->pixels(), core->rowBytes(), kPremultipliedFormat);
    core->unlockBits();
    if (!uploaded)
        return nullptr;
    textures_.emplace_back(core, std::move(texture));
    return textures_.back().second.get();
}

} // namespace render
