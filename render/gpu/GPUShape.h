#pragma once

#include "render/gpu/GPUEdge.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {
struct RenderTransform;
}

namespace render {

class GLRenderer;
struct GPUFill;
struct GPUFillRegion;
struct GPULineStyle;
struct GPUStrokeSet;

// A tessellated vector shape: its edges, one region per fill style, the flattened points shared by
// every region, and the triangles of each region. Flattening follows the drawing scale: a shape
// is flattened again only when the tolerance it needs leaves a factor of 4 either way of the one
// it has.
class GPUShape
{
public:
    static constexpr int32_t kMaxPoints = 65534;
    static constexpr int32_t kMaxTolerance = 16777216;

    GPUShape(int32_t fillStyleCount, int32_t lineStyleCount);
    virtual ~GPUShape();
    GPUShape(const GPUShape&) = delete;
    GPUShape& operator=(const GPUShape&) = delete;

    // False when nothing could be drawn: a failed flattening or no memory for its buffers.
    virtual bool draw(GLRenderer* renderer, const display::RenderTransform& state, const GPUFill* overrideFill = nullptr,
                      uint32_t flags = 0);

    int32_t fillStyleCount() const { return int32_t(fillStyles_.size()); }
    int32_t lineStyleCount() const { return int32_t(lineStyles_.size()); }
    // Appends when index is the count, else replaces; the shape owns the style.
    void setFillStyle(int32_t index, std::unique_ptr<GPUFill> fill);
    void setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style);
    GPUFill* fillStyle(int32_t index) const;
    bool isEmpty() const { return edges_.empty(); }
    void compact();
    int32_t memoryUsage() const;
    void useClientMemory();
    bool clientMemory() const { return clientMemory_; }

    // The squared flattening tolerance a matrix needs at twipsPerPixel twips per target pixel.
    int32_t toleranceFor(const display::RenderTransform& state, int32_t twipsPerPixel) const;
    // Flattens and triangulates again when the tolerance leaves [flatTolerance / 4, 4 flatTolerance];
    // false once a flattening has failed.
    bool prepare(int32_t tolerance);
    bool failed() const { return minTolerance_ == 0; }
    int32_t flatTolerance() const { return flatTolerance_; }
    // How many times the points were rebuilt.
    int32_t flattenCount() const { return flattenCount_; }

    const std::vector<GPUEdge>& edges() const { return edges_; }
    const std::vector<float>& points() const { return points_; }
    const std::vector<std::unique_ptr<GPUFillRegion>>& regions() const { return regions_; }

    // The next shape of the same character (a new style set), drawn after this one.
    std::unique_ptr<GPUShape> next;

private:
    friend class GPUShapeBuilder;

    bool flatten(int32_t tolerance);
    void flattenEdge(GPUEdge& edge, int32_t tolerance);
    void triangulate(GPUFillRegion& region);
    void markFailed() { minTolerance_ = 0; }

    std::vector<std::unique_ptr<GPUFill>> fillStyles_;
    std::vector<std::unique_ptr<GPULineStyle>> lineStyles_;
    std::vector<GPUEdge> edges_;
    std::vector<std::unique_ptr<GPUFillRegion>> regions_;
    std::vector<std::unique_ptr<GPUStrokeSet>> strokeSets_;
    std::vector<float> points_;
    std::vector<float> normals_;
    uint32_t vertexBuffer_ = 0;
    uint32_t normalBuffer_ = 0;
    bool clientMemory_ = false;
    int32_t flatTolerance_ = -1;
    int32_t minTolerance_ = 1;
    int32_t flattenCount_ = 0;
};

} // namespace render
