#include "render/soft/geometry/ProjectedQuad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {

constexpr int32_t kMaxVertices = 8;

} // namespace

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

bool ProjectedQuad::project(display::PerspectiveProjection& projection, const display::Matrix4& layerMatrix, const display::SRECT& rect, display::SRECT& bounds)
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
        display::Matrix4::transformPoint(layerMatrix, points[i], corners[i]);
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
        display::Matrix4::projectPoint(projection.matrix, point, projected);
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
