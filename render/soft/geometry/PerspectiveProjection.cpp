#include "render/soft/geometry/PerspectiveProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int32_t kMaxVertices = 8;

} // namespace

PerspectiveProjection::PerspectiveProjection()
{
    Matrix4 identity;
    Matrix4::setDiagonal(identity, 1);
    update(10000, 10000, 4, identity);
}

PerspectiveProjection::PerspectiveProjection(const Matrix4& transform, float rasterScale, const display::SRECT& stage, double fieldOfViewDegrees)
    : fieldOfView(fieldOfViewDegrees * kRadiansPerDegree)
{
    const int32_t width = stage.xmax - stage.xmin, height = stage.ymax - stage.ymin;
    centre[0] = float(width) / 40;
    centre[1] = float(height) / 40;
    scaledCentre[0] = rasterScale * centre[0];
    scaledCentre[1] = rasterScale * centre[1];
    update(width, height, rasterScale, transform);
}

PerspectiveProjection::PerspectiveProjection(const PerspectiveProjection& source)
    : display::ProjectionRecord(), fieldOfView(source.fieldOfView), focalLength(source.focalLength), scale(source.scale), halfWidth(source.halfWidth),
      halfHeight(source.halfHeight), matrix(source.matrix), baseMatrix(source.baseMatrix), minDepth(source.minDepth), maxDepth(source.maxDepth)
{
    std::copy(source.centre, source.centre + 2, centre);
    std::copy(source.scaledCentre, source.scaledCentre + 2, scaledCentre);
    recompute();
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

int32_t clipPolygon(const float (*in)[4], int32_t count, int32_t axis, float c, bool keepAbove, float (*out)[4])
{
    auto inside = [&](const float* v) { return keepAbove ? v[axis] >= c : v[axis] <= c; };
    int32_t emitted = 0;
    for (int32_t i = 0; i < count && emitted + 2 <= kMaxVertices; ++i) {
        const float* a = in[i];
        const float* b = in[(i + 1) % count];
        if (inside(a))
            std::memcpy(out[emitted++], a, sizeof(float) * 4);
        if (inside(a) != inside(b)) {
            const float t = std::fabs((c - a[axis]) / (b[axis] - a[axis]));
            for (int32_t k = 0; k < 4; ++k)
                out[emitted][k] = a[k] + (b[k] - a[k]) * t;
            out[emitted++][axis] = c;
        }
    }
    return emitted;
}

bool ProjectedQuad::project(PerspectiveProjection& projection, const Matrix4& layerMatrix, const display::SRECT& rect, display::SRECT& bounds)
{
    vertexCount = 0;
    if (rect.isEmpty()) {
        bounds = display::SRECT();
        return false;
    }
    float corners[kMaxVertices][4];
    const float points[4][3] = {{float(rect.xmin), float(rect.ymin), 0}, {float(rect.xmax), float(rect.ymin), 0},
                                {float(rect.xmax), float(rect.ymax), 0}, {float(rect.xmin), float(rect.ymax), 0}};
    for (int32_t i = 0; i < 4; ++i)
        Matrix4::transformPoint(layerMatrix, points[i], corners[i]);
    float cut[kMaxVertices][4];
    int32_t count = clipPolygon(corners, 4, 2, projection.focalLength / 20, true, cut);
    if (count == 0) {
        bounds = display::SRECT{0, 0, 0, 0};
        return true;
    }
    float box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    float depth[2] = {INFINITY, -INFINITY};
    for (int32_t i = 0; i < count; ++i) {
        const float point[3] = {cut[i][0], cut[i][1], cut[i][2]};
        float projected[4];
        Matrix4::projectPoint(projection.matrix, point, projected);
        std::copy(projected, projected + 4, vertices[i]);
        box[0] = std::min(box[0], projected[0]), box[1] = std::max(box[1], projected[0]);
        box[2] = std::min(box[2], projected[1]), box[3] = std::max(box[3], projected[1]);
        depth[0] = std::min(depth[0], cut[i][2]), depth[1] = std::max(depth[1], cut[i][2]);
    }
    projection.minDepth = depth[0];
    projection.maxDepth = depth[1];
    // Only the screen limits the box crosses cut the polygon.
    const struct {
        int32_t axis;
        float limit;
        bool keepAbove;
        bool crossed;
    } limits[] = {{0, -kScreenLimit, true, box[0] < -kScreenLimit}, {0, kScreenLimit, false, box[1] > kScreenLimit},
                  {1, -kScreenLimit, true, box[2] < -kScreenLimit}, {1, kScreenLimit, false, box[3] > kScreenLimit}};
    for (const auto& limit : limits) {
        if (!limit.crossed)
            continue;
        float clipped[kMaxVertices][4];
        count = clipPolygon(vertices, count, limit.axis, limit.limit, limit.keepAbove, clipped);
        std::memcpy(vertices, clipped, sizeof clipped);
        box[limit.axis * 2 + (limit.keepAbove ? 0 : 1)] = limit.limit;
    }
    vertexCount = count;
    const int32_t r = std::max<int32_t>(1, int32_t(std::lround(projection.scale)));
    bounds = display::SRECT{int32_t(std::floor(box[0])) & -r, (int32_t(std::ceil(box[1])) + r - 1) & -r, int32_t(std::floor(box[2])) & -r,
                            (int32_t(std::ceil(box[3])) + r - 1) & -r};
    return count > 0 && !bounds.isEmpty();
}

} // namespace render
