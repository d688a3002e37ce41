#pragma once

namespace display {

// The filters of a layer root, which owns them. The rasterizer's filter list is the one kind; the display
// tree only keeps and frees it.
class LayerFilters {
public:
    virtual ~LayerFilters() = default;
};

} // namespace display
