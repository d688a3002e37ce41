#include "fonts/scaler/GlyphScaler.h"

#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/truetype/TrueTypeScaler.h"

// The glyph scaler's TrueType half: the transform split and the sinks are the scaler's, the glyph
// comes from the TrueType driver.
namespace fonts {

namespace {

TrueTypeGlyphRequest requestFor(const GlyphScaler* scaler, int32_t translateX, int32_t translateY)
{
    const FixedMatrix& h = scaler->hintingMatrix;
    const FixedMatrix& o = scaler->outer;
    return TrueTypeGlyphRequest{h.a, h.b, h.c, h.d, {o.a, o.b, o.c, o.d}, translateX, translateY};
}

void syncSettings(GlyphScaler* scaler)
{
    scaler->trueType->setRenderMode(scaler->renderMode);
    scaler->trueType->setFlags(scaler->flags);
}

} // namespace

bool TrueTypeScalerPath::open(GlyphScaler* scaler)
{
    scaler->trueType = TrueTypeScaler::open(scaler->allocator, &scaler->error, scaler->face);
    if (scaler->trueType == nullptr)
        return false;
    syncSettings(scaler);
    return true;
}

void TrueTypeScalerPath::release(GlyphScaler* scaler)
{
    if (scaler->trueType)
        scaler->trueType->release();
    scaler->trueType = nullptr;
}

uint32_t TrueTypeScalerPath::glyphCount(const GlyphScaler* scaler)
{
    return scaler->trueType ? scaler->trueType->glyphCount() : 0;
}

void TrueTypeScalerPath::invalidateTransform(GlyphScaler* scaler)
{
    if (scaler->trueType)
        scaler->trueType->cacheDirty = true;
}

void TrueTypeScalerPath::getOutline(GlyphScaler* scaler, uint32_t glyph, const GlyphTransform& transform,
                                    GlyphOutline* outline)
{
    syncSettings(scaler);
    scaler->decomposeTransform(transform, 1);
    const int32_t kind = scaler->outlineType == OutlineBuilder::kNatural ? OutlineBuilder::kQuadratic
                                                                           : scaler->outlineType;
    OutlineBuilder& builder = scaler->builder;
    builder.begin(outline, kind);
    int32_t advanceX = 0, advanceY = 0;
    const EngineError error = scaler->trueType->runGlyph(glyph, requestFor(scaler, transform.tx, transform.ty),
                                                         &builder.sink, &advanceX, &advanceY);
    if (error) {
        setEngineError(&scaler->error, error);
        return;
    }
    builder.finish(scaler->output, outline);
    if (hasEngineError(&scaler->error))
        return;
    const FixedBox& box = builder.sink.box;
    if (box.isValid()) {
        outline->xMin = box.xMin;
        outline->yMin = box.yMin;
        outline->xMax = box.xMax;
        outline->yMax = box.yMax;
    } else {
        outline->xMin = outline->yMin = outline->xMax = outline->yMax = 0;
    }
    outline->advanceX = advanceX;
    outline->advanceY = advanceY;
}

void TrueTypeScalerPath::getBitmap(GlyphScaler* scaler, uint32_t glyph, const GlyphTransform& transform,
                                   GlyphBitmap* bitmap)
{
    syncSettings(scaler);
    const int32_t oversampling = scaler->renderMode == CoverageRasterizer::kSubpixel ? 3 : 1;
    scaler->decomposeTransform(transform, oversampling);
    const int32_t fractionX = (transform.tx & 0xffff) * oversampling;
    const int32_t fractionY = transform.ty & 0xffff;
    CoverageRasterizer& rasterizer = scaler->rasterizer;
    rasterizer.reset();
    int32_t advanceX = 0, advanceY = 0;
    const EngineError error = scaler->trueType->runGlyph(glyph, requestFor(scaler, fractionX, fractionY),
                                                         &rasterizer.sink, &advanceX, &advanceY);
    if (error) {
        setEngineError(&scaler->error, error);
        return;
    }
    rasterizer.finish();
    scaler->finishBitmap(bitmap, transform, OutlinePoint{advanceX - fractionX, advanceY - fractionY},
                         scaler->trueType->monochromeThreshold);
}

} // namespace fonts
