#pragma once

#include "display/Geometry.h"

namespace display {

// What a layer keeps between frames so that it draws again without rendering its subtree: the
// rasterizer's own kind. The display tree only keeps and frees it.
class LayerSurfaces {
public:
    virtual ~LayerSurfaces() = default;
    // The layer is rendering into them: a draw started meanwhile must leave them as they are.
    virtual bool rendering() const { return false; }
    // The size in pixels of the rendering kept; 0 x 0 without one.
    virtual SPOINT renderedSize() const { return {}; }
    // Lets go of a kept surface far larger than a content of need pixels now takes (and records need for the
    // next one), unless it is being rendered into; true when one went.
    virtual bool releaseUnfit(SPOINT /*need*/) { return false; }
};

} // namespace display
