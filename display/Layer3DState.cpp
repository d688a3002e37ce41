// The 3-D state of display objects: which are 3-D layers, the perspective each is seen with and
// its full 3-D matrix through its parents.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Matrix4.h"
#include "display/PerspectiveProjection.h"
#include "display/PlayerServices.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace display {

namespace {

constexpr float kTwipsPerPixel = 20;

// How far scroller's scroll rectangle moves what it holds, in the scroller's coordinates. Up to the stage
// the flat drawing moves it by whole pixels, and so does this; a 3-D layer or the root of a draw above
// it leaves no pixel grid to take, and the origin is taken as it is.
void scrollOrigin(const SObject& scroller, const LayerOptions& options, const SObject* root, float out[2])
{
    out[0] = float(options.scrollX);
    out[1] = float(options.scrollY);
    const DisplayList* list = scroller.displayList();
    MATRIX chain = scroller.matrix;
    for (const SObject* up = scroller.parent;; up = up->parent) {
        if (!list || !up || up == root || up->has3DMatrix())
            return;
        if (up == list->root())
            break;
        MATRIX step = up->matrix;
        chain = MATRIX::concat(chain, step);
    }
    MATRIX stage = list->stageMatrix();
    chain = MATRIX::concat(chain, stage);
    const int32_t s = std::max(list->pixelScale(), 1);
    SPOINT device = chain.deltaTransformPoint(SPOINT{options.scrollX, options.scrollY});
    device.x = device.x / s * s;
    device.y = device.y / s * s;
    const std::array<float, 6> l = MATRIX::toFloats(chain);
    const double determinant = double(l[0]) * l[3] - double(l[1]) * l[2];
    if (determinant == 0 || !std::isfinite(determinant))
        return;
    out[0] = float((double(l[3]) * device.x - double(l[2]) * device.y) / determinant);
    out[1] = float((double(l[0]) * device.y - double(l[1]) * device.x) / determinant);
}

} // namespace

bool SObject::has3DMatrix() const
{
    return transform3D() != nullptr;
}

Layer3DRecord* SObject::transform3D() const
{
    const RenderRoot* root = layer();
    return root && (root->options.flags & RenderRoot::AnyLayer) ? root->matrix3D.get() : nullptr;
}

void SObject::make3DLayer(const float transform[16])
{
    if (has3DMatrix())
        return;
    if (!layer())
        set3DLayer(std::make_unique<RenderRoot>(displayList()));
    RenderRoot* root = layer();
    if (!root->matrix3D) {
        root->matrix3D = std::make_unique<Layer3DRecord>();
        count3DLayersInParents(1);
    }
    root->options.flags |= RenderRoot::Filters | RenderRoot::Matrix3D;
    std::copy(transform, transform + 16, root->matrix3D->matrix);
    root->matrix3D->components.set = false;
    root->needsRedraw = true;
    setMatrix(MATRIX::identity(matrix.isFloat()));
    modified(Changed);
}

void SObject::make3DLayer()
{
    Matrix4 planar;
    Matrix4::setDiagonal(planar, 1);
    Matrix4::fromMatrix(planar, matrix);
    make3DLayer(planar.m);
}

bool SObject::isOuter3DLayer(const SObject* root) const
{
    if (!has3DMatrix())
        return false;
    for (const SObject* up = parent; up && up != root; up = up->parent) {
        if (up->has3DMatrix())
            return false;
    }
    return true;
}

const Layer3DProjector* SObject::layer3DProjector() const
{
    DisplayList* list = displayList();
    return list && list->player() ? list->player()->services().layer3DProjector() : nullptr;
}

SObject* SObject::find3DAncestor() const
{
    for (SObject* up = parent; up; up = up->parent) {
        if (up->has3DMatrix())
            return up;
    }
    return nullptr;
}

namespace {

// True when the node is or holds 3-D content; children decide before their parent. The walk keeps its
// own stack: scripts nest trees deeper than the thread's stack would let it recurse.
bool layerContainersBelow(SObject& top, SObject* topAncestor)
{
    if (!top.layers3DBelow)
        return top.has3DMatrix();
    struct Level {
        SObject* node;
        SObject* ancestor;
        // The nearest 3-D object from here up, as the children see it.
        SObject* passed;
        SObject* next;
        bool holds3D;
    };
    auto enter = [](SObject& node, SObject* ancestor) {
        return Level {&node, ancestor, node.has3DMatrix() ? &node : ancestor, node.firstChild, false};
    };
    std::vector<Level> levels {enter(top, topAncestor)};
    for (;;) {
        Level& level = levels.back();
        if (SObject* child = level.next) {
            level.next = child->nextSibling;
            if (child->layers3DBelow)
                levels.push_back(enter(*child, level.passed));
            else
                level.holds3D = child->has3DMatrix() || level.holds3D;
            continue;
        }
        SObject& node = *level.node;
        if (level.holds3D && level.ancestor && !node.has3DMatrix())
            node.make3DLayer();
        const bool holds3D = level.holds3D || node.has3DMatrix();
        levels.pop_back();
        if (levels.empty())
            return holds3D;
        levels.back().holds3D = holds3D || levels.back().holds3D;
    }
}

} // namespace

void SObject::copy3DState(SObject* ancestor)
{
    layerContainersBelow(*this, ancestor);
    if (!has3DMatrix() || !ancestor || ancestor == parent)
        return;
    for (SObject* up = parent; up && up != ancestor; up = up->parent) {
        if (!up->has3DMatrix())
            up->make3DLayer();
    }
}

void SObject::drop3DTransform()
{
    RenderRoot* root = layer();
    if (!root || !root->matrix3D)
        return;
    root->matrix3D.reset();
    count3DLayersInParents(-1);
    root->options.flags &= ~RenderRoot::Matrix3D;
    root->needsRedraw = true;
    modified(Changed);
}

int32_t SObject::layers3DIn() const
{
    const RenderRoot* root = layer();
    return layers3DBelow + (root && root->matrix3D ? 1 : 0);
}

void SObject::count3DLayersInParents(int32_t delta) const
{
    if (!delta)
        return;
    for (SObject* up = parent; up; up = up->parent)
        up->layers3DBelow += delta;
}

PerspectiveProjection* SObject::findProjection(const SObject** owner) const
{
    const DisplayList* list = displayList();
    for (const SObject* node = this; node; node = node->parent) {
        const bool stage = list && node == list->root();
        if (!stage && !node->projection())
            continue;
        if (owner)
            *owner = node;
        return stage ? list->root()->ensureStageProjection() : node->projection();
    }
    return nullptr;
}

void SObject::projectionCentreAbove(const PerspectiveProjection& projection, const SObject* root, float out[2]) const
{
    const DisplayList* list = displayList();
    MATRIX chain = MATRIX::identity(true);
    for (const SObject* node = this; node != root && !(list && node == list->root()); node = node->parent) {
        MATRIX step = node->matrix;
        chain = MATRIX::concat(chain, step);
        if (!node->parent || node->parent->has3DMatrix())
            break;
        // What a scroll rectangle holds is moved by its origin.
        if (const RenderRoot* scrolled = node->parent->layer(); scrolled && scrolled->scrolls() && node->parent->has3DLayer()) {
            MATRIX scroll = MATRIX::translation(-scrolled->options.scrollX, -scrolled->options.scrollY, true);
            chain = MATRIX::concat(chain, scroll);
        }
    }
    chain.transformPointFloat(projection.centre[0] * kTwipsPerPixel, projection.centre[1] * kTwipsPerPixel, out[0], out[1]);
    out[0] /= kTwipsPerPixel;
    out[1] /= kTwipsPerPixel;
}

PerspectiveProjection* SObject::ensureStageProjection()
{
    const DisplayList* list = displayList();
    PerspectiveProjection* own = projection();
    if (!own) {
        setProjection(std::make_unique<PerspectiveProjection>());
        own = projection();
    }
    // The default follows the stage: a movie that sets another stage size moves its centre. It is
    // changed in place, as the walks hold on to it.
    if (list && list->rootMovie && !(own->stage == list->rootMovie->frameRect()))
        own->centreOn(list->rootMovie->frameRect());
    return own;
}

bool SObject::concatenated3DMatrix(Matrix4& out, const PerspectiveProjection* projection, const SObject* root, const SPOINT* point) const
{
    for (const SObject* node = this; node && node != root; node = node->parent) {
        const DisplayList* list = node->displayList();
        if (list && list->root() == node)
            break;
        // What a scroll rectangle holds is moved by its origin; a 3-D layer scrolls inside its own rendering.
        if (const RenderRoot* scrolled = node->layer();
            node != this && scrolled && scrolled->scrolls() && node->has3DLayer() && !node->has3DMatrix()) {
            float origin[2];
            scrollOrigin(*node, scrolled->options, root, origin);
            Matrix4::translation(out, false, -origin[0], -origin[1], 0);
        }
        Matrix4 step;
        if (const Layer3DRecord* record = node->transform3D()) {
            // Only a layer drawn as one at the last render has bounds that say where it shows.
            const RenderRoot* layerRoot = node->layer();
            if (point && layerRoot && node->clipDepth() == 0 && (layerRoot->previousOptions.flags & RenderRoot::AnyLayer)) {
                const SRECT& shown = layerRoot->layerBounds;
                if (shown.isEmpty() || point->x < shown.xmin || point->x > shown.xmax || point->y < shown.ymin || point->y > shown.ymax)
                    return false;
            }
            std::memcpy(step.m, record->matrix, sizeof step.m);
        } else {
            Matrix4::setDiagonal(step, 1);
            Matrix4::fromMatrix(step, node->matrix);
        }
        Matrix4::multiply(out, out, step);
    }
    if (!projection)
        return true;
    // On into the space the projection matrix takes: scaled pixels around the centre, the eye at depth 0.
    Matrix4::scaling(out, false, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
    Matrix4::translation(out, false, -projection->centre[0], -projection->centre[1], 0);
    Matrix4::scaling(out, false, projection->scale, projection->scale, projection->scale);
    Matrix4::translation(out, false, 0, 0, projection->focalLength);
    return true;
}

bool SObject::get3DMatrix(Matrix4& out, const PerspectiveProjection* projection) const
{
    Matrix4::setDiagonal(out, 1);
    if (!parent && !has3DMatrix())
        return false;
    concatenated3DMatrix(out, projection);
    return true;
}

} // namespace display
