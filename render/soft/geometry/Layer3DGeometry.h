#pragma once

#include "display/Matrix4.h"
#include "display/PerspectiveProjection.h"

namespace display {
class SObject;
}

namespace render {

// Where 3-D content lands on the stage as script sees it: an object's full 3-D matrix through its
// parents and the stage layout, the perspective it is seen with and the point of its plane under a
// stage point. Stage points are in the stage's pixels.
class Layer3DGeometry {
public:
    // Object pixels to stage pixels through every parent, 3-D layers by their 3-D transforms, and the
    // stage layout; off every display list, to the top of the object's tree.
    static display::Matrix4 toStage(const display::SObject& object);
    // The perspective the object is seen with below root (the stage when null): the nearest own one of
    // the object or a parent up to root; else below root one centred on stage (pixels), else the
    // stage's default, else (off every display list) the default. A copy whose centre lies where its
    // owner places it in the stage's (root's) space; the owner's record keeps what script set.
    static display::PerspectiveProjection perspective(const display::SObject& object, const display::SObject* root = nullptr,
                                                      const display::SRECT& stage = {});
    // The point (object pixels) of the object's plane z = 0 that the projection shows at the stage
    // point; false when the plane is seen edge on.
    static bool pointOnPlane(const display::Matrix4& toStage, const display::PerspectiveProjection& projection, const float stagePoint[2],
                             float out[2]);
};

} // namespace render
