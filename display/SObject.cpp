#include "display/SObject.h"

#include "display/DisplayEvents.h"
#include "display/DisplayObjectHandle.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/EditTextView.h"
#include "display/Layer3DProjector.h"
#include "display/PlayerServices.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/Scale9Grid.h"
#include "display/StaticText.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/TextLineView.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/RenderPass.h"
#include "display/render/ShapeBuilder.h"
#include "player/NumberUtils.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

constexpr uint8_t characterVideoHiddenFromIndex = 0x40;

int32_t truncToInt(double v)
{
    return std::isfinite(v) ? int32_t(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
}

} // namespace

SObject::SObject() = default;

SObject::~SObject()
{
    if (handle) {
        handle->object = nullptr;
        handle->release();
    }
    freeOwnRenderCache();
    if (SObject* partner = maskPartner()) {
        partner->setMaskPartner(nullptr);
        partner->flags &= ~IsMask;
        if (partner->displayList())
            partner->modified(Changed);
    }
    if (DisplayList* list = displayList(); list && list->root() != this) {
        if (list->legacyFocusObject == this)
            list->legacyFocusObject = nullptr;
        list->forgetObject(this);
    }
    if (ownTimeline && ownTimeline->displayObject() == this)
        ownTimeline->setRootObject(nullptr);
}

const SObjectAuxiliaryData& SObject::sharedDefaults()
{
    static const SObjectAuxiliaryData defaults;
    return defaults;
}

SObjectAuxiliaryData& SObject::makeAuxOwn()
{
    if (!ownAux_)
        ownAux_ = std::make_unique<SObjectAuxiliaryData>();
    return *ownAux_;
}

void SObject::setMaskPartner(SObject* partner)
{
    if (aux().maskPartner != partner)
        makeAuxOwn().maskPartner = partner;
}

void SObject::setChildListMark(SObject* child)
{
    if (aux().childListMark != child)
        makeAuxOwn().childListMark = child;
}

void SObject::setClipDepth(uint16_t value)
{
    if (aux().clipDepth != value)
        makeAuxOwn().clipDepth = value;
}

void SObject::setBlendMode(uint8_t mode)
{
    if (aux().blendMode != mode)
        makeAuxOwn().blendMode = mode;
}

void SObject::setScale9Grid(const SRECT& grid)
{
    if (!rectNearlyEqual(aux().scale9Grid, grid, 0))
        makeAuxOwn().scale9Grid = grid;
}

void SObject::setTabIndex(int32_t index)
{
    if (aux().tabIndex != index)
        makeAuxOwn().tabIndex = index;
}

void SObject::setFocusRect(int32_t value)
{
    const int32_t bits = aux().auxFlags & 3;
    const int32_t current = (bits & SObjectAuxiliaryData::FocusRectUnset) ? -1 : (bits & 1);
    if (current == value)
        return;
    SObjectAuxiliaryData& own = makeAuxOwn();
    own.auxFlags = (own.auxFlags & ~3) | (value & 3);
}

void SObject::setRatio(uint16_t value)
{
    if (aux().ratio != value)
        makeAuxOwn().ratio = value;
}

void SObject::setColorTransform(const ColorTransform& ct)
{
    if (!(aux().colorTransform == ct))
        makeAuxOwn().colorTransform = ct;
}

void SObject::set3DLayer(std::unique_ptr<RenderRoot> layer)
{
    if (!aux().layer3D && !layer)
        return;
    const int32_t before = layers3DIn();
    makeAuxOwn().layer3D = std::move(layer);
    count3DLayersInParents(layers3DIn() - before);
}

void SObject::setProjection(std::unique_ptr<PerspectiveProjection> projection)
{
    if (aux().projection || projection)
        makeAuxOwn().projection = std::move(projection);
}

const MATRIX* SObject::effectiveCacheMatrix() const
{
    const MATRIX* own = aux().cacheAsBitmapMatrix.get();
    const RenderRoot* root = layer();
    if (!own || !root || !has3DLayer() || has3DMatrix() || (flags & IsMask))
        return nullptr;
    return (root->options.flags & RenderRoot::CacheAsBitmap) || root->hasFilters() ? own : nullptr;
}

void SObject::setCacheAsBitmapMatrix(const MATRIX* m)
{
    if (!m && !aux().cacheAsBitmapMatrix)
        return;
    SObjectAuxiliaryData& own = makeAuxOwn();
    if (m) {
        if (own.cacheAsBitmapMatrix && own.cacheAsBitmapMatrix->a == m->a && own.cacheAsBitmapMatrix->b == m->b &&
            own.cacheAsBitmapMatrix->c == m->c && own.cacheAsBitmapMatrix->d == m->d) {
            own.cacheAsBitmapMatrix->tx = m->tx;
            own.cacheAsBitmapMatrix->ty = m->ty;
            return;
        }
        own.cacheAsBitmapMatrix = std::make_unique<MATRIX>(*m);
    } else {
        own.cacheAsBitmapMatrix.reset();
    }
    if (RenderRoot* layerRoot = layer()) {
        modified(Changed);
        layerRoot->needsRedraw = true;
    }
}

bool SObject::has3DLayer() const
{
    const RenderRoot* root = layer();
    return root && clipDepth() == 0 && (root->options.flags & RenderRoot::AnyLayer);
}

bool SObject::hadLayerLastRender() const
{
    const RenderRoot* root = layer();
    return root && clipDepth() == 0 && (root->previousOptions.flags & RenderRoot::AnyLayer);
}

int SObject::setMask(SObject* mask)
{
    if (mask == this)
        return 0;
    constexpr uint32_t maskChange = Changed | ForcedUpdate;
    auto release = [](SObject* partner) {
        partner->setMaskPartner(nullptr);
        partner->flags &= ~IsMask;
        partner->modified(maskChange);
        if (RenderRoot* root = partner->layer())
            root->needsRedraw = true;
    };
    if (RenderRoot* root = layer())
        root->needsRedraw = true;
    if (SObject* previous = maskPartner())
        release(previous);
    setMaskPartner(nullptr);
    flags &= ~IsMask;
    setClipDepth(0);
    if (mask) {
        if (SObject* previous = mask->maskPartner())
            release(previous);
        mask->setMaskPartner(this);
        mask->flags |= IsMask;
        mask->setClipDepth(0);
        mask->modified(maskChange);
    }
    setMaskPartner(mask);
    modified(maskChange);
    return 1;
}

void SObject::modified(uint32_t bits)
{
    if (renderRoot) {
        renderRoot->needsRedraw = true;
        if (renderRoot->displayList)
            renderRoot->displayList->markNeedsCalc();
    }
    flags |= bits;
    markAncestorsChanged();
    flags |= bits | ChangedThisFrame;
}

void SObject::markAncestorsChanged()
{
    // A grid's cells follow its content's bounds, its children's included: a child coming, going or
    // changing moves what the others draw through them.
    if (parent && !parent->aux().scale9Grid.isEmpty())
        parent->flags |= Changed;
    // Walked from here even when this object's descendants are marked already: one just moved to another
    // parent leaves that parent's chain unmarked.
    for (SObject* node = this; node; node = node->parent) {
        if (node != this) {
            if (node->flags & DescendantChanged)
                break;
            node->flags |= DescendantChanged;
        }
        // A mask's partner drawn into a layer's kept rendering changes it.
        SObject* partner = node->maskPartner();
        if ((node->flags & IsMask) && partner && (partner->layer() || partner->insideLayer())) {
            partner->flags |= Changed;
            partner->markAncestorsChanged();
        }
    }
}

DisplayList* SObject::displayList() const
{
    return renderRoot ? renderRoot->displayList : nullptr;
}

int32_t SObject::swfVersion() const
{
    if (!timeline)
        return versionOutsideTimeline;
    return timeline->movie() ? timeline->movie()->version() : 0;
}

bool SObject::isDescendantOf(const SObject* ancestor) const
{
    for (const SObject* node = this; node; node = node->parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

SObject* SObject::nextInSubtree(const SObject* root, bool skipSubtree) const
{
    if (!skipSubtree && firstChild)
        return firstChild;
    for (const SObject* node = this; node && node != root; node = node->parent) {
        if (node->nextSibling)
            return node->nextSibling;
    }
    return nullptr;
}

bool SObject::isScriptVmContent() const
{
    return character && character->movie && character->movie->isQS3();
}

void SObject::setMatrix(const MATRIX& m)
{
    matrix = m;
    if (swfVersion() < 9)
        return;
    matrix.toFloat();
    rotation = 0;
    rotationFixed = 0;
    skewFixed = 0;
    xScale = 100;
    yScale = 100;
    const float fa = matrix.fa(), fb = matrix.fb(), fc = matrix.fc(), fd = matrix.fd();
    if (fb == 0 && fc == 0 && fd == 1) {
        xScale = fa * 100.0f;
        return;
    }
    if (fa == 1 && fb == 0 && fc == 0) {
        yScale = fd * 100.0f;
        return;
    }
    const double x = fa, y = fb;
    double u = fc, v = fd;
    xScale = std::sqrt(x * x + y * y) * 100;
    yScale = std::sqrt(u * u + v * v) * 100;
    if (x * v - y * u < 0) {
        yScale = -yScale;
        u = -u;
        v = -v;
    }
    rotation = std::atan2(y, x) * 180 / 3.141592653589793;
    rotationFixed = player::fixedAtan2(truncToInt(y * 65536), truncToInt(x * 65536), 16, 16);
    skewFixed = player::fixedAtan2(truncToInt(u * -65536), truncToInt(v * 65536), 16, 16);
}

double SObject::updateTransformCache(bool swf8Rules)
{
    if (swf8Rules) {
        matrix.toFloat();
        const double a = matrix.fa(), b = matrix.fb(), c = matrix.fc(), d = matrix.fd();
        xScale = std::sqrt(a * a + b * b) * 100;
        yScale = std::sqrt(c * c + d * d) * 100;
        rotationFixed = player::fixedAtan2(int32_t(std::lrint(matrix.fb() * 65536.0f)), int32_t(std::lrint(matrix.fa() * 65536.0f)), 16, 16);
        skewFixed = player::fixedAtan2(int32_t(std::lrint(matrix.fc() * -65536.0f)), int32_t(std::lrint(matrix.fd() * 65536.0f)), 16, 16);
    } else {
        matrix.toFixed();
        xScale = pointLength({matrix.a, matrix.b}) * 100.0 / 65536;
        yScale = pointLength({matrix.c, matrix.d}) * 100.0 / 65536;
        rotationFixed = player::fixedAtan2(matrix.b, matrix.a, 16, 16);
        skewFixed = player::fixedAtan2(int32_t(0u - uint32_t(matrix.c)), matrix.d, 16, 16);
    }
    rotation = rotationFixed / 65536.0;
    return rotation;
}

void SObject::setScaleProperty(int which, double value, bool swf8Rules)
{
    constexpr int xScaleIndex = 2, yScaleIndex = 3, widthIndex = 8, heightIndex = 9, rotationIndex = 10;
    auto sizeInPixels = [this](double& w, double& h) {
        const SRECT b = subtreeBounds(matrix);
        w = b.isEmpty() ? 0 : (b.xmax - b.xmin) / 20.0;
        h = b.isEmpty() ? 0 : (b.ymax - b.ymin) / 20.0;
    };
    auto rebuild = [this, swf8Rules](double xs, double ys, double r) {
        if (std::isnan(xs))
            xs = 0;
        if (std::isnan(ys))
            ys = 0;
        if (std::isnan(r))
            r = 0;
        const int32_t R = truncToInt(r * 65536);
        const int32_t sx = truncToInt(xs / 100 * 65536), sy = truncToInt(ys / 100 * 65536);
        const int32_t S = int32_t(uint32_t(R) + uint32_t(skewFixed) - uint32_t(rotationFixed));
        const int32_t a = fixedMul(player::fixedCos(R, 16, 16), sx), b = fixedMul(player::fixedSin(R, 16, 16), sx);
        const int32_t c = -fixedMul(player::fixedSin(S, 16, 16), sy), d = fixedMul(player::fixedCos(S, 16, 16), sy);
        if (swf8Rules) {
            matrix.setFloats(a / 65536.0f, b / 65536.0f, c / 65536.0f, d / 65536.0f);
        } else {
            matrix.a = a;
            matrix.b = b;
            matrix.c = c;
            matrix.d = d;
            matrix.mode = MATRIX::Fixed;
        }
    };

    if (which == xScaleIndex)
        xScale = value;
    else if (which == yScaleIndex)
        yScale = value;
    else if (which == rotationIndex)
        rotation = value;
    // A text field is resized, not scaled: its box takes the new extent and its text is laid out again.
    SRECT box;
    EditTextView* field = kind == SCharacter::EditText ? aux().editText : nullptr;
    if ((which == widthIndex || which == heightIndex) && value >= 0 && field && field->box(box)) {
        const int32_t extent = truncToInt(value * 20);
        int32_t& end = which == widthIndex ? box.xmax : box.ymax;
        const int32_t start = which == widthIndex ? box.xmin : box.ymin;
        if (end == start + extent)
            return;
        end = start + extent;
        field->setBox(box);
        modified(Changed);
        return;
    }
    double w0 = 0, h0 = 0;
    if (which == widthIndex || which == heightIndex) {
        if (value >= 0)
            sizeInPixels(w0, h0);
        rebuild(100, 100, rotation);
        double w1, h1;
        sizeInPixels(w1, h1);
        if (which == widthIndex) {
            xScale = w1 == 0 ? 0 : value / w1 * 100;
            yScale = h1 == 0 ? 0 : h0 / h1 * 100;
        } else {
            xScale = w1 == 0 ? 0 : w0 / w1 * 100;
            yScale = h1 == 0 ? 0 : value / h1 * 100;
        }
    }
    rebuild(xScale, yScale, rotation);
    if (which == widthIndex || which == heightIndex) {
        double w, h;
        sizeInPixels(w, h);
        if ((which == widthIndex && w != w0) || (which == heightIndex && h != h0))
            modified(Changed);
    }
}

void SObject::invalidateChildIndex()
{
    flags |= ChildIndexStale;
    childIndexCount = 0;
}

void SObject::rebuildChildIndex()
{
    childIndex.clear();
    DisplayList* list = displayList();
    DisplayEvents* events = list && list->player() ? &list->player()->events() : nullptr;
    const bool hideFlaggedVideos = swfVersion() >= 13;
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        // A flagged child that is no stage text with a live view is left out; the rest stay indexed.
        if (events && events->excludedFromChildIndex(child))
            continue;
        if (hideFlaggedVideos && child->kind == SCharacter::Video && child->character &&
            (child->character->flags & characterVideoHiddenFromIndex))
            continue;
        childIndex.push_back(child);
    }
    childIndexCount = int32_t(childIndex.size());
    flags &= ~ChildIndexStale;
}

int32_t SObject::numChildren()
{
    if ((flags & ChildIndexStale) || childIndexCount == 0)
        rebuildChildIndex();
    return childIndexCount;
}

SObject* SObject::childAt(int32_t index)
{
    if (index < 0 || index >= numChildren())
        return nullptr;
    return childIndex[size_t(index)];
}

void SObject::calcTree(const MATRIX& parentMatrix, const ColorTransform& parentColor, uint32_t f, SObject* changeOrigin,
                       const Scale9Grid* inheritedGrid)
{
    constexpr uint32_t pending = ChangedSet | DescendantChanged;
    constexpr uint32_t carried = Changed | DepthOrParentChanged | RedrawRequested | RedrawRequested2 | ForcedUpdate;
    if (f == 0 && !(flags & pending))
        return;
    // The layer of a masked object keeps a rendering masked with the mask as it was, and measures its bounds
    // against where the mask stands: a change of the mask is counted, and a mask moved with parents the
    // partner does not share has the partner's layer updated, in this walk or in the one the change asks for.
    if (SObject* partner = maskPartner(); (flags & IsMask) && partner && partner->layer()) {
        if (flags & pending)
            ++partner->layer()->maskChanges;
        else if ((f & ChangedSet) && changeOrigin && !partner->isDescendantOf(changeOrigin))
            partner->modified(Changed);
    }
    MATRIX own = matrix, parentCopy = parentMatrix;
    const MATRIX m = MATRIX::concat(own, parentCopy);
    if ((flags & IsMask) || clipDepth())
        f |= calcInsideMask;
    if (!(flags & Visible) && !(f & calcInsideMask))
        f |= calcHidden;
    const uint32_t d = f | (flags & carried);
    // What a 3-D layer holds reaches the stage through its projected area, which the layer marks.
    const bool flat = (f & calcInside3D) || has3DMatrix();
    const bool subtreeChanged = (d & ChangedSet) || (flags & DescendantChanged);
    // Moving a layer, or anything around it, leaves what it shows as it was.
    const bool ownChange = (flags & ChangedSet) && ownChangesRedraw();
    // A change changes what the layers around its own object show, not those inside it, which move with it.
    SObject* origin = (flags & ChangedSet) ? this : changeOrigin;
    Scale9Grid cells;
    const Scale9Grid* grid = scale9GridFor(parentMatrix, cells, inheritedGrid);
    if (d & ChangedSet) {
        if ((flags & Drawn) && renderRoot && !flat)
            renderRoot->invalidateRect(deviceBounds);
        // A layer kept what it drew here, whether drawn in this frame or not.
        if (origin)
            origin->invalidateInLayers(deviceBounds);
        flags &= ~Drawn;
        if (parent)
            renderRoot = parent->renderRoot;
        deviceBounds = gridDeviceBounds(contentMatrix(m), grid);
        // Cached edges are in device units: a moved object builds them again.
        freeOwnRenderCache();
        if (!(d & calcHidden) && renderRoot) {
            if (!flat)
                renderRoot->invalidateRect(deviceBounds);
            if (origin)
                origin->invalidateInLayers(deviceBounds);
        }
        flags &= ~(Changed | DescendantChanged | DepthOrParentChanged | RedrawRequested | RedrawRequested2 | ForcedUpdate);
    } else {
        flags &= ~(DescendantChanged | DepthOrParentChanged);
    }
    const MATRIX content = contentMatrix(m);
    const ColorTransform color = ColorTransform::concatInto(parentColor, colorTransform());
    for (SObject* child = firstChildInReach(); child; child = child->nextSibling)
        child->calcTree(content, color, flat ? d | calcInside3D : d, origin, grid);
    if (RenderRoot* root = layer(); root && subtreeChanged) {
        updateVisibleRect(*root, m, (d & calcHidden) != 0, origin ? origin : this);
        if (ownChange)
            root->renderFlags |= RenderRoot::redrawForced;
        root->updateLayer(*this, m, color, (d & calcHidden) == 0, origin ? origin : this);
    }
}

MATRIX SObject::contentMatrix(const MATRIX& m) const
{
    const RenderRoot* root = layer();
    if (!root || !root->scrolls() || !has3DLayer())
        return m;
    const DisplayList* list = displayList();
    return root->contentMatrix(m, list ? list->pixelScale() : 1);
}

void SObject::updateVisibleRect(RenderRoot& root, const MATRIX& m, bool hidden, const SObject* changeOrigin)
{
    const SRECT before = root.visibleRect;
    root.visibleRect.setEmpty();
    if (!hidden && has3DLayer() && (root.scrolls() || root.paintsBackground())) {
        const DisplayList* list = displayList();
        const int32_t s = list ? list->pixelScale() : 1;
        root.visibleRect = root.scrolls() ? m.transformRect(root.scrollBounds()) : shownSubtreeBounds();
        // The background fills whole pixels.
        if (root.paintsBackground() && !root.visibleRect.isEmpty()) {
            const SRECT p = coveredPixels(root.visibleRect, s);
            root.visibleRect = {p.xmin * s, p.xmax * s, p.ymin * s, p.ymax * s};
        }
    }
    if (before == root.visibleRect)
        return;
    for (const SRECT& r : {before, root.visibleRect})
        changeOrigin->invalidateArea(r);
}

bool SObject::ownChangesRedraw() const
{
    // A container draws only its children: its own changes are of its matrix, colour, blend and
    // switches, which a layer applies when it composites. What it draws itself, or a grid that
    // rescales its children, goes into the layer.
    const bool container = kind == SCharacter::Sprite || kind == SCharacter::RuntimePlaceholder ||
                           kind == SCharacter::RootPlaceholder;
    return !container || aux().graphics || hasScale9Grid();
}

bool SObject::insideLayer() const
{
    for (const SObject* node = parent; node; node = node->parent) {
        if (node->has3DLayer())
            return true;
    }
    return false;
}

ShapeBuilder* SObject::drawingBuffer() const
{
    const int32_t k = character ? character->kind : SCharacter::RuntimePlaceholder;
    const bool drawable = k == SCharacter::Shape || k == SCharacter::Sprite || k == SCharacter::RuntimePlaceholder || k == SCharacter::RootPlaceholder;
    return drawable ? aux().graphics.get() : nullptr;
}

SRECT SObject::getBounds(bool includeStrokes) const
{
    // The bounds of a drawing may need its strokes outlined first, which the buffer caches.
    if (ShapeBuilder* buffer = drawingBuffer())
        return buffer->bounds(const_cast<SObject*>(this), includeStrokes);
    if (kind == SCharacter::TextLine)
        return aux().textLine ? aux().textLine->inkBounds() : SRECT();
    if (!character)
        return SRECT();
    if (kind == SCharacter::MorphShape)
        return rectLerp(includeStrokes ? character->bounds : character->edgeBounds,
                        includeStrokes ? character->endBounds : character->endEdgeBounds, ratio());
    SRECT box;
    if (kind == SCharacter::EditText && aux().editText && aux().editText->box(box))
        return box;
    return includeStrokes || swfVersion() < 8 ? character->bounds : character->edgeBounds;
}

SRECT SObject::computeDeviceBounds(const MATRIX& m) const
{
    const SRECT own = shapeDeviceBounds(m);
    // Selection highlights reach beyond the glyphs.
    return kind == SCharacter::StaticText ? rectUnion(own, selectedGlyphBounds(*this, m)) : own;
}

SRECT SObject::shapeDeviceBounds(const MATRIX& m) const
{
    if (drawingBuffer())
        return m.transformRect(getBounds(true));
    if (!character)
        return SRECT();
    if (swfVersion() < 8)
        return m.transformRect(getBounds(true));
    const SRECT fill = getBounds(false);
    const SRECT stroke = getBounds(true);
    uint32_t mode;
    if (kind == SCharacter::Shape) {
        mode = character->shapeFlags;
    } else if (kind == SCharacter::MorphShape) {
        mode = character->morphFlags;
    } else if (fill == stroke || !m.hasRotation()) {
        return m.transformRect(stroke);
    } else {
        // Without a drawing buffer nothing tells scaling from non-scaling strokes.
        mode = 255;
    }
    return m.transformRect(fill).isEmpty() ? SRECT() : strokeExpanded(m, fill, stroke, mode);
}

SRECT SObject::strokeExpanded(const MATRIX& m, const SRECT& fill, const SRECT& stroke, uint32_t mode) const
{
    constexpr uint32_t scaling = 1, nonScaling = 2;
    int64_t o = 0;
    if (!stroke.isEmpty())
        o = std::max({int64_t(fill.xmin) - stroke.xmin, int64_t(stroke.xmax) - fill.xmax, int64_t(fill.ymin) - stroke.ymin,
                      int64_t(stroke.ymax) - fill.ymax, int64_t(0)});
    if (m.isRotatedOrSkewed())
        o = o * 142 / 100;
    const int32_t width = int32_t(std::min<int64_t>(o * 2, 0x3fffffff));
    const uint32_t m2 = hasScale9Grid() ? nonScaling : (mode & 3);
    const DisplayList* list = timeline && timeline->displayList() ? timeline->displayList() : displayList();
    const int64_t u = list ? o * list->pixelScale() / 20 : 0;
    auto matrixLength = [&m](int32_t n) {
        const int32_t length = int32_t((int64_t(pointLength(m.deltaTransformPoint({n, n}))) * 46341 + 0x8000) >> 16);
        return n > 0 ? std::max(length, 1) : length;
    };
    const SPOINT v = m.deltaTransformPoint({width, width});
    const int64_t axis = (std::max<int64_t>(std::abs(int64_t(v.x)), std::abs(int64_t(v.y))) + 1) / 2;
    const int64_t half = (int64_t(matrixLength(width)) + 1) / 2;
    int64_t t;
    if (m2 == nonScaling)
        t = std::max(u, axis);
    else if (m2 == (scaling | nonScaling))
        t = std::max({axis, half, u});
    else
        t = half;
    SRECT out = m.transformRect(fill);
    rectInflate(out, int32_t(std::min<int64_t>(t, 0x3fffffff)));
    const DisplayTree* player = list ? list->player() : nullptr;
    if (player && player->swfVersion() >= 9 && !out.isEmpty()) {
        const int32_t grow = (list->pixelScale() + 1) / 2;
        out.xmax += grow;
        out.ymax += grow;
    }
    return out;
}

SRECT SObject::gridDeviceBounds(const MATRIX& m, const Scale9Grid* grid) const
{
    const SRECT plain = computeDeviceBounds(m);
    if (!grid)
        return plain;
    // The cells keep the corners at their own size: where the grid shrinks the content they reach past
    // the plain bounds. Strokes take their width from the matrices around the grid, not from its cells.
    const SRECT fill = getBounds(false), stroke = getBounds(true);
    SRECT drawn = grid->mapBounds(fill.isEmpty() ? stroke : fill);
    if (drawn.isEmpty())
        return plain;
    int64_t reach = 0;
    if (!fill.isEmpty() && !stroke.isEmpty())
        reach = std::max({int64_t(fill.xmin) - stroke.xmin, int64_t(stroke.xmax) - fill.xmax, int64_t(fill.ymin) - stroke.ymin,
                          int64_t(stroke.ymax) - fill.ymax, int64_t(0)});
    const DisplayList* list = displayList();
    // Half again for strokes along a diagonal, and a pixel for the edges' anti-aliasing.
    const int64_t width = grid->scaleLength(int32_t(std::min<int64_t>(reach, 0x3fffffff)));
    rectInflate(drawn, int32_t(std::min<int64_t>(width * 3 / 2 + (list ? list->pixelScale() : 1), 0x3fffffff)));
    return rectUnion(plain, drawn);
}

SRECT SObject::subtreeBounds(const MATRIX& m, bool without3DLayers) const
{
    return measureSubtree(m, without3DLayers, false, nullptr);
}

SRECT SObject::paintedSubtreeBounds(const MATRIX& m, bool without3DLayers) const
{
    Scale9Grid cells;
    return paintedSubtreeBounds(m, scale9GridUnder(m, cells), without3DLayers);
}

SRECT SObject::paintedSubtreeBounds(const MATRIX& m, const Scale9Grid* grid, bool without3DLayers) const
{
    return measureSubtree(m, without3DLayers, true, grid);
}

SRECT SObject::measureSubtree(const MATRIX& m, bool without3DLayers, bool throughGrids, const Scale9Grid* grid) const
{
    const MATRIX content = contentMatrix(m);
    SRECT out = throughGrids ? gridDeviceBounds(content, grid) : computeDeviceBounds(content);
    for (const SObject* child = firstChildInReach(); child; child = child->nextSibling) {
        if (without3DLayers && child->has3DMatrix())
            continue;
        MATRIX own = child->matrix, outer = content;
        Scale9Grid cells;
        const Scale9Grid* childGrid = throughGrids ? child->scale9GridFor(content, cells, grid) : nullptr;
        out = rectUnion(out, child->measureSubtree(MATRIX::concat(own, outer), without3DLayers, throughGrids, childGrid));
    }
    if (const RenderRoot* root = layer(); root && root->scrolls() && has3DLayer()) {
        const SRECT clip = m.transformRect(root->scrollBounds());
        out = root->paintsBackground() ? clip : rectIntersect(out, clip);
    }
    return out;
}

SRECT SObject::contentBounds() const
{
    auto ownBounds = [](const SObject* node) {
        switch (node->kind) {
        case SCharacter::StaticText:
        case SCharacter::EditText:
            return SRECT();
        default:
            return node->getBounds();
        }
    };
    SRECT out = ownBounds(this);
    for (const SObject* child = firstChild; child; child = child->nextSibling) {
        const SRECT b = ownBounds(child);
        const int32_t version = child->character && child->character->movie ? child->character->movie->version()
                                                                              : child->swfVersion();
        // Content before version 12 unites the children's untransformed bounds.
        out = rectUnion(out, version >= 12 ? child->matrix.transformRect(b) : b);
    }
    return out;
}

bool SObject::deviceMatrix(MATRIX& out, const DrawSpace* draw) const
{
    // A list's root stands on the stage: the stage matrix takes the place of its own. So does a drawn object,
    // under the draw's layout.
    const DisplayList* ownList = displayList();
    if ((draw && draw->root == this) || (ownList && ownList->root() == this)) {
        out = draw ? draw->layout : ownList->stageMatrix();
        return true;
    }
    out = matrix;
    for (const SObject* node = parent; node; node = node->parent) {
        const bool drawn = draw && draw->root == node;
        if (node->has3DMatrix() && !drawn)
            return false;
        // What a scroll rectangle holds is moved by its origin.
        if (const RenderRoot* root = node->layer(); root && root->scrolls() && node->has3DLayer()) {
            MATRIX scroll = MATRIX::translation(-root->options.scrollX, -root->options.scrollY, out.isFloat());
            out = MATRIX::concat(out, scroll);
        }
        const DisplayList* list = node->displayList();
        const bool isRoot = drawn || (list && list->root() == node);
        MATRIX step = !isRoot ? node->matrix : draw ? draw->layout : list->stageMatrix();
        out = MATRIX::concat(out, step);
        if (isRoot)
            break;
    }
    return true;
}

bool SObject::concatenatedMatrix(MATRIX& out) const
{
    if (has3DMatrix())
        return false;
    MATRIX chain;
    if (!deviceMatrix(chain))
        return false;
    const DisplayList* list = displayList();
    // Off every list no stage matrix took the chain to device units: it is in twips already.
    if (!list) {
        out = chain;
        return true;
    }
    const double s = list->pixelScale();
    out = MATRIX::identity(true);
    out.set(truncToInt(chain.tx * 20 / s), truncToInt(chain.ty * 20 / s), chain.getA() * 20 / s, chain.getB() * 20 / s,
            chain.getC() * 20 / s, chain.getD() * 20 / s);
    return true;
}

ColorTransform SObject::concatenatedColorTransform() const
{
    ColorTransform out;
    for (const SObject* node = this; node; node = node->parent)
        out = ColorTransform::concatInto(out, node->colorTransform());
    return out;
}

SRECT SObject::pixelBounds() const
{
    MATRIX chain;
    deviceMatrix(chain);
    SRECT b = getBounds();
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        b = rectUnion(b, child->subtreeBounds(child->matrix));
    if (b.isEmpty())
        b = {0, 0, 0, 0};
    const DisplayList* list = displayList();
    return pixelRect(chain.transformRect(b), list ? list->pixelScale() : 1);
}

SRECT SObject::pixelRect(const SRECT& device, int32_t s)
{
    auto axis = [s](int32_t lo, int32_t hi, int32_t& outLo, int32_t& outHi) {
        const int32_t left = lo / s;
        const int32_t width = (hi - lo + s - 1) / s;
        outLo = left;
        outHi = left + width;
        if (width <= 0)
            std::swap(outLo, outHi);
    };
    SRECT out;
    axis(device.xmin, device.xmax, out.xmin, out.xmax);
    axis(device.ymin, device.ymax, out.ymin, out.ymax);
    return out;
}

bool SObject::hasScale9Grid() const
{
    if (!aux().scale9Grid.isEmpty())
        return true;
    if (parent && (kind == SCharacter::Shape || kind == SCharacter::MorphShape))
        return !parent->aux().scale9Grid.isEmpty();
    return false;
}

const Scale9Grid* SObject::scale9GridFor(const MATRIX& parentRenderMatrix, Scale9Grid& out, const Scale9Grid* inherited) const
{
    if (inherited && kind != SCharacter::Shape && kind != SCharacter::MorphShape)
        inherited = nullptr;
    if (aux().scale9Grid.isEmpty()) {
        if (!inherited)
            return nullptr;
        out = *inherited;
        MATRIX own = matrix, inner = inherited->inner;
        out.inner = MATRIX::concat(own, inner);
        return &out;
    }
    if (const Scale9Grid* own = scale9GridPlacedAt(matrix, parentRenderMatrix, out))
        return own;
    return inherited;
}

const Scale9Grid* SObject::scale9GridPlacedAt(const MATRIX& placement, const MATRIX& outer, Scale9Grid& out) const
{
    if (aux().scale9Grid.isEmpty())
        return nullptr;
    out.init(placement.isFloat(), outer);
    return out.computeCells(*this, placement, outer, aux().scale9Grid) ? &out : nullptr;
}

const Scale9Grid* SObject::scale9GridUnder(const MATRIX& m, Scale9Grid& out) const
{
    if (aux().scale9Grid.isEmpty())
        return nullptr;
    // The parent's matrix is what remains of m without the object's own.
    MATRIX inverse, placed = m;
    if (!matrix.invert(inverse, m.isFloat()))
        return nullptr;
    return scale9GridFor(MATRIX::concat(inverse, placed), out, nullptr);
}

void SObject::freeOwnRenderCache()
{
    if (RenderRoot* root = layer())
        root->releaseInlineFills();
    REdge::deleteList(edges);
    edges = nullptr;
    RColor::deleteList(colors);
    colors = nullptr;
}

} // namespace display
