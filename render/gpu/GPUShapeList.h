#pragma once

#include "display/render/CharacterGeometry.h"
#include "render/gpu/GPUCacheEntry.h"
#include "render/gpu/GPUShapeReader.h"

#include <memory>
#include <utility>
#include <vector>

namespace display {
class SBitmapCore;
struct RenderTransform;
} // namespace display

namespace render {

class GLRenderer;
class GPUShape;
class RendererTexture;

// A character's GPU shapes, one per style set, and the textures of their bitmap fills, charged to
// the geometry cache as one entry: the cache evicts whole characters.
class GPUShapeList final : public GPUCacheEntry, public display::CharacterGeometry, public GPUShapeReader::TextureSource
{
public:
    explicit GPUShapeList(GLRenderer& owner);
    ~GPUShapeList() override;

    // Takes the shapes read for the character; before the list joins the cache.
    void setShapes(std::unique_ptr<GPUShape> shapes);
    // Draws every shape in order and makes the list the most recently used; false when one failed.
    bool draw(const display::RenderTransform& state);
    const void* owner() const override { return &owner_; }

    // Decoded 32-bit bitmaps only, uploaded once per list.
    GPUTexture* bitmapTexture(display::SCharacter& bitmap) override;

private:
    GLRenderer& owner_;
    std::unique_ptr<GPUShape> head_;
    std::vector<std::pair<const display::SBitmapCore*, std::unique_ptr<RendererTexture>>> textures_;
};

} // namespace render
