#pragma once

#include <cstdint>
#include <vector>

namespace render {

// The stroked edges of one line style and the joins between consecutive segments, each join as
// (previous point, corner, next point) in twips.
struct GPUStrokeSet
{
    explicit GPUStrokeSet(int32_t index) : lineIndex(index) {}

    int32_t lineIndex;
    std::vector<uint16_t> edges;
    std::vector<int32_t> joins;
};

} // namespace render
