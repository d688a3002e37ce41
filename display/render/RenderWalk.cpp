// The render walk over the display tree: per-object update, per-child step, clip brackets,
// masks and object drawing.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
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

// Builds mask's subtree with a new clip fill, which replaces the mask's own fills.
RColor* buildSoftwareMask(SObject& mask, RenderPass& pass, const RenderTransform& rt)
{
    RColor* fills = nullptr;
    RColor* maskClip = RColor::newClip(fills);
    mask.buildMaskTree(pass, rt, maskClip);
    RColor::deleteList(mask.colors);
    mask.colors = maskClip;
    return maskClip;
}

// The mask's shapes as the clip of what follows, inside clip.
RColor* addSoftwareMask(SObject& mask, RenderPass& pass, const RenderTransform& rt, RColor* clip)
{
    RColor* maskClip = buildSoftwareMask(mask, pass, rt);
    if (pass.rasterizer)
        pass.rasterizer->addColors(nullptr, maskClip, clip, nullptr);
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

// Whether the pass holds the edges of object, or of an object inside it, already.
bool edgesHeld(const SObject& object, const Rasterizer& rasterizer)
{
    for (const SObject* node = &object; node; node = node->nextInSubtree(&object)) {
        if (rasterizer.holdsEdges(node->edges))
            return true;
    }
    return false;
}

SObject* firstAfterBracket(SObject* clipLayer)
{
    SObject* s = clipLayer->nextSibling;
    while (s && s->depth <= clipLayer->clipDepth())
        s = s->nextSibling;
    return s;
}

} // namespace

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

void SObject::buildAndDraw(const RenderTransform& rt, uint32_t drawFlags, int maskMode)
{
    DisplayList* list = displayList();
    const bool edgesOnly = drawFlags & 1;
    // Hit tests need edges, which the GPU renderer never builds.
    IGPURenderInterface* gpu =
        !edgesOnly && list && !list->graphicsCapture && list->player() ? list->player()->mainList().gpuRenderer : nullptr;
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
        if (!transparent(rt.colorTransform)) {
            buildAndDraw(rt, 0, 0);
            if (pass.aborting())
                return;
            if (!pass.gpu && pass.rasterizer && character && character->kind == SCharacter::TextLine)
                drawTextLineDevice(*this, rt, *pass.rasterizer, clip);
            // Rectangles filled straight into the target would escape the blend layers around them.
            if (!pass.gpu && pass.rasterizer && edges && (rt.stack.count || !fillRectsDirect(pass, clip)))
                pass.rasterizer->addColors(edges, colors, clip, &rt.stack);
        } else {
            makeAuxOwn().auxFlags |= SObjectAuxiliaryData::AuxDrawn;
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
    // A mask whose shapes clip the pass already, as part of the mask of something enclosing, is passed over:
    // that clip bounds what this draws, and linked a second time its edges would loop the pass's edge list.
    if (mask && !pass.gpu && pass.rasterizer && edgesHeld(*mask, *pass.rasterizer))
        mask = nullptr;
    RenderTransform maskRt;
    const RenderRoot* alphaMask = nullptr;
    if (mask) {
        MATRIX maskMatrix;
        if (mask->parent && mask->parent->deviceMatrix(maskMatrix)) {
            maskRt.matrix = maskMatrix;
            maskRt.matrix.tx -= pass.origin.x;
            maskRt.matrix.ty -= pass.origin.y;
        } else {
            maskRt.matrix = rt.matrix;
        }
        if (pass.gpu) {
            pass.gpu->beginMask(toPixels(mask->deviceBounds, pass.list ? pass.list->pixelScale() : 1));
            mask->buildMaskTree(pass, maskRt, nullptr);
            pass.gpu->endMaskDefinition();
        } else {
            // A mask whose fills are pending in the clip chain already cannot be rendered into a layer's pass too.
            alphaMask = mask->usesCacheOf(clip) ? nullptr : renderAlphaMask(pass, maskRt);
            if (!alphaMask)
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
    } else if (!drawLayer(pass, own, clip, alphaMask, false)) {
        // A mask that could not mask the layer per pixel clips what is drawn without it.
        if (alphaMask)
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
    // Shapes the pass holds already (a mask or clip around this one uses them) stay as they are: rebuilt
    // they would be freed under the pass, recoloured they would stop clipping there, and linked a second
    // time they would loop the pass's edges.
    const bool held = !pass.gpu && pass.rasterizer && pass.rasterizer->holdsEdges(edges);
    if (!held)
        buildAndDraw(own, 0, 1);
    if (!pass.gpu && !held) {
        if (edges)
            this->flags |= MaskTreeCache;
        for (REdge* edge = edges; edge; edge = edge->next) {
            edge->rule = ruleNonZero;
            edge->fill1 = clipColor;
            if (edge->fill2)
                edge->fill2 = clipColor;
        }
        if (edges && pass.rasterizer)
            pass.rasterizer->addColors(edges, nullptr, nullptr, nullptr);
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
                pass.gpu->beginMask(toPixels(deviceBounds, pass.list ? pass.list->pixelScale() : 1));
                buildMaskTree(pass, rt, nullptr);
                pass.gpu->endMaskDefinition();
                maskPushed = true;
            } else {
                RColor* maskClip = buildSoftwareMask(*this, pass, rt);
                if (pass.rasterizer)
                    pass.rasterizer->addColors(nullptr, maskClip, clip, nullptr);
                bracketClip = maskClip;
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
                buildAndDraw(own, 0, 0);
                if (!colors || colors->kind != RColor::kindClip)
                    return nextSibling;
                this->flags |= Drawn;
                if (pass.rasterizer)
                    pass.rasterizer->addColors(edges, colors, clip, nullptr);
                bracketClip = colors;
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
