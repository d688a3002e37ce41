// The numbered properties, coordinate mapping, bounds, hit tests and layer switches of
// DisplayObject. The 2-D numbered properties belong to the player's property engine, which the
// first-generation movies share.

#include "api/natives/display/DisplayObject.h"

#include "api/natives/display/PixelUnits.h"
#include "api/natives/display/TransformObject.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Geometry.h"
#include "display/Layer3DRecord.h"
#include "display/PointerInput.h"
#include "display/PerspectiveProjection.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SubtreeMatrixWalk.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/geometry/Layer3DGeometry.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace api {

namespace {

// Script pixels to whole twips, toward zero; NaN gives 0.
int32_t toTwips(double pixels)
{
    const double twips = std::trunc(pixels * kTwipsPerPixel);
    if (std::isnan(twips))
        return 0;
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, twips)));
}

display::SObject* nodeOfObject(vm::VMObject* object)
{
    return object ? static_cast<DisplayObject*>(object)->node() : nullptr;
}

// Pixels to the nearest twip, within the coordinates' range.
int32_t roundedTwips(double pixels)
{
    return int32_t(std::lround(std::clamp(pixels * kTwipsPerPixel, -2147483648.0, 2147483647.0)));
}

// Object twips to stage twips; off every display list, to the top of its tree. Identity for an
// object below a 3-D layer.
display::MATRIX toStage(const display::SObject& node)
{
    display::MATRIX m;
    return node.concatenatedMatrix(m) ? m : display::MATRIX::identity(true);
}

// The point's "x" and "y" as twips.
display::SPOINT pointOf(player::PlayerToplevel* toplevel, vm::VMObject* point)
{
    vm::VMCore* core = toplevel->core();
    const double x = core->atomToNumber(toplevel->getPublicProperty(point->toAtom(), core->internConstantString("x")));
    const double y = core->atomToNumber(toplevel->getPublicProperty(point->toAtom(), core->internConstantString("y")));
    return {toTwips(x), toTwips(y)};
}

// Fill bounds of the subtree under m, strokes left out.
display::SRECT fillBounds(const display::SObject& node, const display::MATRIX& m)
{
    display::SRECT out;
    display::SubtreeMatrixWalk walk(node, m);
    while (const display::SObject* object = walk.next())
        out = display::rectUnion(out, walk.matrix().transformRect(object->getBounds(false)));
    return out;
}

// The stage's bounds of the node and its subtree.
display::SRECT stageBounds(const display::SObject& node)
{
    return node.subtreeBounds(toStage(node));
}

} // namespace

display::MATRIX DisplayObject::parentDeviceMatrix(const display::SObject& node)
{
    display::MATRIX m;
    if (!node.parent || !node.parent->deviceMatrix(m))
        m = display::MATRIX();
    return m;
}

display::MATRIX DisplayObject::matrixToStage() const
{
    return node_ ? toStage(*node_) : display::MATRIX::identity(true);
}

display::MATRIX DisplayObject::matrixFromScript(player::PlayerToplevel* toplevel, vm::VMObject* matrix, bool floatMode)
{
    vm::VMCore* core = toplevel->core();
    auto field = [&](const char* name) {
        return core->atomToNumber(toplevel->getPublicProperty(matrix->toAtom(), core->internConstantString(name)));
    };
    display::MATRIX out = display::MATRIX::identity(floatMode);
    out.setA(field("a"));
    out.setB(field("b"));
    out.setC(field("c"));
    out.setD(field("d"));
    out.tx = toTwips(field("tx"));
    out.ty = toTwips(field("ty"));
    return out;
}

void DisplayObject::setTransform(vm::VMObject* transform)
{
    playerToplevel()->checkNullArgument(transform, "transform");
    DisplayObject* source = static_cast<TransformObject*>(transform)->displayObject();
    display::SObject* from = source ? source->node_ : nullptr;
    if (!node_ || !from)
        return;
    node_->setMatrix(from->matrix);
    if (const display::Layer3DRecord* source3D = from->transform3D()) {
        display::Layer3DRecord* own = ensure3DTransform(false);
        std::copy(std::begin(source3D->matrix), std::end(source3D->matrix), own->matrix);
        own->components.set = false;
        propertyWritten3D();
    } else if (const display::PerspectiveProjection* projection = from->projection()) {
        node_->setProjection(std::make_unique<display::PerspectiveProjection>(*projection));
    }
    node_->setColorTransform(from->colorTransform());
    node_->flags |= display::SObject::ScriptOwnedTransform | display::SObject::RedrawRequested;
    node_->modified(display::SObject::Changed);
}

player::CorePlayerContent& DisplayObject::content()
{
    return static_cast<player::PlayerQvmCore*>(core())->player().movieContent();
}

double DisplayObject::getDisplayProperty(int32_t index)
{
    double value = 0;
    if (!node_ || get3DProperty(index, value))
        return value;
    return content().legacyRuntime().propertyNumber(node_, index);
}

void DisplayObject::setDisplayProperty(int32_t index, double value)
{
    if (node_ && !set3DProperty(index, value))
        content().tree().setNumericProperty(node_, index, value);
}

double DisplayObject::getScaleProperty(int32_t index)
{
    double value = 0;
    if (node_ && get3DScale(index, value))
        return value;
    return getDisplayProperty(index) / 100;
}

void DisplayObject::setScaleProperty(int32_t index, double value)
{
    if (!node_ || !set3DScale(index, value))
        setDisplayProperty(index, value * 100);
}

vm::VMObject* DisplayObject::parent()
{
    if (!node_ || !node_->parent)
        return nullptr;
    // A button's shown state hangs below the button, which is no container.
    if (node_->parent->kind == display::SCharacter::Button)
        return nullptr;
    DisplayObject* parent = of(node_->parent);
    const display::DisplayList* list = node_->displayList();
    if (parent && !(list && list->root() == node_->parent))
        requireAccess(parent, "parent");
    return parent;
}

vm::VMObject* DisplayObject::mask()
{
    return node_ ? of(node_->maskPartner()) : nullptr;
}

void DisplayObject::setMask(vm::VMObject* mask)
{
    if (node_)
        node_->setMask(nodeOfObject(mask));
}

vm::VMObject* DisplayObject::localToGlobal(vm::VMObject* point)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(point, "point");
    display::SPOINT p = pointOf(toplevel, point);
    if (node_)
        p = toStage(*node_).transformPoint(p);
    return toplevel->newPoint(p.x / kTwipsPerPixel, p.y / kTwipsPerPixel);
}

vm::VMObject* DisplayObject::globalToLocal(vm::VMObject* point)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(point, "point");
    display::SPOINT p = pointOf(toplevel, point);
    display::MATRIX toPlane, fromStage;
    if (!node_)
        return toplevel->newPoint(p.x / kTwipsPerPixel, p.y / kTwipsPerPixel);
    if (const display::SObject* plane = display::PointerInput::planeAbove(*node_, toPlane)) {
        // Below a 3-D object the point is met on that object's plane, then brought down to the node.
        const float stage[2] = {float(p.x / double(kTwipsPerPixel)), float(p.y / double(kTwipsPerPixel))};
        float local[2];
        if (render::Layer3DGeometry::pointOnPlane(render::Layer3DGeometry::toStage(*plane), render::Layer3DGeometry::perspective(*plane),
                                                  stage, local) &&
            std::isfinite(local[0]) && std::isfinite(local[1]) && toPlane.invert(fromStage, true))
            p = fromStage.transformPoint({roundedTwips(local[0]), roundedTwips(local[1])});
    } else if (toStage(*node_).invert(fromStage, true)) {
        p = fromStage.transformPoint(p);
    }
    return toplevel->newPoint(p.x / kTwipsPerPixel, p.y / kTwipsPerPixel);
}

display::SRECT DisplayObject::boundsIn(DisplayObject* target, bool withoutStrokes)
{
    if (!node_)
        return display::SRECT();
    const display::MATRIX identity = display::MATRIX::identity(node_->swfVersion() >= 8);
    display::SRECT own = withoutStrokes ? fillBounds(*node_, identity) : node_->subtreeBounds(identity);
    if (!target || target == this || own.isEmpty())
        return own;
    display::MATRIX intoTarget = toStage(*node_);
    display::MATRIX fromStage;
    if (target->node_ && toStage(*target->node_).invert(fromStage, true))
        intoTarget = display::MATRIX::concat(intoTarget, fromStage);
    display::SRECT out;
    for (int corner = 0; corner < 4; ++corner)
        display::rectIncludePoint(out, intoTarget.transformPoint(display::rectPointAt(own, corner)));
    return out;
}

namespace {

vm::VMObject* rectangleOf(player::PlayerToplevel* toplevel, const display::SRECT& bounds)
{
    if (bounds.isEmpty())
        return toplevel->newRectangleFromEdges(0, 0, 0, 0);
    return toplevel->newRectangleFromEdges(bounds.xmin / kTwipsPerPixel, bounds.ymin / kTwipsPerPixel,
                                           bounds.xmax / kTwipsPerPixel, bounds.ymax / kTwipsPerPixel);
}

struct RectangleEdges {
    int32_t left, top, right, bottom;
};

// A script Rectangle's edges at the nearest whole pixel, kept within what twips can hold.
RectangleEdges roundedEdges(player::PlayerToplevel* toplevel, vm::VMObject* rectangle)
{
    vm::VMCore* core = toplevel->core();
    auto field = [&](const char* name) {
        return core->atomToNumber(toplevel->getPublicProperty(rectangle->toAtom(), core->internConstantString(name)));
    };
    auto nearest = [](double pixels) {
        constexpr double limit = 2147483647.0 / kTwipsPerPixel;
        const double rounded = std::nearbyint(pixels);
        return std::isnan(rounded) ? 0 : int32_t(std::fmax(-limit, std::fmin(limit, rounded)));
    };
    const double x = field("x"), y = field("y");
    return {nearest(x), nearest(y), nearest(x + field("width")), nearest(y + field("height"))};
}

} // namespace

vm::VMObject* DisplayObject::getBounds(vm::VMObject* target)
{
    return rectangleOf(playerToplevel(), boundsIn(static_cast<DisplayObject*>(target), false));
}

vm::VMObject* DisplayObject::getRect(vm::VMObject* target)
{
    return rectangleOf(playerToplevel(), boundsIn(static_cast<DisplayObject*>(target), true));
}

bool DisplayObject::hitTest(bool usePoint, double x, double y, bool shapeFlag, vm::VMObject* other)
{
    if (!usePoint)
        playerToplevel()->checkNullArgument(other, "hitTestObject");
    if (!node_)
        return false;
    if (!usePoint) {
        const display::SRECT mine = stageBounds(*node_);
        display::SObject* otherNode = nodeOfObject(other);
        if (mine.isEmpty() || !otherNode)
            return false;
        const display::SRECT theirs = stageBounds(*otherNode);
        return !theirs.isEmpty() && mine.xmin <= theirs.xmax && theirs.xmin <= mine.xmax && mine.ymin <= theirs.ymax &&
               theirs.ymin <= mine.ymax;
    }
    // Stage pixels are converted without a NaN test.
    const display::SPOINT p {int32_t(x * kTwipsPerPixel), int32_t(y * kTwipsPerPixel)};
    display::DisplayList* list = node_->displayList();
    if (!shapeFlag) {
        // The point is in the root's coordinates; the bounds are in those of the view.
        const display::SPOINT q = list ? toStage(*list->root()).transformPoint(p) : p;
        const display::SRECT bounds = stageBounds(*node_);
        return !bounds.isEmpty() && q.x >= bounds.xmin && q.x <= bounds.xmax && q.y >= bounds.ymin && q.y <= bounds.ymax;
    }
    if (!list)
        return false;
    const display::SPOINT device = list->stageMatrix().transformPoint(p);
    return node_->hitTestCollect(parentDeviceMatrix(*node_), device, nullptr, false, nullptr) != nullptr;
}

display::RenderRoot& DisplayObject::ensureRenderRoot()
{
    if (!node_->layer())
        node_->set3DLayer(std::make_unique<display::RenderRoot>(node_->displayList()));
    return *node_->layer();
}

bool DisplayObject::cacheAsBitmap()
{
    return node_ && display::DisplayTree::legacyCacheAsBitmap(node_);
}

void DisplayObject::setCacheAsBitmap(bool value)
{
    if (!node_ || (!value && !node_->layer()))
        return;
    display::RenderRoot& root = ensureRenderRoot();
    const uint32_t before = root.options.flags;
    if (value) {
        root.options.flags |= display::RenderRoot::CacheAsBitmap;
        content().tree().hasLayers = true;
    } else {
        root.options.flags &= ~display::RenderRoot::CacheAsBitmap;
    }
    if (root.options.flags != before) {
        node_->modified(display::SObject::Changed);
        root.needsRedraw = true;
    }
}

vm::Atom DisplayObject::opaqueBackground()
{
    const display::RenderRoot* root = node_ ? node_->layer() : nullptr;
    if (!root || !(root->options.flags & display::RenderRoot::OpaqueBackground))
        return vm::kNullObjectAtom;
    return core()->uintToAtom(root->options.background & 0xffffff);
}

void DisplayObject::setOpaqueBackground(vm::Atom value)
{
    if (!node_)
        return;
    if (vm::atomIsNullOrUndefined(value)) {
        if (display::RenderRoot* root = node_->layer()) {
            root->options.flags &= ~display::RenderRoot::OpaqueBackground;
            root->needsRedraw = true;
        }
    } else {
        const int32_t colour = core()->atomToInt32(value);
        display::RenderRoot& root = ensureRenderRoot();
        root.options.flags |= display::RenderRoot::OpaqueBackground;
        content().tree().hasLayers = true;
        root.options.background = uint32_t(colour) & 0xffffff;
        root.needsRedraw = true;
    }
    node_->modified(display::SObject::Changed);
    node_->flags |= display::SObject::RedrawRequested;
}

vm::VMObject* DisplayObject::scrollRect()
{
    const display::RenderRoot* root = node_ ? node_->layer() : nullptr;
    if (!root || !(root->options.flags & display::RenderRoot::ScrollRect))
        return nullptr;
    return playerToplevel()->newRectangle(root->options.scrollX / 20, root->options.scrollY / 20, root->options.scrollWidth / 20, root->options.scrollHeight / 20);
}

void DisplayObject::setScrollRect(vm::VMObject* rectangle)
{
    if (!node_)
        return;
    if (rectangle) {
        const RectangleEdges edges = roundedEdges(playerToplevel(), rectangle);
        display::RenderRoot& root = ensureRenderRoot();
        if (!(root.options.flags & display::RenderRoot::ScrollRect))
            root.needsRedraw = true;
        root.options.flags |= display::RenderRoot::ScrollRect;
        content().tree().hasLayers = true;
        root.options.scrollX = int32_t(edges.left * kTwipsPerPixel);
        root.options.scrollY = int32_t(edges.top * kTwipsPerPixel);
        auto extent = [](int32_t low, int32_t high) {
            return int32_t(std::clamp((double(high) - low) * kTwipsPerPixel, 0.0, 2147483647.0));
        };
        const int32_t width = extent(edges.left, edges.right);
        const int32_t height = extent(edges.top, edges.bottom);
        if (width != root.options.scrollWidth || height != root.options.scrollHeight)
            root.needsRedraw = true;
        root.options.scrollWidth = width;
        root.options.scrollHeight = height;
    } else if (display::RenderRoot* root = node_->layer(); root && (root->options.flags & display::RenderRoot::ScrollRect)) {
        root->options.flags &= ~display::RenderRoot::ScrollRect;
        root->needsRedraw = true;
    }
    node_->modified(display::SObject::Changed);
    node_->flags |= display::SObject::RedrawRequested;
}

vm::VMObject* DisplayObject::scale9Grid()
{
    if (!node_ || node_->aux().scale9Grid.isEmpty())
        return nullptr;
    const display::SRECT& grid = node_->aux().scale9Grid;
    return playerToplevel()->newRectangle(grid.xmin / 20, grid.ymin / 20, (grid.xmax - grid.xmin) / 20, (grid.ymax - grid.ymin) / 20);
}

void DisplayObject::setScale9Grid(vm::VMObject* rectangle)
{
    if (!node_)
        return;
    display::SRECT grid;
    if (rectangle) {
        player::PlayerToplevel* toplevel = playerToplevel();
        vm::VMCore* script = core();
        auto field = [&](const char* name) {
            return script->atomToNumber(toplevel->getPublicProperty(rectangle->toAtom(), script->internConstantString(name)));
        };
        auto nearestTwip = [](double pixels) {
            const double twips = std::nearbyint(pixels * kTwipsPerPixel);
            return std::isnan(twips) ? 0 : int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, twips)));
        };
        const double x = field("x"), y = field("y");
        grid = {nearestTwip(x), nearestTwip(x + field("width")), nearestTwip(y), nearestTwip(y + field("height"))};
    }
    node_->setScale9Grid(grid);
    node_->modified(display::SObject::Changed);
    node_->flags |= display::SObject::RedrawRequested;
}

vm::VMObject* DisplayObject::cacheAsBitmapMatrix()
{
    const display::MATRIX* stored = node_ ? node_->aux().cacheAsBitmapMatrix.get() : nullptr;
    return stored ? playerToplevel()->newMatrix(*stored) : nullptr;
}

void DisplayObject::setCacheAsBitmapMatrix(vm::VMObject* matrix)
{
    if (!node_)
        return;
    if (!matrix) {
        node_->setCacheAsBitmapMatrix(nullptr);
        return;
    }
    const display::MATRIX m = matrixFromScript(playerToplevel(), matrix, content().tree().isSwf8OrLater());
    display::MATRIX inverse;
    if (!m.invert(inverse, m.isFloat())) {
        node_->setCacheAsBitmapMatrix(nullptr);
        playerToplevel()->throwArgumentError(2004);
    }
    node_->setCacheAsBitmapMatrix(&m);
}

} // namespace api
