#include "render/soft/geometry/Layer3DGeometry.h"

#include "display/DisplayList.h"
#include "display/SObject.h"

#include <cmath>

namespace render {

namespace {

constexpr float kTwipsPerPixel = 20;

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

display::Matrix4 Layer3DGeometry::toStage(const display::SObject& object)
{
    display::Matrix4 out;
    display::Matrix4::scaling(out, true, kTwipsPerPixel, kTwipsPerPixel, kTwipsPerPixel);
    object.concatenated3DMatrix(out);
    const display::DisplayList* list = object.displayList();
    if (!list || !(&object == list->root() || object.isDescendantOf(list->root()))) {
        display::Matrix4::scaling(out, false, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
        return out;
    }
    // Depth keeps the twips-to-pixels ratio that x and y have before the stage layout.
    const float s = float(list->pixelScale());
    display::Matrix4 layout;
    display::Matrix4::setDiagonal(layout, 1);
    display::Matrix4::fromMatrix(layout, list->stageMatrix(), s / kTwipsPerPixel);
    display::Matrix4::multiply(out, out, layout);
    display::Matrix4::scaling(out, false, 1 / s, 1 / s, 1 / s);
    return out;
}

display::PerspectiveProjection Layer3DGeometry::perspective(const display::SObject& object, const display::SObject* root,
                                                           const display::SRECT& stage)
{
    const display::SObject* owner = nullptr;
    const display::PerspectiveProjection* found = nullptr;
    if (!root) {
        found = object.findProjection(&owner);
    } else {
        for (const display::SObject* node = &object; node && !found; node = node->parent) {
            found = node->projection();
            owner = node;
            if (node == root)
                break;
        }
        if (!found)
            return display::PerspectiveProjection(display::SRECT{0, (stage.xmax - stage.xmin) * int32_t(kTwipsPerPixel), 0,
                                                                 (stage.ymax - stage.ymin) * int32_t(kTwipsPerPixel)});
    }
    if (!found)
        return display::PerspectiveProjection();
    float centre[2];
    owner->projectionCentreAbove(*found, root, centre);
    return display::PerspectiveProjection(*found, centre);
}

bool Layer3DGeometry::pointOnPlane(const display::Matrix4& toStage, const display::PerspectiveProjection& projection, const float stagePoint[2],
                                   float out[2])
{
    // The ray from the eye through the stage point (depth 0) meets u * row 0 + v * row 1 + row 3:
    // solved for (u, v, t) by Cramer's rule.
    float eye[3];
    projection.eye(eye);
    const double u[3] = {toStage.at(0, 0), toStage.at(0, 1), toStage.at(0, 2)};
    const double v[3] = {toStage.at(1, 0), toStage.at(1, 1), toStage.at(1, 2)};
    const double backwards[3] = {eye[0] - double(stagePoint[0]), eye[1] - double(stagePoint[1]), eye[2]};
    const double rhs[3] = {eye[0] - toStage.at(3, 0), eye[1] - toStage.at(3, 1), eye[2] - toStage.at(3, 2)};
    double vxb[3], rxb[3];
    cross(v, backwards, vxb);
    const double determinant = dot(u, vxb);
    if (determinant == 0 || !std::isfinite(determinant))
        return false;
    cross(rhs, backwards, rxb);
    out[0] = float(dot(rhs, vxb) / determinant);
    out[1] = float(dot(u, rxb) / determinant);
    return true;
}

} // namespace render
