#include "display/render/TextLineDraw.h"

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/FontCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/TextLineView.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/GlyphCoverageEngine.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"
#include "display/render/StaticTextDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace display {

namespace {

// Runs up to this size in screen pixels are anti-aliased, larger ones drawn from their outlines.
constexpr float maxCoveragePixels = 100;

// Through the software's engine, or the GPU renderer's when one is given.
std::unique_ptr<GlyphCoverageRun> beginTextLineCoverage(const SObject& object, IGPURenderInterface* gpu)
{
    DisplayList* list = object.displayList();
    GlyphCoverageEngine* engine = list && list->rasterizer ? list->rasterizer->glyphCoverageEngine() : nullptr;
    if ((!engine && !gpu) || !list || list->graphicsCapture || insideClipOrMask(object))
        return nullptr;
    return gpu ? gpu->beginGlyphCoverage(list->pixelScale(), CoverageFitting::None)
               : engine->beginRun(list->pixelScale(), CoverageFitting::None);
}

// The glyph's run size in screen pixels: its pixels per em through the largest coefficient of the
// render transform, in pixels. Single precision, as the engine works, so that a limit reached exactly
// is not missed by a rounding.
float screenPixelsPerEm(const TextLineGlyph& glyph, const MATRIX& transform, int32_t pixelScale)
{
    const float largest = float(std::max({std::fabs(transform.getA()), std::fabs(transform.getB()), std::fabs(transform.getC()),
                                          std::fabs(transform.getD())}));
    const float size = float(std::max({std::fabs(glyph.outline.getA()), std::fabs(glyph.outline.getB()),
                                       std::fabs(glyph.outline.getC()), std::fabs(glyph.outline.getD())}));
    return largest * 20 / float(pixelScale) * size;
}

// A line asking for anti-aliasing keeps it only for text shown at least at its own size and
// unskewed; shrunk or turned text is drawn from its outlines.
bool keepsRequestedAntiAliasing(const MATRIX& transform, int32_t pixelScale)
{
    if (transform.getB() != 0 || transform.getC() != 0)
        return false;
    const float unit = float(pixelScale) / 20;
    return std::fabs(transform.getA()) >= unit && std::fabs(transform.getD()) >= unit;
}

// The anti-aliasing engine's view of a face glyph: font units of a 1024-unit em (y down) to device
// units, turned and slanted as the run is.
bool coverageGlyphOf(const TextLineGlyph& glyph, const MATRIX& transform, uint32_t color, CoverageGlyph& out)
{
    if (!glyph.face)
        return false;
    constexpr double twipsPerUnit = 20.0 / 1024;
    MATRIX placed = MATRIX::identity(true);
    // The outline's font y runs up, the engine's down.
    placed.setFloats(float(glyph.outline.getA() * twipsPerUnit), float(-glyph.outline.getB() * twipsPerUnit),
                     float(-glyph.outline.getC() * twipsPerUnit), float(glyph.outline.getD() * twipsPerUnit));
    placed.tx = glyph.x;
    placed.ty = glyph.y;
    MATRIX outer = transform;
    out.face = glyph.face;
    out.glyph = glyph.glyph;
    out.matrix = MATRIX::concat(placed, outer);
    out.unitsPerEm = 1024;
    out.color = color;
    return true;
}

// The glyphs into the object's edges: the engine's anti-aliased ones as one coverage fill, the
// rest filled from their outlines in their colours (a clip layer's into its clip).
void buildTextLineEdges(SObject& object, const TextLineView& view, const std::vector<TextLineGlyph>& glyphs,
                        const RenderTransform& rt, uint32_t drawFlags)
{
    DisplayList* list = object.displayList();
    const bool buildPaint = !(drawFlags & 1);

    // A clip layer's line fills its clip with its glyphs.
    RColor* clip = nullptr;
    if (object.clipDepth()) {
        RColor* none = nullptr;
        clip = RColor::newClip(none);
    }
    EdgeBuilder builder(list ? list->player() : nullptr, list, &object.edges);
    builder.fillRule = ruleNonZero;
    int32_t fillNumber = 0;
    uint32_t color = 0;
    std::unique_ptr<GlyphCoverageRun> coverage = clip ? nullptr : beginTextLineCoverage(object, nullptr);
    if (coverage && view.antiAliasingRequested() && !keepsRequestedAntiAliasing(rt.matrix, list->pixelScale()))
        coverage.reset();
    for (const TextLineGlyph& glyph : glyphs) {
        CoverageGlyph placed;
        if (coverage && screenPixelsPerEm(glyph, rt.matrix, list->pixelScale()) <= maxCoveragePixels &&
            coverageGlyphOf(glyph, rt.matrix, throughColorTransform(rt.colorTransform, glyph.color), placed) &&
            coverage->addGlyph(placed))
            continue;
        if (!builder.fill0 || (!clip && glyph.color != color)) {
            builder.fill0 = clip ? clip : newObjectSolidFill(object, ++fillNumber, glyph.color, rt, buildPaint);
            color = glyph.color;
        }
        addFaceGlyph(builder, glyph, rt.matrix);
    }
    if (coverage)
        addCoverageFill(object, *coverage, ++fillNumber, buildPaint);
    if (clip) {
        clip->next = object.colors;
        object.colors = clip;
    }
}

} // namespace

bool faceGlyphOutline(const TextLineGlyph& glyph, const MATRIX& matrix, std::vector<CurveSegment>& segments)
{
    GlyphOutlineWalk walk(glyph.face);
    if (!walk.loadGlyphOutline(glyph.glyph, glyph.outline))
        return false;
    MATRIX at = MATRIX::translation(glyph.x, glyph.y, false);
    MATRIX outer = matrix;
    const MATRIX placed = MATRIX::concat(at, outer);
    CurveSegment segment;
    for (int step = walk.nextOutlineSegment(&placed, segment); step != GlyphOutlineWalk::End;
         step = walk.nextOutlineSegment(&placed, segment)) {
        if (step == GlyphOutlineWalk::Segment)
            segments.push_back(segment);
    }
    return true;
}

bool addFaceGlyph(EdgeBuilder& builder, const TextLineGlyph& glyph, const MATRIX& matrix)
{
    std::vector<CurveSegment> segments;
    if (!faceGlyphOutline(glyph, matrix, segments))
        return false;
    for (const CurveSegment& segment : segments)
        builder.addCurve(segment);
    return true;
}

void drawFaceGlyphs(const std::vector<TextLineGlyph>& glyphs, const RenderTransform& rt, IGPURenderInterface& gpu)
{
    // One fill per run of a colour: glyphs that overlap then cover each other once, as in software.
    std::vector<CurveSegment> segments;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        faceGlyphOutline(glyphs[i], rt.matrix, segments);
        if (i + 1 == glyphs.size() || glyphs[i + 1].color != glyphs[i].color) {
            gpu.fillOutlines(segments.data(), int32_t(segments.size()), rt, glyphs[i].color);
            segments.clear();
        }
    }
}

void drawTextLine(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu)
{
    TextLineView* view = object.aux().textLine;
    if (!view)
        return;
    // A clip layer's glyphs, and those of a mask, are outlines: a surface would mask its whole area.
    const bool deviceText = !object.clipDepth() && !gpu.isDefiningMask() && view->drawsDeviceText();
    if (deviceText)
        view->drawDeviceText(object, rt, gpu);
    view->paint([&](std::vector<TextLineGlyph>& glyphs) {
        if (deviceText)
            std::erase_if(glyphs, [](const TextLineGlyph& glyph) { return glyph.device; });
        if (glyphs.empty())
            return;
        std::unique_ptr<GlyphCoverageRun> coverage = beginTextLineCoverage(object, &gpu);
        DisplayList* list = object.displayList();
        if (coverage && view->antiAliasingRequested() && !keepsRequestedAntiAliasing(rt.matrix, list->pixelScale()))
            coverage.reset();
        if (coverage) {
            // The glyphs the engine takes leave; the rest are filled from their outlines, and the
            // engine's, as in software, lie over them.
            std::erase_if(glyphs, [&](const TextLineGlyph& glyph) {
                CoverageGlyph placed;
                return screenPixelsPerEm(glyph, rt.matrix, list->pixelScale()) <= maxCoveragePixels &&
                       coverageGlyphOf(glyph, rt.matrix, throughColorTransform(rt.colorTransform, glyph.color), placed) &&
                       coverage->addGlyph(placed);
            });
        }
        drawFaceGlyphs(glyphs, rt, gpu);
        if (coverage)
            gpu.flushPendingBatch();
    });
}

void drawTextLine(SObject& object, const RenderTransform& rt, uint32_t drawFlags, bool deviceText)
{
    TextLineView* view = object.aux().textLine;
    if (!view)
        return;
    view->paint([&](std::vector<TextLineGlyph>& glyphs) {
        // A clip layer's glyphs are its clip's outline: the device cannot draw them.
        if (deviceText && !object.clipDepth() && view->drawsDeviceText())
            std::erase_if(glyphs, [](const TextLineGlyph& glyph) { return glyph.device; });
        if (!glyphs.empty())
            buildTextLineEdges(object, *view, glyphs, rt, drawFlags);
    });
}

void drawTextLineDevice(SObject& object, const RenderTransform& rt, Rasterizer& rasterizer, RColor* clip)
{
    TextLineView* view = object.aux().textLine;
    if (view && !object.clipDepth() && view->drawsDeviceText())
        view->drawDeviceText(object, rt, rasterizer, clip);
}

} // namespace display
