#pragma once

#include <cstdint>
#include <vector>

namespace render {

// The stroked edges of one line style and the joins between consecutive segments, each join as
// (previous point, corner, next point) in twips; the index lists draw it as lines (hairlines) or
// as extruded triangles, and stay until the shape is flattened again.
struct GPUStrokeSet
{
    explicit GPUStrokeSet(int32_t index) : lineIndex(index) { joins.reserve(72); }

    int32_t lineIndex;
    std::vector<uint16_t> edges;
    std::vector<uint16_t> lineIndices;
    std::vector<uint16_t> triangleIndices;
    std::vector<int32_t> joins;
    // The shape's flattening the index lists were built on.
    int32_t builtFor = -1;
};

} // namespace render
