#include "render/gpu/Layer3D.h"

#include "display/DisplayList.h"
#include "display/Layer3DRecord.h"
#include "display/SObject.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RenderTransform.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/OffscreenTarget.h"
#include "render/gpu/RenderTargetNode.h"
#include "render/soft/geometry/Layer3DGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

namespace render {

namespace {

constexpr float kTwipsPerPixel = 20;

bool invert3(const double m[9], double out[9])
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

// Rounds v down (up) to a multiple of a, for any sign of v.
int32_t alignDown(int32_t v, int32_t a)
{
    const int32_t r = v % a;
    return r < 0 ? v - r - a : v - r;
}

int32_t alignUp(int32_t v, int32_t a)
{
    const int32_t down = alignDown(v, a);
    return down == v ? v : down + a;
}

} // namespace

struct Layer3D::Child {
    std::unique_ptr<OffscreenTarget> target;
    float polygon[8][2];
    int32_t vertexCount;
    double mapping[9];
    display::RenderTransform state;
};

Layer3D::Layer3D() = default;
Layer3D::~Layer3D() = default;

void Layer3D::prepare(int32_t alignment, display::SRECT& frame, uint32_t flags)
{
    collectsChildren_ = (flags & kInto3DTarget) != 0;
    if (frame.isEmpty() || alignment <= 1)
        return;
    frame = {alignDown(frame.xmin, alignment), alignUp(frame.xmax, alignment), alignDown(frame.ymin, alignment),
             alignUp(frame.ymax, alignment)};
}

void Layer3D::multiply(const double a[9], const double b[9], double out[9])
{
    double product[9];
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            product[row * 3 + column] = a[row * 3] * b[column] + a[row * 3 + 1] * b[3 + column] + a[row * 3 + 2] * b[6 + column];
    std::copy(product, product + 9, out);
}

Matrix4 Layer3D::toStagePixels(const display::SObject& object)
{
    Matrix4 out;
    Matrix4::setDiagonal(out, 1);
    for (const display::SObject* node = &object; node; node = node->parent) {
        const display::DisplayList* list = node->displayList();
        if (list && list->root() == node)
            break;
        Matrix4 step;
        if (const display::Layer3DRecord* record = node->transform3D()) {
            std::memcpy(step.m, record->matrix, sizeof step.m);
        } else {
            Matrix4::setDiagonal(step, 1);
            Matrix4::fromMatrix(step, node->matrix, 1);
        }
        Matrix4::multiply(out, out, step);
    }
    Matrix4::scaling(out, false, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
    return out;
}

bool Layer3D::project(const Matrix4& toStage, PerspectiveProjection& projection, const display::SRECT& content,
                      const display::MATRIX& stageLayout, int32_t pixelScale)
{
    vertexCount = 0;
    // Into the space the projection matrix takes: scaled pixels around the centre, the eye at depth 0.
    const float scale = projection.scale;
    Matrix4 layer;
    Matrix4::copy(layer, toStage);
    Matrix4::translation(layer, false, -projection.centre[0], -projection.centre[1], 0);
    Matrix4::scaling(layer, false, scale, scale, scale);
    Matrix4::translation(layer, false, 0, 0, projection.focalLength);
    if (!quad.project(projection, layer, content, bounds) || quad.vertexCount < 3)
        return false;

    // Scaled stage pixels to target pixels through the stage layout.
    const std::array<float, 6> l = display::MATRIX::toFloats(stageLayout);
    const double k = double(kTwipsPerPixel) / scale, s = pixelScale;
    const double layout[9] = {l[0] * k / s, l[2] * k / s, l[4] / s, l[1] * k / s, l[3] * k / s, l[5] / s, 0, 0, 1};
    Matrix4 full;
    Matrix4::multiply(full, layer, projection.matrix);
    // A point (x, y, 0, 1) of the content comes out as x row 0 + y row 1 + row 3; w is column 3.
    const double projective[9] = {full.at(0, 0), full.at(1, 0), full.at(3, 0), full.at(0, 1), full.at(1, 1),
                                  full.at(3, 1), full.at(0, 3), full.at(1, 3), full.at(3, 3)};
    multiply(layout, projective, toTarget);
    if (!invert3(toTarget, fromTarget))
        return false;
    for (int32_t i = 0; i < quad.vertexCount; ++i) {
        const double x = quad.vertices[i][0], y = quad.vertices[i][1];
        polygon[i][0] = float(layout[0] * x + layout[1] * y + layout[2]);
        polygon[i][1] = float(layout[3] * x + layout[4] * y + layout[5]);
    }
    vertexCount = quad.vertexCount;
    return true;
}

bool Layer3D::draw(GLRenderer& renderer, display::SObject& object, const display::RenderTransform& rt, display::Layer3DContent& content)
{
    const RenderTargetNode* target = renderer.currentTarget();
    const display::DisplayList* list = object.displayList();
    if (!target || !list)
        return false;
    const display::SRECT local = object.subtreeBounds(display::MATRIX());
    if (local.isEmpty())
        return true;
    const int32_t s = std::max(1, renderer.twipsPerPixel());
    PerspectiveProjection projection = Layer3DGeometry::projectionFor(object);
    Layer3D layer;
    if (!layer.project(toStagePixels(object), projection, local, list->stageMatrix(), s))
        return true;

    // The layer's resolution is the parents' (device units per twip), as much as the target holds.
    const std::array<float, 6> m = display::MATRIX::toFloats(rt.matrix);
    double r = std::sqrt(std::fabs(double(m[0]) * m[3] - double(m[1]) * m[2]));
    if (!(r > 0) || !std::isfinite(r))
        r = double(s) / kTwipsPerPixel;
    const double width = double(local.xmax - local.xmin) * r / s, height = double(local.ymax - local.ymin) * r / s;
    r *= std::min({1.0, double(target->width() - 1) / std::max(width, 1.0), double(target->height() - 1) / std::max(height, 1.0)});
    const int32_t ox = -int32_t(std::floor(double(local.xmin) * r)), oy = -int32_t(std::floor(double(local.ymin) * r));
    const display::SRECT pixels{0, std::min(target->width(), int32_t(std::ceil((double(local.xmax) * r + ox) / s))), 0,
                                std::min(target->height(), int32_t(std::ceil((double(local.ymax) * r + oy) / s)))};
    if (pixels.isEmpty())
        return false;
    Layer3D* outer = renderer.openLayer3D();
    if (outer && outer->collectsChildren_) {
        if (outer->top_->heldChildren_ >= kMaxHeldChildren)
            return false;
        ++outer->top_->heldChildren_;
        layer.top_ = outer->top_;
        // The parent layer lands on its target with its own state; this one lands beside it.
        layer.state_ = outer->state_;
        layer.state_.colorTransform = display::ColorTransform::concatInto(outer->state_.colorTransform, rt.colorTransform);
        for (int32_t i = 0; i < rt.stack.count; ++i)
            layer.state_.stack.push(rt.stack.blendModes[i], rt.stack.hasColorTransform[i] ? &rt.stack.colorTransforms[i] : nullptr,
                                    rt.stack.groupIds[i], rt.stack.blendShaders[i]);
    } else {
        layer.state_ = rt;
    }
    display::SRECT frame = pixels;
    layer.prepare(kFrameAlignment, frame, kInto3DTarget);
    frame = {std::max(0, frame.xmin), std::min(target->width(), frame.xmax), std::max(0, frame.ymin), std::min(target->height(), frame.ymax)};
    if (!renderer.beginLayer(frame))
        return false;
    // The layer holds the whole content, not only what the frame's clip lets through.
    renderer.popClipRect();
    renderer.pushClipRect(frame);
    renderer.scheduleClear(RenderTargetNode::kColor | RenderTargetNode::kDepth);
    display::MATRIX inside = display::MATRIX::identity(false);
    inside.set(ox, oy, r, 0, 0, r);
    renderer.setOpenLayer3D(&layer);
    content.draw(inside);
    renderer.setOpenLayer3D(outer);
    // Target pixels back to local twips, then on to the layer's pixels.
    const double toLayer[9] = {r / s, 0, double(ox) / s, 0, r / s, double(oy) / s, 0, 0, 1};
    double mapping[9];
    multiply(toLayer, layer.fromTarget, mapping);
    std::unique_ptr<OffscreenTarget> drawn = renderer.takeOffscreen();
    if (outer && outer->collectsChildren_) {
        auto child = std::make_unique<Child>();
        child->target = std::move(drawn);
        std::copy(&layer.polygon[0][0], &layer.polygon[0][0] + 16, &child->polygon[0][0]);
        child->vertexCount = layer.vertexCount;
        std::copy(mapping, mapping + 9, child->mapping);
        child->state = layer.state_;
        outer->children_.push_back(std::move(child));
        std::move(layer.children_.begin(), layer.children_.end(), std::back_inserter(outer->children_));
        return true;
    }
    renderer.drawProjectedLayer(std::move(drawn), layer.polygon, layer.vertexCount, mapping, rt);
    for (std::unique_ptr<Child>& child : layer.children_)
        renderer.drawProjectedLayer(std::move(child->target), child->polygon, child->vertexCount, child->mapping, child->state);
    return true;
}

} // namespace render
