// The render walk over the display tree: per-object update, per-child step, clip brackets,
// masks and object drawing.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/RegionReporter.h"
#include "display/Layer3DProjector.h"
#include "display/Layer3DRecord.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/Scale9Grid.h"
#include "display/ScriptPlayer.h"
#include "display/render/BitmapDraw.h"
#include "display/render/EditTextDraw.h"
#include "display/render/LayerDraw.h"
#include "display/render/TextLineDraw.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeBuilder.h"
#include "display/render/ShapeParser.h"
#include "display/render/StaticTextDraw.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace display {

namespace {

constexpr uint8_t tagDefineShape3 = 32;
constexpr uint8_t tagDefineShape4 = 83;
constexpr uint8_t tagDefineMorphShape2 = 84;
constexpr uint8_t blendNormal = 1;

bool transparent(const ColorTransform& ct)
{
    return !ct.isIdentity() && ct.multiplier[ColorTransform::Alpha] == 0 && ct.offset[ColorTransform::Alpha] == 0;
}

// The bracket's scissor in pixels on the GPU path: the clip's device bounds.
SRECT toPixels(const SRECT& device, int32_t pixelScale)
{
    if (device.isEmpty() || pixelScale <= 1)
        return device;
    return {device.xmin / pixelScale, device.xmax / pixelScale, device.ymin / pixelScale, device.ymax / pixelScale};
}

// Builds mask's subtree with a new clip fill, which replaces the mask's own fills unless an open pass holds
// those; the pass's rasterizer then keeps the clip fill.
RColor* buildSoftwareMask(SObject& mask, RenderPass& pass, const RenderTransform& rt)
{
    RColor* fills = nullptr;
    RColor* maskClip = RColor::newClip(fills);
    const bool held = mask.heldByPass();
    mask.buildMaskTree(pass, rt, maskClip);
    if (!held) {
        RColor::deleteList(mask.colors);
        mask.colors = maskClip;
    } else if (pass.rasterizer) {
        pass.rasterizer->keepUntilPassEnds(nullptr, maskClip);
    } else {
        // A pass without a rasterizer draws nothing: there is no clip to keep.
        RColor::deleteList(maskClip);
        return nullptr;
    }
    return maskClip;
}

// A shape drawn through its parent's grid lands wherever the cells put the parent's content, and the
// cells follow that content: a sibling's change moves the shape without changing its device bounds.
bool meetsThroughParentGrid(const SObject& object, const RenderPass& pass, const RenderTransform& rt)
{
    const bool shape = object.kind == SCharacter::Shape || object.kind == SCharacter::MorphShape;
    if (!rt.grid || !shape || !object.parent || object.parent->aux().scale9Grid.isEmpty() || !object.aux().scale9Grid.isEmpty())
        return false;
    // The cells place the content in the pass's units; the region is in the stage's.
    const SRECT content = rt.grid->mapOwnerRect(object.parent->contentBounds());
    return !content.isEmpty() && pass.meets({content.xmin + pass.origin.x, content.xmax + pass.origin.x,
                                             content.ymin + pass.origin.y, content.ymax + pass.origin.y});
}

SObject* firstAfterBracket(SObject* clipLayer)
{
    SObject* s = clipLayer->nextSibling;
    while (s && s->depth <= clipLayer->clipDepth())
        s = s->nextSibling;
    return s;
}

// The marks of the passes open on this thread, oldest first: a pass ends before any that encloses it.
thread_local std::vector<uint64_t> openPasses;
thread_local uint64_t lastPassMark = 0;

} // namespace

RColor* addSoftwareMask(SObject& mask, RenderPass& pass, const RenderTransform& rt, RColor* clip)
{
    RColor* maskClip = buildSoftwareMask(mask, pass, rt);
    if (pass.rasterizer && maskClip)
        mask.addToPass(pass, {nullptr, maskClip}, clip, nullptr);
    return maskClip;
}

RenderPass::RenderPass(DisplayList* list, Rasterizer* rasterizer, IGPURenderInterface* gpu, const SRECT& region)
    : list(list), rasterizer(rasterizer), gpu(gpu), region(region), mark(++lastPassMark)
{
    openPasses.push_back(mark);
}

RenderPass::~RenderPass()
{
    const auto at = std::lower_bound(openPasses.begin(), openPasses.end(), mark);
    if (at != openPasses.end() && *at == mark)
        openPasses.erase(at);
}

namespace {

// The object's redrawn region on the stage, in a ".rend.update.object" span around its drawing, for
// a profiler that listens; passes into other spaces than the stage's tell nothing.
class RegionSpan
{
public:
    RegionSpan(const RenderPass& pass, SObject& object) : pass_(pass), object_(object)
    {
        DisplayTree* tree = pass.list ? pass.list->player() : nullptr;
        if (tree && tree->regionReporter && !pass.intoLayer && !pass.drawRoot && !pass.ownSpace && !pass.flattening) {
            reporter_ = tree->regionReporter;
            begin_ = reporter_->regionSpanBegin();
        }
    }
    ~RegionSpan()
    {
        if (reporter_)
            reporter_->sendRegion(".rend.update.object", &object_, rectIntersect(object_.deviceBounds, pass_.region), begin_,
                                  pass_.list->pixelScale());
    }
    RegionSpan(const RegionSpan&) = delete;
    RegionSpan& operator=(const RegionSpan&) = delete;

private:
    const RenderPass& pass_;
    SObject& object_;
    RegionReporter* reporter_ = nullptr;
    uint64_t begin_ = 0;
};

} // namespace

bool RenderPass::isOpen(uint64_t mark)
{
    return mark && std::binary_search(openPasses.begin(), openPasses.end(), mark);
}

bool SObject::heldByPass() const
{
    return (edges || colors) && RenderPass::isOpen(passMark);
}

SObject::PassShapes SObject::shapesForPass(RenderPass& pass, const RenderTransform& rt, int maskMode)
{
    if (pass.gpu || !heldByPass()) {
        buildAndDraw(rt, 0, maskMode);
        return {edges, colors};
    }
    if (!pass.rasterizer)
        return {};
    constexpr uint32_t cacheKinds = EdgesOnlyCache | MaskTreeCache;
    const uint32_t heldKind = flags & cacheKinds;
    REdge* heldEdges = std::exchange(edges, nullptr);
    RColor* heldColors = std::exchange(colors, nullptr);
    buildAndDraw(rt, 0, maskMode);
    const PassShapes copy{std::exchange(edges, heldEdges), std::exchange(colors, heldColors)};
    flags = (flags & ~cacheKinds) | heldKind;
    pass.rasterizer->keepUntilPassEnds(copy.edges, copy.colors);
    return copy;
}

void SObject::addToPass(RenderPass& pass, const PassShapes& shapes, RColor* clip, const TransformStack* stack)
{
    pass.rasterizer->addColors(shapes.edges, shapes.colors, clip, stack);
    if ((shapes.edges && shapes.edges == edges) || (shapes.colors && shapes.colors == colors))
        passMark = pass.mark;
}

bool RenderPass::meets(const SRECT& bounds) const
{
    if (bounds.isEmpty() || region.isEmpty())
        return false;
    return bounds.xmin <= region.xmax && region.xmin <= bounds.xmax && bounds.ymin <= region.ymax && region.ymin <= bounds.ymax;
}

SRECT RenderPass::targetPixels(const SRECT& bounds) const
{
    if (bounds.isEmpty())
        return bounds;
    return coveredPixels(SRECT{bounds.xmin - origin.x, bounds.xmax - origin.x, bounds.ymin - origin.y, bounds.ymax - origin.y},
                         list ? list->pixelScale() : 1);
}

bool RenderPass::aborting() const
{
    return list && list->player() && list->player()->aborting;
}

IGPURenderInterface* SObject::drawingGpu() const
{
    const DisplayList* list = displayList();
    // A draw into bitmap data renders into the bitmap's pixels through its own raster context.
    return list && !list->graphicsCapture && list->player() && list->player()->drawNesting() == 0
               ? list->player()->mainList().gpuRenderer
               : nullptr;
}

void SObject::buildAndDraw(const RenderTransform& rt, uint32_t drawFlags, int maskMode)
{
    DisplayList* list = displayList();
    const bool edgesOnly = drawFlags & 1;
    // Hit tests need edges, which the GPU renderer never builds.
    IGPURenderInterface* gpu = edgesOnly ? nullptr : drawingGpu();
    if (!gpu && (edges || colors)) {
        // A cache serves only the kind of build that made it: one for hit testing lacks paint data,
        // one recoloured by a mask tree winds on a colour the object does not own and lacks strokes.
        const uint32_t kind = edgesOnly ? uint32_t(EdgesOnlyCache) : maskMode ? uint32_t(MaskTreeCache) : 0u;
        if ((flags & (EdgesOnlyCache | MaskTreeCache)) == kind)
            return;
        freeOwnRenderCache();
    }
    if (!gpu)
        flags = (edgesOnly ? flags | EdgesOnlyCache : flags & ~uint32_t(EdgesOnlyCache)) & ~uint32_t(MaskTreeCache);
    if (swfVersion() >= 8) {
        const MATRIX& m = rt.matrix;
        if ((m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0))
            return;
    }
    const int32_t kind = character ? character->kind : SCharacter::RuntimePlaceholder;
    const bool bufferOnly = kind == SCharacter::Sprite || kind == SCharacter::RuntimePlaceholder || kind == SCharacter::RootPlaceholder;
    if (const ShapeBuilder* buffer = aux().graphics.get(); buffer && (bufferOnly || kind == SCharacter::Shape)) {
        if (gpu)
            gpu->drawGraphics(*buffer, rt);
        else
            buffer->drawSoftware(*this, rt, drawFlags, maskMode);
        return;
    }
    if (kind == SCharacter::BitmapShape) {
        // Pixel snapping moves the translation of this drawing only.
        RenderTransform snapped = rt;
        if (gpu)
            gpu->drawBitmap(*this, rt);
        else
            drawBitmapShape(*this, snapped, drawFlags);
        return;
    }
    if (kind == SCharacter::Video) {
        RenderTransform frame = rt;
        if (gpu)
            drawVideo(*this, rt, *gpu);
        else
            drawVideo(*this, frame, drawFlags);
        return;
    }
    if (kind == SCharacter::StaticText) {
        if (gpu)
            drawStaticText(*this, rt, *gpu);
        else
            drawStaticText(*this, rt, drawFlags);
        return;
    }
    if (kind == SCharacter::EditText) {
        if (gpu)
            drawEditText(*this, rt, *gpu);
        else
            drawEditText(*this, rt, drawFlags);
        return;
    }
    if (kind == SCharacter::TextLine) {
        if (gpu)
            drawTextLine(*this, rt, *gpu);
        else
            drawTextLine(*this, rt, drawFlags, !edgesOnly && !maskMode);
        return;
    }
    if (kind != SCharacter::Shape && kind != SCharacter::MorphShape)
        return;
    if (gpu) {
        const bool outsideMask = !gpu->isDefiningMask();
        if (character->kind == SCharacter::Shape && outsideMask && transparent(rt.colorTransform))
            return;
        gpu->drawShape(*this, rt);
        return;
    }
    ScriptPlayer* movie = character->movie;
    if (!movie || !character->data.present())
        return;
    const SCharacter::Range& data = character->data;
    ShapeParser parser(list, movie, movie->reader().data(), data.position, data.position + data.length, rt.matrix);
    parser.colorTransform = rt.colorTransform;
    parser.grid = rt.grid;
    parser.rasterizer = list ? list->rasterizer : nullptr;
    if (character->kind == SCharacter::Shape) {
        parser.alpha = character->tagCode == tagDefineShape3 || character->tagCode == tagDefineShape4;
        parser.lineStyleForm = character->tagCode == tagDefineShape4 ? ShapeParser::LineStyle2 : ShapeParser::LineStyle1;
        buildShapeEdges(parser, !(drawFlags & 1), maskMode != 0);
    } else {
        parser.alpha = true;
        parser.lineStyleForm = character->tagCode == tagDefineMorphShape2 ? ShapeParser::LineStyle2 : ShapeParser::LineStyle1;
        buildMorphEdges(parser);
    }
    if (parser.error() && list && list->player())
        list->player()->aborting = true;
}

void SObject::update(RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags)
{
    const bool updated = pass.meets(deviceBounds) || meetsThroughParentGrid(*this, pass, rt);
    if (updated && !(flags & childrenOnly)) {
        RegionSpan region(pass, *this);
        // A Bitmap landing one to one on whole pixels may go straight into the target; a pending clip acts
        // on each of its pixels, which a straight copy cannot do.
        const bool bitmap = !pass.gpu && pass.rasterizer && character && character->kind == SCharacter::BitmapShape;
        if (transparent(rt.colorTransform)) {
            makeAuxOwn().auxFlags |= SObjectAuxiliaryData::AuxDrawn;
        } else if (!bitmap || !pass.rasterizer->drawBitmapObject(*this, rt, clip != nullptr)) {
            const PassShapes shapes = shapesForPass(pass, rt, 0);
            if (pass.aborting())
                return;
            if (!pass.gpu && pass.rasterizer && character && character->kind == SCharacter::TextLine)
                drawTextLineDevice(*this, rt, *pass.rasterizer, clip);
            // Rectangles filled straight into the target would escape the blend layers around them; a copy
            // goes to the pass as it is.
            if (!pass.gpu && pass.rasterizer && shapes.edges &&
                (rt.stack.count || shapes.edges != edges || !fillRectsDirect(pass, clip)))
                addToPass(pass, shapes, clip, &rt.stack);
        }
        this->flags |= Drawn;
    }
    for (SObject* child = firstChildInReach(); child;) {
        if (child->clipDepth()) {
            child = child->updateClipBracket(pass, rt, clip, flags);
        } else {
            child->updateChild(pass, rt, clip, flags);
            child = child->nextSibling;
        }
        if (pass.aborting())
            return;
    }
}

void SObject::updateChild(RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags)
{
    makeAuxOwn().auxFlags &= ~SObjectAuxiliaryData::AuxDrawn;
    if (parent)
        renderRoot = parent->renderRoot;
    if (!(this->flags & Visible) || (this->flags & IsMask) || pass.aborting())
        return;
    const int32_t startDepth = pass.gpu ? pass.gpu->maskDepth() : 0;

    SObject* mask = flags & childrenOnly ? nullptr : maskPartner();
    RenderTransform maskRt;
    const RenderRoot* alphaMask = nullptr;
    bool maskInLayer = false;
    if (mask) {
        MATRIX maskMatrix;
        const DrawSpace draw{pass.drawRoot, pass.drawMatrix, pass.drawStage};
        if (mask->parent && mask->parent->deviceMatrix(maskMatrix, pass.drawRoot ? &draw : nullptr)) {
            maskRt.matrix = maskMatrix;
            maskRt.matrix.tx -= pass.origin.x;
            maskRt.matrix.ty -= pass.origin.y;
        } else {
            maskRt.matrix = rt.matrix;
        }
        if (pass.gpu) {
            // A container mask has no bounds of its own: its shapes are its children's.
            pass.gpu->beginMask(toPixels(mask->shownSubtreeBounds(), pass.list ? pass.list->pixelScale() : 1));
            mask->buildMaskTree(pass, maskRt, nullptr);
            pass.gpu->endMaskDefinition();
        } else {
            // A mask whose fills are pending in the clip chain already cannot be rendered into a layer's pass too.
            alphaMask = mask->usesCacheOf(clip) ? nullptr : renderAlphaMask(pass, maskRt);
            maskInLayer = !alphaMask && masksInsideLayer(*this, pass);
            if (!alphaMask && !maskInLayer)
                clip = addSoftwareMask(*mask, pass, maskRt, clip);
        }
    }

    RenderTransform own = rt.concatObject(*this);
    Scale9Grid cells;
    own.grid = scale9GridFor(rt.matrix, cells, rt.grid);
    const uint8_t blend = aux().blendMode;
    // On the GPU a container's children blend as one image: they are drawn into a layer first.
    bool gpuLayer = false;
    if (pass.gpu && blend > blendNormal && firstChild && !(flags & childrenOnly)) {
        const SRECT pixels = pass.targetPixels(shownSubtreeBounds());
        gpuLayer = !pixels.isEmpty() && pass.gpu->beginLayer(pixels);
    }
    if (!gpuLayer)
        pushBlendLayer(pass, rt, own);
    if (flags & childrenOnly) {
        update(pass, own, clip, flags);
    } else if (drawLayer3D(pass, own)) {
    } else if (!drawLayer(pass, own, clip, alphaMask, false, maskInLayer ? &maskRt : nullptr)) {
        // A mask that could not mask the layer's content clips what is drawn without it.
        if (alphaMask || maskInLayer)
            clip = addSoftwareMask(*mask, pass, maskRt, clip);
        drawWithoutLayer(*this, pass, own, clip, flags);
    }
    // A flattened one holds those inside it in its rendering.
    if (!pass.gpu && !(flags & childrenOnly) && isOuter3DLayer(pass.drawRoot) && !transform3D()->flattened)
        draw3DLayersInside(pass, own, clip);
    if (gpuLayer)
        pass.gpu->endLayer(blend);

    if (pass.gpu && !(flags & childrenOnly)) {
        while (pass.gpu->maskDepth() > startDepth)
            pass.gpu->popMask();
    }
}

void SObject::pushBlendLayer(RenderPass& pass, const RenderTransform& rt, RenderTransform& own) const
{
    const uint8_t blend = aux().blendMode;
    if ((blend <= blendNormal && !rt.stack.count) || own.stack.count >= TransformStack::maxEntries)
        return;
    const bool carryColor = !own.colorTransform.isIdentity() && firstChild && blend > blendNormal;
    const ShaderSource* shader = aux().blendShader.get();
    own.stack.push(blend, carryColor ? &own.colorTransform : nullptr, pass.newGroupId(), shader ? shader->interpreterSet() : nullptr);
    // Children drawn inside the layer must not apply the colour transform twice.
    if (carryColor && !pass.gpu)
        own.colorTransform = ColorTransform();
}

void SObject::buildMaskTree(RenderPass& pass, const RenderTransform& rt, RColor* clipColor)
{
    this->flags |= Drawn;
    const RenderTransform own = rt.concatObject(*this);
    // Shapes a pass holds (a mask or clip around this one uses them) count here through a copy: recoloured
    // they would stop clipping there.
    const PassShapes shapes = shapesForPass(pass, own, 1);
    if (!pass.gpu) {
        if (edges && shapes.edges == edges)
            this->flags |= MaskTreeCache;
        for (REdge* edge = shapes.edges; edge; edge = edge->next) {
            edge->rule = ruleNonZero;
            edge->fill1 = clipColor;
            if (edge->fill2)
                edge->fill2 = clipColor;
        }
        if (shapes.edges && pass.rasterizer)
            addToPass(pass, {shapes.edges, nullptr}, nullptr, nullptr);
    }
    for (SObject* child = firstChildInReach(); child; child = child->nextSibling)
        child->buildMaskTree(pass, own, clipColor);
}

SObject* SObject::updateClipBracket(RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags)
{
    RColor* bracketClip = clip;
    bool maskPushed = false;
    if (!(flags & childrenOnly)) {
        if (firstChild) {
            if (pass.gpu) {
                pass.gpu->beginMask(toPixels(shownSubtreeBounds(), pass.list ? pass.list->pixelScale() : 1));
                buildMaskTree(pass, rt, nullptr);
                pass.gpu->endMaskDefinition();
                maskPushed = true;
            } else {
                bracketClip = addSoftwareMask(*this, pass, rt, clip);
            }
        } else {
            if (deviceBounds.isEmpty() || (pass.gpu && character && character->kind == SCharacter::EditText))
                return nextSibling;
            if (!pass.meets(deviceBounds))
                return firstAfterBracket(this);
            const RenderTransform own = rt.concatObject(*this);
            if (pass.gpu) {
                pass.gpu->beginMask(toPixels(deviceBounds, pass.list ? pass.list->pixelScale() : 1));
                RenderTransform plain;
                plain.matrix = own.matrix;
                buildAndDraw(plain, 0, 0);
                pass.gpu->endMaskDefinition();
                maskPushed = true;
            } else {
                const PassShapes shapes = shapesForPass(pass, own, 0);
                if (!shapes.colors || shapes.colors->kind != RColor::kindClip)
                    return nextSibling;
                this->flags |= Drawn;
                if (pass.rasterizer)
                    addToPass(pass, shapes, clip, nullptr);
                bracketClip = shapes.colors;
            }
        }
    }

    SObject* s = nextSibling;
    while (s && s->depth <= clipDepth()) {
        if (s->clipDepth()) {
            s = s->updateClipBracket(pass, rt, bracketClip, flags);
        } else {
            s->updateChild(pass, rt, bracketClip, flags);
            s = s->nextSibling;
        }
        if (pass.aborting())
            break;
    }
    if (maskPushed)
        pass.gpu->popMask();
    return s;
}

} // namespace display
