#pragma once

#include "display/render/CharacterGeometry.h"
#include "display/render/GpuPath.h"
#include "render/gpu/BitmapTextureSet.h"
#include "render/gpu/GPUCacheEntry.h"

#include <memory>

namespace display {
class ShapeBuilder;
struct RenderTransform;
} // namespace display

namespace render {

class GLRenderer;
class GPUShapeBuilder;

// Builds the sub-paths of a drawing command buffer as GPU shapes: each sub-path is one shape whose
// fills and line styles come from the commands by index; bitmap-filled triangles become meshes.
class GPUPathBuilder final : public display::GpuPathBuilder
{
public:
    GPUPathBuilder(GPUShapeBuilder& builder, BitmapTextureSet& textures) : builder_(builder), textures_(textures) {}

    void beginSubPath(int fillStyleCount, int lineStyleCount) override;
    std::unique_ptr<display::GpuSubPath> endSubPath() override;
    void selectFill(int index, bool evenOdd) override;
    void selectLineStyle(int index) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) override;
    std::unique_ptr<display::GpuSubPath> texturedTriangles(const display::GpuTriangles& mesh, const display::GpuFill& fill) override;

private:
    GPUShapeBuilder& builder_;
    BitmapTextureSet& textures_;
};

// A drawing command buffer's GPU shapes and meshes with the textures of their bitmap fills, kept
// with the buffer until its commands change and charged to the geometry cache as one entry.
class GPUGraphicsPaths final : public GPUCacheEntry, public display::CharacterGeometry
{
public:
    GPUGraphicsPaths(GLRenderer& owner, const display::ShapeBuilder& commands, GPUShapeBuilder& builder);
    ~GPUGraphicsPaths() override;

    const void* owner() const override { return &owner_; }
    // Uploads the bitmaps' pixels again, as script may have changed them; false when the entry
    // must be built anew.
    bool refreshTextures() { return textures_.refresh(); }
    // Draws every sub-path in order and makes the entry the most recently used.
    void draw(const display::RenderTransform& state);

private:
    GLRenderer& owner_;
    BitmapTextureSet textures_;
    std::unique_ptr<display::GpuPathList> paths_;
};

} // namespace render
