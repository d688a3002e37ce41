#include "fonts/scaler/CffScaler.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontFace.h"
#include "fonts/scaler/CharstringInterpreter.h"
#include "fonts/scaler/CharstringStream.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"
#include "fonts/scaler/HintMask.h"
#include "fonts/scaler/ScalerMath.h"

#include <cstring>

namespace fonts {

namespace {

constexpr int32_t kMinEmRatio = 655; // 0.01
constexpr int32_t kQuarter = 0x4000;
constexpr int32_t kDarkeningSlope = 27066; // 0.413
constexpr int32_t kMinPixelsPerEm = 4 << 16;

int32_t fixedInt(int32_t v)
{
    return v << 16;
}

} // namespace

int32_t computeDarkening(int32_t emRatio, int32_t pixelsPerEm, int32_t stemWidth, int32_t emboldening, bool enabled)
{
    if ((emboldening == 0 && !enabled) || emRatio < kMinEmRatio)
        return 0;
    int32_t amount = 0;
    if (enabled) {
        const int32_t perThousand = FixedMul(wrapAdd(stemWidth, emboldening), emRatio);
        const int32_t stemPixels = FixedMul(perThousand, pixelsPerEm);
        int32_t darkening = 0;
        if (stemPixels < fixedInt(500))
            darkening = FixedDiv(fixedInt(400), pixelsPerEm);
        else if (stemPixels < fixedInt(1000))
            darkening = wrapSub(FixedDiv(fixedInt(525), pixelsPerEm), FixedMul(perThousand, kQuarter));
        else if (stemPixels < fixedInt(1667))
            darkening = FixedDiv(fixedInt(275), pixelsPerEm);
        else if (stemPixels < fixedInt(2333))
            darkening = wrapSub(FixedDiv(fixedInt(963), pixelsPerEm), FixedMul(perThousand, kDarkeningSlope));
        amount = FixedDiv(darkening, wrapAdd(emRatio, emRatio));
    }
    return wrapAdd(amount, emboldening / 2);
}

CffScaler* CffScaler::open(EngineAllocator* allocator, EngineError* error, FontFace* face, FontTable* table,
                           uint64_t start)
{
    auto* scaler = allocateRecord<CffScaler>(allocator);
    if (!scaler) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::cff, 60);
        return nullptr;
    }
    scaler->allocator = allocator;
    scaler->error = error;
    scaler->face = face;
    scaler->cachedFD = -1;
    scaler->hstems.init(allocator, error, sizeof(StemHint));
    scaler->vstems.init(allocator, error, sizeof(StemHint));
    scaler->callStack.init(allocator, error, sizeof(CharstringStream));
    if (face) {
        scaler->boldX = face->syntheticBoldWidth() << 16;
        scaler->boldY = face->syntheticBoldHeight() << 16;
    }
    scaler->font = CffFont::open(allocator, error, table, start);
    if (!scaler->font) {
        close(scaler);
        return nullptr;
    }
    return scaler;
}

void CffScaler::close(CffScaler* scaler)
{
    if (!scaler)
        return;
    scaler->hstems.release();
    scaler->vstems.release();
    scaler->callStack.release();
    CffFont::close(scaler->font);
    scaler->allocator->free(scaler->allocator, scaler);
}

void CffScaler::computeSizeParameters()
{
    const CffFontMatrix& m = font->matrix;
    const CffPrivate& p = font->privateValues;
    const int32_t rx = fractMul(fixedInt(1000), m.a);
    const int32_t ry = fractMul(fixedInt(1000), m.d);
    const int32_t ppem = pixelsPerEm > kMinPixelsPerEm ? pixelsPerEm : kMinPixelsPerEm;
    stdVW = p.stdVW > 0 ? p.stdVW : FixedDiv(fixedInt(75), rx);
    if (boldX == 0) {
        darkenX = computeDarkening(rx, ppem, stdVW, 0, darkeningEnabled);
    } else {
        EngineError ignored = 0;
        int32_t unitsPerEm = face ? FontFace::unitsPerEm(&ignored, face) : 1000;
        if (unitsPerEm == 0)
            unitsPerEm = 1000;
        const int32_t onePixel = FixedDiv(fixedInt(unitsPerEm), ppem);
        const int32_t bold = boldX > onePixel ? boldX : onePixel;
        darkenX = rx >= kMinEmRatio ? bold / 2 : 0;
    }
    const bool highContrast = p.stdHW > 0 && int64_t{p.stdHW} * 2 < p.stdVW;
    stdHW = FixedDiv(fixedInt(highContrast ? 75 : 110), ry);
    darkenY = computeDarkening(ry, ppem, stdHW, boldY, darkeningEnabled);
    darkeningActive = darkenX != 0 || darkenY != 0;
    reverseWinding = false;
    blues.build(&p, face, glyphMatrix.d, darkenY, darkeningEnabled);

    const int32_t sx = fractMul(pixelsPerEm, m.a), sy = fractMul(pixelsPerEm, m.d);
    const int32_t horizontal = FixedMul(wrapAdd(stdVW, darkenX), sx) / 2;
    const int32_t vertical = FixedMul(wrapAdd(stdHW, darkenY), sy);
    const int32_t stem = horizontal < vertical ? horizontal : vertical;
    const int64_t threshold = (int64_t{stem} * 255 + 0x8000) >> 16;
    monochromeThreshold = int32_t(threshold > 128 ? 128 : threshold < 0 ? 0 : threshold);
}

bool CffScaler::prepareGlyph(GlyphScaler* owner, uint32_t glyph, const GlyphTransform& transform, int32_t oversampling)
{
    if (glyph >= font->charStrings.count) {
        setEngineError(error, ErrorKind::invalidArgument, EngineModule::cff, 61);
        return false;
    }
    hinting = (owner->flags & CoverageRasterizer::kHinting) != 0;
    darkeningEnabled = (owner->flags & CoverageRasterizer::kStemDarkening) != 0;
    const bool fdChanged = font->selectFD(glyph);
    if (hasEngineError(error))
        return false;
    const bool transformChanged = owner->decomposeTransform(transform, oversampling);
    const bool matrixChanged = std::memcmp(&font->matrix, &cachedFontMatrix, sizeof cachedFontMatrix) != 0;
    if (transformChanged || matrixChanged || !sizeValid) {
        cachedFontMatrix = font->matrix;
        hintingMatrix = owner->hintingMatrix;
        outer = owner->outer;
        pixelsPerEm = owner->pixelsPerEm;
        glyphMatrix = composeFontMatrix(font->matrix, hintingMatrix);
    }
    if (transformChanged || matrixChanged || fdChanged || !sizeValid || cachedDarkening != darkeningEnabled) {
        computeSizeParameters();
        cachedDarkening = darkeningEnabled;
        cachedFD = font->currentFD;
        sizeValid = true;
    }
    // Each glyph starts in its own drawing direction; a clockwise one reruns reversed.
    reverseWinding = false;
    return true;
}

void CffScaler::getOutline(GlyphScaler* owner, uint32_t glyph, const GlyphTransform& transform, GlyphOutline* out)
{
    CffScaler* self = owner->cff;
    if (!self->prepareGlyph(owner, glyph, transform, 1))
        return;
    const int32_t kind = owner->outlineType == OutlineBuilder::kNatural ? OutlineBuilder::kCubic : owner->outlineType;
    OutlineBuilder& builder = owner->builder;
    builder.begin(out, kind);
    OutlinePoint advance = CharstringInterpreter::runGlyph(self, &builder.sink, glyph, transform.tx, transform.ty);
    if (!hasEngineError(self->error) && self->darkeningActive && builder.sink.winding.sum < 0) {
        self->reverseWinding = true;
        builder.begin(out, kind);
        advance = CharstringInterpreter::runGlyph(self, &builder.sink, glyph, transform.tx, transform.ty);
    }
    if (hasEngineError(self->error))
        return;
    builder.finish(owner->output, out);
    if (hasEngineError(self->error))
        return;
    const FixedBox& box = builder.sink.box;
    if (box.isValid()) {
        out->xMin = box.xMin;
        out->yMin = box.yMin;
        out->xMax = box.xMax;
        out->yMax = box.yMax;
    } else {
        out->xMin = out->yMin = out->xMax = out->yMax = 0;
    }
    out->advanceX = advance.x + transform.tx;
    out->advanceY = advance.y + transform.ty;
}

void CffScaler::getBitmap(GlyphScaler* owner, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap* out)
{
    CffScaler* self = owner->cff;
    const int32_t oversampling = owner->renderMode == CoverageRasterizer::kSubpixel ? 3 : 1;
    if (!self->prepareGlyph(owner, glyph, transform, oversampling))
        return;
    const int32_t fractionX = (transform.tx & 0xffff) * oversampling;
    const int32_t fractionY = transform.ty & 0xffff;
    CoverageRasterizer& rasterizer = owner->rasterizer;
    rasterizer.reset();
    OutlinePoint advance = CharstringInterpreter::runGlyph(self, &rasterizer.sink, glyph, fractionX, fractionY);
    if (!hasEngineError(self->error) && self->darkeningActive && rasterizer.sink.winding.sum < 0) {
        self->reverseWinding = true;
        rasterizer.reset();
        advance = CharstringInterpreter::runGlyph(self, &rasterizer.sink, glyph, fractionX, fractionY);
    }
    if (hasEngineError(self->error))
        return;
    rasterizer.finish();
    owner->finishBitmap(out, transform, advance, self->monochromeThreshold);
}

} // namespace fonts
