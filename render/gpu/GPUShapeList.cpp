#include "render/gpu/GPUShapeList.h"

#include "display/SCharacter.h"
#include "render/gpu/BitmapUpload.h"
#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/RendererTexture.h"

namespace render {

GPUShapeList::GPUShapeList(GLRenderer& owner) : owner_(owner) {}

GPUShapeList::~GPUShapeList() = default;

void GPUShapeList::setShapes(std::unique_ptr<GPUShape> shapes)
{
    head_ = std::move(shapes);
    charge();
}

void GPUShapeList::setMorph(std::unique_ptr<GPUMorphPath> morph)
{
    morph_ = std::move(morph);
    charge();
}

void GPUShapeList::charge()
{
    int32_t bytes = 0;
    for (const GPUShape* shape = head_.get(); shape; shape = shape->next.get())
        bytes += shape->memoryUsage();
    for (const GPUMorphPath* path = morph_.get(); path; path = path->next.get())
        bytes += path->memoryUsage();
    for (const auto& [bitmap, texture] : textures_)
        bytes += texture->width() * texture->height() * 4;
    setCharge(bytes);
}

bool GPUShapeList::draw(const display::RenderTransform& state, float ratio)
{
    bool drawn = true;
    for (GPUShape* shape = head_.get(); shape; shape = shape->next.get())
        drawn = shape->draw(&owner_, state) && drawn;
    for (GPUMorphPath* path = morph_.get(); path; path = path->next.get())
        drawn = path->draw(ratio, &owner_, state) && drawn;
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
    std::unique_ptr<RendererTexture> texture;
    if (!uploadBitmap(owner_, *core, texture))
        return nullptr;
    textures_.emplace_back(core, std::move(texture));
    return textures_.back().second.get();
}

} // namespace render
