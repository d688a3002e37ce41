#pragma once

#include "render/soft/geometry/Matrix4.h"
#include "render/soft/geometry/PerspectiveProjection.h"

namespace display {
class SObject;
}

namespace render {

// Where 3-D content lands on the stage: an object's full 3-D matrix through its parents, the
// perspective it is seen with and the point of its plane under a stage point. Stage points are in
// the stage's pixels, as script sees them.
class Layer3DGeometry {
public:
    // Object pixels to stage pixels through every parent, 3-D layers by their 3-D transforms;
    // off every display list, to the top of the object's tree.
    static Matrix4 toStage(const display::SObject& object);
    // The perspective the object is seen with: the nearest own one of the object or a parent, else
    // its stage's default.
    static PerspectiveProjection projectionFor(const display::SObject& object);
    // The default perspective of the object's stage: 55 degrees, centred on the root movie's frame.
    static PerspectiveProjection stageProjection(const display::SObject& object);
    // The default perspective centred on a stage of the given rectangle (twips).
    static PerspectiveProjection centredOn(const display::SRECT& stage);
    // The point (object pixels) of the object's plane z = 0 that the projection shows at the stage
    // point; false when the plane is seen edge on.
    static bool pointOnPlane(const Matrix4& toStage, const PerspectiveProjection& projection, const float stagePoint[2],
                             float out[2]);
};

} // namespace render
