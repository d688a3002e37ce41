#pragma once

#include "display/Geometry.h"

namespace display {

class SObject;

// A draw into bitmap data: root stands where layout (its twips to the target's device units) puts
// it, and the 3-D layers below it are seen with a perspective of their own up to root, else with one
// centred on stage (the target's pixels).
struct DrawSpace {
    const SObject* root = nullptr;
    MATRIX layout;
    SRECT stage;
};

// Where 3-D layers land on the stage, for the calc step's dirty areas and for hit tests: the
// rasterizer's projection maths, which the display tree asks through its player.
class Layer3DProjector {
public:
    virtual ~Layer3DProjector() = default;
    // The device rectangle (stage device units, or the draw's when one is given) that the object's
    // content (local twips) covers, projected through the object's 3-D layer; the 3-D layers inside
    // are not included. Empty when nothing of it lies in front of the near plane.
    virtual SRECT deviceBounds(const SObject& object, const SRECT& content, const DrawSpace* draw) const = 0;
    // The point (local twips) of the object's plane that shows at a device point; false when the
    // plane is seen edge on.
    virtual bool localPoint(const SObject& object, SPOINT device, SPOINT& local) const = 0;
    // The device point (stage device units, or the draw's when one is given) where a point of the
    // object's plane (local twips) shows; false when it lies behind the near plane.
    virtual bool devicePoint(const SObject& object, SPOINT local, SPOINT& device, const DrawSpace* draw) const = 0;
};

} // namespace display
