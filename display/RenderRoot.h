#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace display {

class DisplayList;

// The raster context a render root embeds: its sub-pixel factor and raster switches.
struct RasterContext {
    int32_t pixelScale = 1;
    uint32_t rasterFlags = 0;
    uint8_t antiAlias = 0;
    bool changed = false;
};

// What the display tree needs of the rasterizer's render root: the owning list, the
// needs-update flag, the layer switches and the dirty area. The rasterizer's own record
// replaces this one when it lands; the fields keep their meaning.
class RenderRoot {
public:
    enum LayerFlags : uint32_t {
        CacheAsBitmap = 0x2,
        OpaqueBackground = 0x4,
        Filters = 0x10,
        AnyLayer = 0x3e,
    };

    explicit RenderRoot(DisplayList* list) : displayList(list) {}

    void invalidateRect(const SRECT& r)
    {
        if (!r.isEmpty())
            dirty.push_back(r);
    }

    DisplayList* displayList;
    bool needsUpdate = true;
    uint32_t layerFlags = 0;
    uint32_t backgroundColor = 0;
    int32_t filterCount = 0;
    bool filtersChanged = false;
    // A layer that carries a 3-D transform (objects below it are projected).
    bool has3DMatrix = false;
    SRECT layerRect;
    RasterContext raster;
    std::vector<SRECT> dirty;
};

} // namespace display
