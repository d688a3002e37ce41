#include "display/render/EditTextDraw.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/EditTextView.h"
#include "display/PlayerServices.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/GlyphCoverageEngine.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"
#include "display/render/StaticTextDraw.h"
#include "display/render/TextLineDraw.h"

#include <memory>

namespace display {

namespace {

// A border is one pixel wide at the field's own scale.
constexpr int32_t kBorderWidth = 20;

void addRectangle(EdgeBuilder& builder, const MATRIX& m, const SRECT& r)
{
    const SPOINT corners[4] = {m.transformPoint({r.xmin, r.ymin}), m.transformPoint({r.xmax, r.ymin}),
                               m.transformPoint({r.xmax, r.ymax}), m.transformPoint({r.xmin, r.ymax})};
    builder.addPolygon(corners, 4);
}


// Embedded glyphs of a field asking for advanced anti-aliasing, from content version 8 on, go to the
// rasterizer's engine or, when one is given, the GPU renderer's; clip layers and masks keep outlines.
bool coverageDrawsOn(const SObject& object)
{
    const DisplayList* list = object.displayList();
    return list && object.swfVersion() >= 8 && list->pixelScale() < maxCoveragePixelScale && !list->graphicsCapture &&
           !insideClipOrMask(object);
}

std::unique_ptr<GlyphCoverageRun> beginEditTextCoverage(const SObject& object, const EditTextPicture& picture,
                                                        IGPURenderInterface* gpu)
{
    GlyphCoverageEngine* engine = editTextCoverageEngine(object);
    if ((!engine && !gpu) || !picture.advancedAntiAlias || picture.glyphs.empty() || !coverageDrawsOn(object))
        return nullptr;
    const CoverageFitting fitting = coverageFittingOf(picture.gridFitType);
    const int32_t pixelScale = object.displayList()->pixelScale();
    return gpu ? gpu->beginGlyphCoverage(pixelScale, fitting) : engine->beginRun(pixelScale, fitting);
}

// The engine's view of an embedded glyph of the field.
bool addCoverageGlyph(GlyphCoverageRun& coverage, const GlyphFont& font, const EditTextGlyph& glyph, const MATRIX& scale,
                      const MATRIX& m, const RenderTransform& rt)
{
    if (!font.character || glyph.glyph < 0 || glyph.glyph >= font.glyphCount)
        return false;
    CoverageGlyph placed;
    placed.font = font.character;
    placed.glyph = uint16_t(glyph.glyph);
    placed.matrix = glyphMatrixAt(scale, {glyph.x, glyph.y}, m);
    placed.unitsPerEm = font.unitsPerEm;
    placed.color = throughColorTransform(rt.colorTransform, glyph.color);
    return coverage.addGlyph(placed);
}

} // namespace

GlyphCoverageEngine* editTextCoverageEngine(const SObject& object)
{
    const DisplayList* list = object.displayList();
    return list && list->rasterizer && coverageDrawsOn(object) ? list->rasterizer->glyphCoverageEngine() : nullptr;
}

void drawEditText(SObject& object, const RenderTransform& rt, uint32_t drawFlags)
{
    EditTextView* view = object.aux().editText;
    if (!view)
        return;
    EditTextPicture picture;
    view->paint(picture);
    if (picture.bounds.isEmpty())
        return;
    DisplayList* list = object.displayList();
    DisplayTree* tree = list ? list->player() : nullptr;
    const bool buildPaint = !(drawFlags & 1);
    const bool swf8Rules = tree ? tree->isSwf8OrLater() : object.swfVersion() >= 8;

    // A clip layer's field fills its clip with its box and its glyphs.
    RColor* clip = nullptr;
    if (object.clipDepth()) {
        RColor* none = nullptr;
        clip = RColor::newClip(none);
    }
    int32_t fillNumber = 0;
    const auto fillOf = [&](uint32_t argb) {
        if (clip)
            return clip;
        return newObjectSolidFill(object, ++fillNumber, argb, rt, buildPaint);
    };
    EdgeBuilder builder(tree, list, &object.edges);
    builder.fillRule = ruleEvenOdd;
    const MATRIX& m = rt.matrix;

    if (picture.backgroundColor >> 24) {
        builder.fill0 = fillOf(picture.backgroundColor);
        addRectangle(builder, m, picture.bounds);
    }
    if ((picture.highlightColor >> 24) && !picture.highlights.empty()) {
        builder.fill0 = fillOf(picture.highlightColor);
        for (const SRECT& highlight : picture.highlights) {
            const SRECT shown = rectIntersect(highlight, picture.bounds);
            if (!shown.isEmpty())
                addRectangle(builder, m, shown);
        }
    }

    GlyphFont font;
    MATRIX scale;
    int32_t height = -1;
    uint32_t color = 0;
    RColor* fill = nullptr;
    std::unique_ptr<GlyphCoverageRun> coverage = clip ? nullptr : beginEditTextCoverage(object, picture, nullptr);
    for (const EditTextGlyph& glyph : picture.glyphs) {
        if (glyph.font != font.character || glyph.height != height) {
            font = glyphFontOf(glyph.font);
            height = glyph.height;
            scale = glyphScale(height, font.unitsPerEm, swf8Rules);
        }
        if (coverage && addCoverageGlyph(*coverage, font, glyph, scale, m, rt))
            continue;
        if (!fill || glyph.color != color) {
            fill = fillOf(glyph.color);
            color = glyph.color;
        }
        if (!drawGlyphOutline(object, font, glyph.glyph, scale, {glyph.x, glyph.y}, m, rt, fill)) {
            if (tree)
                tree->services().reportBadContent();
            break;
        }
    }
    if (coverage)
        addCoverageFill(object, *coverage, ++fillNumber, buildPaint);

    // Device faces' outlines overlap themselves: they fill by winding, in a builder of their own.
    if (!picture.faceGlyphs.empty()) {
        EdgeBuilder faces(tree, list, &object.edges);
        faces.fillRule = ruleNonZero;
        for (const TextLineGlyph& glyph : picture.faceGlyphs) {
            if (!faces.fill0 || (!clip && glyph.color != color)) {
                faces.fill0 = fillOf(glyph.color);
                color = glyph.color;
            }
            addFaceGlyph(faces, glyph, m);
        }
    }

    if (picture.borderColor >> 24) {
        builder.fill0 = fillOf(picture.borderColor);
        const SRECT& outer = picture.bounds;
        addRectangle(builder, m, outer);
        addRectangle(builder, m, {outer.xmin + kBorderWidth, outer.xmax - kBorderWidth, outer.ymin + kBorderWidth,
                                  outer.ymax - kBorderWidth});
    }
    if (clip) {
        clip->next = object.colors;
        object.colors = clip;
    }
}

void drawEditText(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu)
{
    EditTextView* view = object.aux().editText;
    if (!view)
        return;
    EditTextPicture picture;
    view->paint(picture);
    if (picture.bounds.isEmpty())
        return;
    DisplayList* list = object.displayList();
    DisplayTree* tree = list ? list->player() : nullptr;
    const bool swf8Rules = tree ? tree->isSwf8OrLater() : object.swfVersion() >= 8;
    const MATRIX& m = rt.matrix;

    if (picture.backgroundColor >> 24)
        gpu.fillShapeRect(picture.bounds, m, rt, picture.backgroundColor);
    if ((picture.highlightColor >> 24) && !picture.highlights.empty()) {
        for (const SRECT& highlight : picture.highlights)
            gpu.fillShapeRect(rectIntersect(highlight, picture.bounds), m, rt, picture.highlightColor);
    }

    GlyphFont font;
    MATRIX scale;
    int32_t height = -1;
    std::unique_ptr<GlyphCoverageRun> coverage = beginEditTextCoverage(object, picture, &gpu);
    for (const EditTextGlyph& glyph : picture.glyphs) {
        if (glyph.font != font.character || glyph.height != height) {
            font = glyphFontOf(glyph.font);
            height = glyph.height;
            scale = glyphScale(height, font.unitsPerEm, swf8Rules);
        }
        if (coverage && addCoverageGlyph(*coverage, font, glyph, scale, m, rt))
            continue;
        if (!drawGpuGlyph(gpu, font, glyph.glyph, glyphMatrixAt(scale, {glyph.x, glyph.y}, m), rt, glyph.color)) {
            if (tree)
                tree->services().reportBadContent();
            break;
        }
    }

    // The engine's glyphs lie over the outlines, under the device faces and the border.
    if (coverage)
        gpu.flushPendingBatch();
    if (picture.faceGlyphs.empty() || !view->drawDeviceText(gpu, rt))
        drawFaceGlyphs(picture.faceGlyphs, rt, gpu);

    // The border's four sides, as the software fills the ring between its two rectangles.
    if (picture.borderColor >> 24) {
        const SRECT& outer = picture.bounds;
        const SRECT inner {outer.xmin + kBorderWidth, outer.xmax - kBorderWidth, outer.ymin + kBorderWidth, outer.ymax - kBorderWidth};
        if (inner.xmin >= inner.xmax || inner.ymin >= inner.ymax) {
            gpu.fillShapeRect(outer, m, rt, picture.borderColor);
            return;
        }
        gpu.fillShapeRect({outer.xmin, outer.xmax, outer.ymin, inner.ymin}, m, rt, picture.borderColor);
        gpu.fillShapeRect({outer.xmin, outer.xmax, inner.ymax, outer.ymax}, m, rt, picture.borderColor);
        gpu.fillShapeRect({outer.xmin, inner.xmin, inner.ymin, inner.ymax}, m, rt, picture.borderColor);
        gpu.fillShapeRect({inner.xmax, outer.xmax, inner.ymin, inner.ymax}, m, rt, picture.borderColor);
    }
}

} // namespace display
