#include "display/PerspectiveProjection.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace

PerspectiveProjection::PerspectiveProjection()
{
    Matrix4 identity;
    Matrix4::setDiagonal(identity, 1);
    update(10000, 10000, 4, identity);
}

PerspectiveProjection::PerspectiveProjection(const Matrix4& transform, float rasterScale, const SRECT& stage, double fieldOfViewDegrees)
    : fieldOfView(fieldOfViewDegrees * kRadiansPerDegree), stage(stage)
{
    const int32_t width = stage.xmax - stage.xmin, height = stage.ymax - stage.ymin;
    centre[0] = float(width) / 40;
    centre[1] = float(height) / 40;
    scaledCentre[0] = rasterScale * centre[0];
    scaledCentre[1] = rasterScale * centre[1];
    update(width, height, rasterScale, transform);
}

PerspectiveProjection::PerspectiveProjection(const PerspectiveProjection& source) : PerspectiveProjection(source, source.centre) {}

PerspectiveProjection::PerspectiveProjection(const PerspectiveProjection& source, const float (&at)[2])
    : fieldOfView(source.fieldOfView), focalLength(source.focalLength), scale(source.scale), halfWidth(source.halfWidth),
      halfHeight(source.halfHeight), matrix(source.matrix), baseMatrix(source.baseMatrix), stage(source.stage), minDepth(source.minDepth),
      maxDepth(source.maxDepth)
{
    std::copy(at, at + 2, centre);
    scaledCentre[0] = scale * centre[0];
    scaledCentre[1] = scale * centre[1];
    recompute();
}

PerspectiveProjection::PerspectiveProjection(const SRECT& stage)
{
    centreOn(stage);
}

void PerspectiveProjection::centreOn(const SRECT& area)
{
    stage = area;
    const int32_t width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    centre[0] = float(width) / 40;
    centre[1] = float(height) / 40;
    scaledCentre[0] = scale * centre[0];
    scaledCentre[1] = scale * centre[1];
    valid = false;
    Matrix4 identity;
    Matrix4::setDiagonal(identity, 1);
    update(width, height, scale, identity);
}

void PerspectiveProjection::recompute()
{
    valid = false;
    Matrix4 identity;
    Matrix4::setDiagonal(identity, 1);
    update(int32_t(std::lround(halfWidth * 40 / scale)), int32_t(std::lround(halfHeight * 40 / scale)), scale, identity);
}

void PerspectiveProjection::project(const float point[3], float out[2]) const
{
    // Into the layer space the matrix takes: scaled pixels around the centre, the eye at depth 0.
    const float layer[3] = {(point[0] - centre[0]) * scale, (point[1] - centre[1]) * scale, point[2] * scale + focalLength};
    float projected[4];
    Matrix4::projectPoint(matrix, layer, projected);
    out[0] = projected[0] / scale;
    out[1] = projected[1] / scale;
}

void PerspectiveProjection::eye(float out[3]) const
{
    out[0] = centre[0];
    out[1] = centre[1];
    out[2] = -focalLength / scale;
}

void PerspectiveProjection::update(int32_t width, int32_t height, float rasterScale, const Matrix4& transform)
{
    if (valid)
        return;
    scale = rasterScale;
    halfWidth = int32_t(rasterScale * float(width) / 40);
    halfHeight = int32_t(float(height) * rasterScale / 40);
    if (halfWidth <= 0 || halfHeight <= 0)
        return;
    focalLength = Matrix4::perspective(matrix, true, float(halfWidth), float(halfHeight), float(fieldOfView));
    Matrix4::copy(baseMatrix, matrix);
    // From the unit square of the projection to scaled pixels around the projection centre.
    Matrix4 toPixels;
    Matrix4::translation(toPixels, true, scaledCentre[0] / float(halfWidth), scaledCentre[1] / float(halfHeight), 0);
    Matrix4::scaling(toPixels, false, float(halfWidth), float(halfHeight), 1);
    Matrix4::multiply(toPixels, toPixels, transform);
    Matrix4::multiply(matrix, matrix, toPixels);
    valid = true;
}

} // namespace display
