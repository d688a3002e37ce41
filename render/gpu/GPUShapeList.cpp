#include "render/gpu/GPUShapeList.h"

#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShape.h"

namespace render {

GPUShapeList::GPUShapeList(GLRenderer& owner) : owner_(owner), textures_(owner) {}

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
    setCharge(bytes + textures_.memoryUsage());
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
    return textures_.textureOf(bitmap);
}

} // namespace render
