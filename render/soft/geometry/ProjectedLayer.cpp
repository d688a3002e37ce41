#include "render/soft/geometry/ProjectedLayer.h"

#include "display/DisplayList.h"
#include "display/Layer3DProjector.h"
#include "display/SObject.h"
#include "render/soft/geometry/Layer3DGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {

namespace {

constexpr float kLayerTwipsPerPixel = 20;

} // namespace

bool ProjectedLayer::invert(const double m[9], double out[9])
{
    const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
    const double determinant = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (determinant == 0 || !std::isfinite(determinant))
        return false;
    const double adjugate[9] = {c0, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                                c1, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                                c2, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (int32_t i = 0; i < 9; ++i)
        out[i] = adjugate[i] / determinant;
    return true;
}

void ProjectedLayer::multiply(const double a[9], const double b[9], double out[9])
{
    double product[9];
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            product[row * 3 + column] = a[row * 3] * b[column] + a[row * 3 + 1] * b[3 + column] + a[row * 3 + 2] * b[6 + column];
    std::copy(product, product + 9, out);
}

namespace {

// Scaled stage pixels to target pixels through the stage layout (layout), and local twips to target
// pixels through the eye space (toTarget).
void targetMapping(const display::Matrix4& layer, const display::PerspectiveProjection& projection, const display::MATRIX& stageLayout,
                   int32_t pixelScale, double layout[9], double toTarget[9])
{
    const std::array<float, 6> l = display::MATRIX::toFloats(stageLayout);
    const double k = double(kLayerTwipsPerPixel) / projection.scale, s = pixelScale;
    const double scaled[9] = {l[0] * k / s, l[2] * k / s, l[4] / s, l[1] * k / s, l[3] * k / s, l[5] / s, 0, 0, 1};
    std::copy(scaled, scaled + 9, layout);
    display::Matrix4 full;
    display::Matrix4::multiply(full, layer, projection.matrix);
    // A point (x, y, 0, 1) of the content comes out as x row 0 + y row 1 + row 3; w is column 3.
    const double projective[9] = {full.at(0, 0), full.at(1, 0), full.at(3, 0), full.at(0, 1), full.at(1, 1),
                                  full.at(3, 1), full.at(0, 3), full.at(1, 3), full.at(3, 3)};
    ProjectedLayer::multiply(layout, projective, toTarget);
}

// How an object's plane is seen: on the stage, or from a draw's root in the draw's target.
struct PlaneView {
    display::PerspectiveProjection projection;
    display::Matrix4 eyeSpace;
    display::MATRIX layout;

    PlaneView(const display::SObject& object, const display::DisplayList& list, const display::DrawSpace* draw)
        : projection(Layer3DGeometry::perspective(object, draw ? draw->root : nullptr,
                                                  draw ? draw->stage : display::SRECT())),
          layout(draw ? draw->layout : list.stageMatrix())
    {
        display::Matrix4::setDiagonal(eyeSpace, 1);
        object.concatenated3DMatrix(eyeSpace, &projection, draw ? draw->root : nullptr);
    }
};

} // namespace

bool ProjectedLayer::project(const display::Matrix4& layer, display::PerspectiveProjection& projection, const display::SRECT& content,
                             const display::MATRIX& stageLayout, int32_t pixelScale)
{
    vertexCount = 0;
    if (!quad.project(projection, layer, content, bounds) || quad.vertexCount < 3)
        return false;
    double layout[9];
    targetMapping(layer, projection, stageLayout, pixelScale, layout, toTarget);
    if (!invert(toTarget, fromTarget))
        return false;
    for (int32_t i = 0; i < quad.vertexCount; ++i) {
        const double x = quad.vertices[i][0], y = quad.vertices[i][1];
        polygon[i][0] = float(layout[0] * x + layout[1] * y + layout[2]);
        polygon[i][1] = float(layout[3] * x + layout[4] * y + layout[5]);
    }
    vertexCount = quad.vertexCount;
    return true;
}

bool ProjectedLayer::place(const display::SRECT& content, const display::MATRIX& renderMatrix, int32_t pixelScale, int32_t maxWidth,
                           int32_t maxHeight)
{
    layerPixels = display::SRECT();
    if (content.isEmpty() || maxWidth <= 1 || maxHeight <= 1)
        return false;
    const double s = std::max(1, pixelScale);
    // The layer's resolution is the parents' (device units per twip), as much as the limits allow.
    const std::array<float, 6> m = display::MATRIX::toFloats(renderMatrix);
    double r = std::sqrt(std::fabs(double(m[0]) * m[3] - double(m[1]) * m[2]));
    if (!(r > 0) || !std::isfinite(r))
        r = s / kLayerTwipsPerPixel;
    const double width = double(content.xmax - content.xmin) * r / s, height = double(content.ymax - content.ymin) * r / s;
    resolution = std::min({1.0, double(maxWidth - 1) / std::max(width, 1.0), double(maxHeight - 1) / std::max(height, 1.0)});
    r *= resolution;
    const int32_t ox = -int32_t(std::floor(double(content.xmin) * r)), oy = -int32_t(std::floor(double(content.ymin) * r));
    layerPixels = display::SRECT{0, std::min(maxWidth, int32_t(std::ceil((double(content.xmax) * r + ox) / s))), 0,
                                 std::min(maxHeight, int32_t(std::ceil((double(content.ymax) * r + oy) / s)))};
    if (layerPixels.isEmpty())
        return false;
    contentMatrix = display::MATRIX::identity(false);
    contentMatrix.set(ox, oy, r, 0, 0, r);
    // Target pixels back to local twips, then on to the layer's pixels.
    const double toLayer[9] = {r / s, 0, double(ox) / s, 0, r / s, double(oy) / s, 0, 0, 1};
    multiply(toLayer, fromTarget, layerFromTarget);
    return true;
}

display::SRECT ProjectedLayer::deviceBounds(const display::SObject& object, const display::SRECT& content, const display::DrawSpace* draw)
{
    const display::DisplayList* list = object.displayList();
    if (!list || content.isEmpty())
        return display::SRECT();
    PlaneView view(object, *list, draw);
    ProjectedLayer layer;
    if (!layer.project(view.eyeSpace, view.projection, content, view.layout, 1))
        return display::SRECT();
    double box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (int32_t i = 0; i < layer.vertexCount; ++i) {
        box[0] = std::min(box[0], double(layer.polygon[i][0])), box[1] = std::max(box[1], double(layer.polygon[i][0]));
        box[2] = std::min(box[2], double(layer.polygon[i][1])), box[3] = std::max(box[3], double(layer.polygon[i][1]));
    }
    // Whole pixels: the outline's edges reach into every pixel they cross.
    const double s = std::max(1, list->pixelScale());
    auto down = [s](double v) { return int32_t(std::clamp(std::floor(v / s) * s, -1e9, 1e9)); };
    auto up = [s](double v) { return int32_t(std::clamp(std::ceil(v / s) * s, -1e9, 1e9)); };
    return display::SRECT{down(box[0]), up(box[1]), down(box[2]), up(box[3])};
}

bool ProjectedLayer::localPoint(const display::SObject& object, display::SPOINT device, double local[2])
{
    const display::DisplayList* list = object.displayList();
    if (!list)
        return false;
    const std::array<float, 6> l = display::MATRIX::toFloats(list->stageMatrix());
    const double layout[9] = {l[0], l[2], l[4], l[1], l[3], l[5], 0, 0, 1};
    double i[9];
    if (!invert(layout, i))
        return false;
    const float stagePoint[2] = {float((i[0] * device.x + i[1] * device.y + i[2]) / kLayerTwipsPerPixel),
                                 float((i[3] * device.x + i[4] * device.y + i[5]) / kLayerTwipsPerPixel)};
    const display::PerspectiveProjection projection = Layer3DGeometry::perspective(object);
    display::Matrix4 toStage;
    object.get3DMatrix(toStage);
    display::Matrix4::scaling(toStage, false, 1 / kLayerTwipsPerPixel, 1 / kLayerTwipsPerPixel, 1 / kLayerTwipsPerPixel);
    float out[2];
    if (!Layer3DGeometry::pointOnPlane(toStage, projection, stagePoint, out))
        return false;
    local[0] = out[0];
    local[1] = out[1];
    return std::isfinite(local[0]) && std::isfinite(local[1]);
}

bool ProjectedLayer::devicePoint(const display::SObject& object, const double local[2], double device[2],
                                 const display::DrawSpace* draw)
{
    const display::DisplayList* list = object.displayList();
    if (!list)
        return false;
    const PlaneView view(object, *list, draw);
    const display::Matrix4& layer = view.eyeSpace;
    // Only what lies in front of the near plane is drawn.
    const double depth = local[0] * layer.at(0, 2) + local[1] * layer.at(1, 2) + layer.at(3, 2);
    if (!(depth >= view.projection.focalLength / 20))
        return false;
    double layout[9], toDevice[9];
    targetMapping(layer, view.projection, view.layout, 1, layout, toDevice);
    const double w = toDevice[6] * local[0] + toDevice[7] * local[1] + toDevice[8];
    if (w == 0)
        return false;
    device[0] = (toDevice[0] * local[0] + toDevice[1] * local[1] + toDevice[2]) / w;
    device[1] = (toDevice[3] * local[0] + toDevice[4] * local[1] + toDevice[5]) / w;
    return std::isfinite(device[0]) && std::isfinite(device[1]);
}

} // namespace render
