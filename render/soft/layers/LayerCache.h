#pragma once

#include "display/Geometry.h"
#include "display/LayerSurfaces.h"

#include <memory>

namespace display {
class SBitmapCore;
}

namespace render {

// A filtered layer between frames: the filter chain's output and what it was rendered from.
class LayerCache : public display::LayerSurfaces {
 public:
    // The subtree's pixels on the target and the object's matrix of the last render.
    display::SRECT contentPixels;
    display::MATRIX matrix;
    // The last filter's output, premultiplied, and the target pixel its top-left pixel covers.
    std::shared_ptr<display::SBitmapCore> output;
    display::SPOINT origin;
};

} // namespace render
