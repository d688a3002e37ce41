#include "display/render/TextLineDraw.h"

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/FontCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/TextLineView.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/RenderTransform.h"
#include "display/render/StaticTextDraw.h"

#include <vector>

namespace display {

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
    std::vector<TextLineGlyph> glyphs;
    view->paint(glyphs);
    drawFaceGlyphs(glyphs, rt, gpu);
}

void drawTextLine(SObject& object, const RenderTransform& rt, uint32_t drawFlags)
{
    TextLineView* view = object.aux().textLine;
    if (!view)
        return;
    std::vector<TextLineGlyph> glyphs;
    view->paint(glyphs);
    if (glyphs.empty())
        return;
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
    for (const TextLineGlyph& glyph : glyphs) {
        if (!builder.fill0 || (!clip && glyph.color != color)) {
            builder.fill0 = clip ? clip : newObjectSolidFill(object, ++fillNumber, glyph.color, rt, buildPaint);
            color = glyph.color;
        }
        addFaceGlyph(builder, glyph, rt.matrix);
    }
    if (clip) {
        clip->next = object.colors;
        object.colors = clip;
    }
}

} // namespace display
