#pragma once

#include "display/render/CharacterGeometry.h"
#include "render/gpu/BitmapTextureSet.h"
#include "render/gpu/GPUCacheEntry.h"
#include "render/gpu/GPUShapeReader.h"

#include <memory>

namespace display {
struct RenderTransform;
}

namespace render {

class GLRenderer;
class GPUMorphPath;
class GPUShape;

// A character's GPU shapes, one per style set (or a morph shape's path), and the textures of their
// bitmap fills, charged to the geometry cache as one entry: the cache evicts whole characters.
class GPUShapeList final : public GPUCacheEntry, public display::CharacterGeometry, public GPUShapeReader::TextureSource
{
public:
    explicit GPUShapeList(GLRenderer& owner);
    ~GPUShapeList() override;

    // Takes the shapes read for the character; before the list joins the cache.
    void setShapes(std::unique_ptr<GPUShape> shapes);
    void setMorph(std::unique_ptr<GPUMorphPath> morph);
    // Draws every shape in order (a morph at the ratio, 0 to 1) and makes the list the most
    // recently used; false when one failed.
    bool draw(const display::RenderTransform& state, float ratio = 0);
    GPUMorphPath* morph() const { return morph_.get(); }
    const void* owner() const override { return &owner_; }

    // Uploaded once per list.
    GPUTexture* bitmapTexture(display::SCharacter& bitmap) override;

private:
    void charge();

    GLRenderer& owner_;
    std::unique_ptr<GPUShape> head_;
    std::unique_ptr<GPUMorphPath> morph_;
    BitmapTextureSet textures_;
};

} // namespace render
