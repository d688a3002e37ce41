#pragma once

#include "display/render/CharacterGeometry.h"
#include "display/render/GpuPath.h"
#include "render/gpu/GPUCacheEntry.h"

#include <memory>

namespace display {
struct RenderTransform;
}

namespace render {

class GLRenderer;
class GPUShapeBuilder;

// Builds the sub-paths of a drawing command buffer as GPU shapes: each sub-path is one shape whose
// fills and line styles come from the commands by index.
class GPUPathBuilder final : public display::GpuPathBuilder
{
public:
    explicit GPUPathBuilder(GPUShapeBuilder& builder) : builder_(builder) {}

    void beginSubPath(int fillStyleCount, int lineStyleCount) override;
    std::unique_ptr<display::GpuSubPath> endSubPath() override;
    void selectFill(int index, bool evenOdd) override;
    void selectLineStyle(int index) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) override;

private:
    GPUShapeBuilder& builder_;
};

// A drawing command buffer's GPU shapes, kept with the buffer until its commands change and charged
// to the geometry cache as one entry.
class GPUGraphicsPaths final : public GPUCacheEntry, public display::CharacterGeometry
{
public:
    GPUGraphicsPaths(GLRenderer& owner, std::unique_ptr<display::GpuPathList> paths);
    ~GPUGraphicsPaths() override;

    const void* owner() const override { return &owner_; }
    // Draws every sub-path in order and makes the entry the most recently used.
    void draw(const display::RenderTransform& state);

private:
    GLRenderer& owner_;
    std::unique_ptr<display::GpuPathList> paths_;
};

} // namespace render
