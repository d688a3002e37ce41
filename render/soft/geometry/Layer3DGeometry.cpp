#include "render/soft/geometry/Layer3DGeometry.h"

#include "display/DisplayList.h"
#include "display/Layer3DRecord.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"

#include <cmath>
#include <cstring>

namespace render {

namespace {

constexpr float kTwipsPerPixel = 20;
constexpr double kDefaultFieldOfViewDegrees = 55;
// The raster scale projections are computed at; the results in pixels do not depend on it.
constexpr float kProjectionScale = 4;

Matrix4 fromMatrix(const display::MATRIX& matrix, float zScale)
{
    Matrix4 m;
    Matrix4::setDiagonal(m, 1);
    Matrix4::fromMatrix(m, matrix, zScale);
    return m;
}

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

Matrix4 Layer3DGeometry::toStage(const display::SObject& object)
{
    // In twips from the object's pixels up to the list's root, whose step is the stage layout
    // into device units.
    Matrix4 out;
    Matrix4::scaling(out, true, kTwipsPerPixel, kTwipsPerPixel, kTwipsPerPixel);
    for (const display::SObject* node = &object; node; node = node->parent) {
        const display::DisplayList* list = node->displayList();
        const bool isRoot = list && list->root() == node;
        Matrix4 step;
        if (const display::Layer3DRecord* record = node->transform3D())
            std::memcpy(step.m, record->matrix, sizeof step.m);
        else
            step = fromMatrix(isRoot ? display::MATRIX::identity(true) : node->matrix, 1);
        Matrix4::multiply(out, out, step);
        if (isRoot) {
            // Depth keeps the twips-to-pixels ratio that x and y have before the layout.
            const float s = float(list->pixelScale());
            Matrix4::multiply(out, out, fromMatrix(list->stageMatrix(), s / kTwipsPerPixel));
            Matrix4::scaling(out, false, 1 / s, 1 / s, 1 / s);
            return out;
        }
    }
    Matrix4::scaling(out, false, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
    return out;
}

PerspectiveProjection Layer3DGeometry::projectionFor(const display::SObject& object)
{
    for (const display::SObject* node = &object; node; node = node->parent) {
        if (const display::ProjectionRecord* own = node->projection())
            return PerspectiveProjection(static_cast<const PerspectiveProjection&>(*own));
    }
    return stageProjection(object);
}

PerspectiveProjection Layer3DGeometry::stageProjection(const display::SObject& object)
{
    const display::DisplayList* list = object.displayList();
    if (!list || !list->rootMovie)
        return PerspectiveProjection();
    return centredOn(list->rootMovie->frameRect());
}

PerspectiveProjection Layer3DGeometry::centredOn(const display::SRECT& stage)
{
    Matrix4 identity;
    Matrix4::setDiagonal(identity, 1);
    return PerspectiveProjection(identity, kProjectionScale, stage, kDefaultFieldOfViewDegrees);
}

bool Layer3DGeometry::pointOnPlane(const Matrix4& toStage, const PerspectiveProjection& projection, const float stagePoint[2],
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
