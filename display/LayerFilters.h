#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <memory>

namespace display {

// The filters of a layer root, which owns them. The rasterizer's filter list is the one kind; the display
// tree keeps and frees it, compares it with a placement's and asks how far it spreads.
class LayerFilters {
public:
    virtual ~LayerFilters() = default;
    // The pixels the filters can paint when they filter these pixels, in the same coordinates, on a
    // display list at contentScale (output pixels per pixel of the filters' parameters).
    virtual SRECT filteredBounds(const SRECT& pixels, double /*contentScale*/) const { return pixels; }
    virtual int32_t count() const { return 0; }
    virtual bool equals(const LayerFilters& other) const { return this == &other; }
    // An independent copy for another layer; null when the kind keeps no filters to copy.
    virtual std::unique_ptr<LayerFilters> copy() const { return nullptr; }
};

} // namespace display
