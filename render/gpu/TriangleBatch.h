#pragma once

#include "render/gpu/GPUFill.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {
struct RenderTransform;
}

namespace render {

class GLRenderer;

// A script-drawn textured triangle mesh in the layout drawTrianglesUVT draws: interleaved
// x, y, u, v, t vertices, 16-bit indices or none, its own copy of the bitmap fill and a culling
// choice. Built once and drawn as often as needed.
class TriangleBatch
{
public:
    virtual ~TriangleBatch() = default;

    // False when the renderer refused the fill.
    virtual bool draw(GLRenderer& renderer, const display::RenderTransform& state);
    bool isEmpty() const { return vertices.empty(); }
    int32_t vertexCount() const { return int32_t(vertices.size() / 5); }
    int32_t indexCount() const { return int32_t(indices.size()); }
    int32_t memoryUsage() const { return vertexCount() * 20 + indexCount() * 2; }

    GPUBitmapFill fill;
    // 0 none, positive back faces, negative front faces.
    int32_t culling = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

// The caller's arrays for one batch; emptied by a successful build.
struct TriangleBatchBuilder
{
    void setVertices(const float* xy, int32_t count)
    {
        vertices = xy;
        vertexCount = count;
    }
    // A count of 0 or less stores no indices.
    void setIndices(const int32_t* values, int32_t count)
    {
        indices = count > 0 ? values : nullptr;
        indexCount = count;
    }
    // Below 2 values a vertex stores none; 3 carry the perspective term t.
    void setUVT(const float* values, int32_t valuesPerVertex)
    {
        uvt = valuesPerVertex >= 2 ? values : nullptr;
        uvtHasT = valuesPerVertex == 3;
    }
    void setCulling(int32_t value) { culling = value; }
    void setFill(const GPUBitmapFill* bitmapFill) { fill = bitmapFill; }
    void clear() { *this = TriangleBatchBuilder(); }
    // None without vertices or fill. With 65535 vertices or more, indices that 16 bits cannot
    // hold are resolved into one vertex each; an index out of range ends the batch at the last
    // whole triangle before it.
    std::unique_ptr<TriangleBatch> build();

    const float* vertices = nullptr;
    int32_t vertexCount = 0;
    const float* uvt = nullptr;
    bool uvtHasT = false;
    const int32_t* indices = nullptr;
    int32_t indexCount = 0;
    int32_t culling = 0;
    const GPUBitmapFill* fill = nullptr;
};

} // namespace render
