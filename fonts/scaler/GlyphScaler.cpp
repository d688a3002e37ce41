#include "fonts/scaler/GlyphScaler.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontFace.h"
#include "fonts/scaler/CffScaler.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/ScalerMath.h"

#include <initializer_list>
#include <cstdlib>

namespace fonts {

namespace {

constexpr EngineModule kScalerModule = EngineModule::scaler;
constexpr int64_t kMaxScale = int64_t{2000} << 16;
constexpr int64_t kMaxTranslation = int64_t{24000} << 16;
constexpr int32_t kOne = 0x10000;

bool transformInRange(const GlyphTransform& t)
{
    for (int32_t v : {t.a, t.b, t.c, t.d})
        if (std::llabs(v) > kMaxScale)
            return false;
    return std::llabs(t.tx) <= kMaxTranslation && std::llabs(t.ty) <= kMaxTranslation;
}

} // namespace

namespace {

GlyphScaler* allocateScaler(EngineAllocator* allocator, EngineError* error, FontFace* face, OutputAllocator* output,
                            int32_t renderMode, uint32_t flags)
{
    if (renderMode < 0 || renderMode > CoverageRasterizer::kSubpixel || flags > 15) {
        setEngineError(error, ErrorKind::invalidArgument, kScalerModule, 1);
        return nullptr;
    }
    auto* scaler = allocateRecord<GlyphScaler>(allocator);
    if (!scaler) {
        setEngineError(error, ErrorKind::outOfMemory, kScalerModule, 2);
        return nullptr;
    }
    scaler->allocator = allocator;
    scaler->output = output;
    scaler->face = face;
    scaler->renderMode = renderMode;
    scaler->flags = flags;
    scaler->oversampling = 1;
    scaler->format = -1;
    if (face) {
        scaler->boldX = face->syntheticBoldWidth() << 16;
        scaler->boldY = face->syntheticBoldHeight() << 16;
    }
    scaler->builder.init(allocator, &scaler->error);
    scaler->rasterizer.init(allocator, &scaler->error);
    return scaler;
}

GlyphScaler* finishCreation(GlyphScaler* scaler, EngineError* error)
{
    if (!hasEngineError(&scaler->error))
        return scaler;
    setEngineError(error, scaler->error);
    GlyphScaler::destroy(scaler);
    return nullptr;
}

} // namespace

GlyphScaler* GlyphScaler::create(EngineAllocator* allocator, EngineError* error, FontFace* face,
                                 OutputAllocator* output, int32_t renderMode, uint32_t flags)
{
    GlyphScaler* scaler = allocateScaler(allocator, error, face, output, renderMode, flags);
    if (!scaler)
        return nullptr;
    if (face->table(FontFace::kGlyf) && face->table(FontFace::kLoca)) {
        scaler->format = kTrueType;
        TrueTypeScalerPath::open(scaler);
    } else if (face->table(FontFace::kCff)) {
        scaler->format = kCff;
        scaler->cff = CffScaler::open(allocator, &scaler->error, face, face->table(FontFace::kCff), 0);
    } else {
        setEngineError(&scaler->error, ErrorKind::unsupportedFormat, kScalerModule, 3);
    }
    return finishCreation(scaler, error);
}

GlyphScaler* GlyphScaler::createForBareCff(EngineAllocator* allocator, EngineError* error, FontTable* cff,
                                           OutputAllocator* output, int32_t renderMode, uint32_t flags)
{
    GlyphScaler* scaler = allocateScaler(allocator, error, nullptr, output, renderMode, flags);
    if (!scaler)
        return nullptr;
    scaler->format = kCff;
    scaler->cff = CffScaler::open(allocator, &scaler->error, nullptr, cff, 0);
    return finishCreation(scaler, error);
}

void GlyphScaler::destroy(GlyphScaler* scaler)
{
    if (!scaler)
        return;
    if (scaler->format == kCff)
        CffScaler::close(scaler->cff);
    else if (scaler->format == kTrueType)
        TrueTypeScalerPath::release(scaler);
    scaler->rasterizer.release();
    scaler->builder.release();
    scaler->allocator->free(scaler->allocator, scaler);
}

void GlyphScaler::setRenderMode(EngineError* cell, int32_t mode)
{
    if (mode < 0 || mode > CoverageRasterizer::kSubpixel) {
        setEngineError(cell, ErrorKind::invalidArgument, kScalerModule, 4);
        return;
    }
    if (mode != renderMode && format == kTrueType)
        TrueTypeScalerPath::invalidateTransform(this);
    renderMode = mode;
}

void GlyphScaler::setFlags(EngineError* cell, uint32_t value)
{
    if (value > 15) {
        setEngineError(cell, ErrorKind::invalidArgument, kScalerModule, 5);
        return;
    }
    if (value != flags && format == kTrueType)
        TrueTypeScalerPath::invalidateTransform(this);
    flags = value;
}

void GlyphScaler::setOutlineType(EngineError* cell, int32_t type)
{
    if (type < 0 || type > OutlineBuilder::kLines) {
        setEngineError(cell, ErrorKind::invalidArgument, kScalerModule, 6);
        return;
    }
    outlineType = type;
}

uint32_t GlyphScaler::glyphCount() const
{
    if (format == kCff)
        return cff->font->glyphCount();
    if (format == kTrueType)
        return TrueTypeScalerPath::glyphCount(this);
    return 0;
}

void GlyphScaler::clearOutline(GlyphOutline* outline, const GlyphTransform& transform)
{
    outline->xMin = outline->yMin = outline->xMax = outline->yMax = 0;
    outline->moveCount = outline->lineCount = outline->quadraticCount = outline->cubicCount = 0;
    outline->wordCount = 0;
    outline->advanceX = transform.tx;
    outline->advanceY = transform.ty;
}

void GlyphScaler::clearBitmap(GlyphBitmap* bitmap, const GlyphTransform& transform)
{
    bitmap->width = bitmap->height = bitmap->left = bitmap->top = bitmap->rowBytes = 0;
    bitmap->advanceX = transform.tx;
    bitmap->advanceY = transform.ty;
}

void GlyphScaler::getOutline(EngineError* cell, uint32_t glyph, const GlyphTransform& transform, GlyphOutline* outline)
{
    error = 0;
    if (!transformInRange(transform))
        setEngineError(&error, ErrorKind::numericOverflow, kScalerModule, 7);
    else if (format == kCff)
        CffScaler::getOutline(this, glyph, transform, outline);
    else if (format == kTrueType)
        TrueTypeScalerPath::getOutline(this, glyph, transform, outline);
    else
        setEngineError(&error, ErrorKind::unsupportedFormat, kScalerModule, 8);
    if (hasEngineError(&error)) {
        clearOutline(outline, transform);
        setEngineError(cell, error);
    }
}

void GlyphScaler::getBitmap(EngineError* cell, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap* bitmap)
{
    error = 0;
    if (!transformInRange(transform))
        setEngineError(&error, ErrorKind::numericOverflow, kScalerModule, 9);
    else if (format == kCff)
        CffScaler::getBitmap(this, glyph, transform, bitmap);
    else if (format == kTrueType)
        TrueTypeScalerPath::getBitmap(this, glyph, transform, bitmap);
    else
        setEngineError(&error, ErrorKind::unsupportedFormat, kScalerModule, 10);
    if (hasEngineError(&error)) {
        clearBitmap(bitmap, transform);
        setEngineError(cell, error);
    }
}

bool GlyphScaler::decomposeTransform(const GlyphTransform& t, int32_t samples)
{
    if (transformCached && t.a == lastTransform.a && t.b == lastTransform.b && t.c == lastTransform.c &&
        t.d == lastTransform.d && samples == lastOversampling)
        return false;
    FixedMatrix hint{}, out{kOne, 0, 0, kOne, 0, 0};
    if (t.b != 0 && t.a != 0) {
        const int32_t g = wideSqrt(int64_t{t.a} * t.a + int64_t{t.b} * t.b);
        hint.a = g;
        hint.c = wideDivRound(int64_t{t.a} * t.c + int64_t{t.b} * t.d, g);
        hint.d = wideDivRound(int64_t{t.a} * t.d - int64_t{t.b} * t.c, g);
        const int32_t cosine = FixedDiv(t.a, g), sine = FixedDiv(t.b, g);
        out = {cosine, sine, -sine, cosine, 0, 0};
    } else if (t.b != 0) {
        hint = {t.b, 0, t.d, -t.c, 0, 0};
        out = {0, kOne, -kOne, 0, 0, 0};
    } else {
        hint = {t.a, 0, t.c, t.d, 0, 0};
    }
    if (hint.d < 0) {
        hint.d = wrapSub(0, hint.d);
        hint.b = wrapSub(0, hint.b);
        out.c = -out.c;
        out.d = -out.d;
    }
    if (hint.a < 0) {
        hint.a = wrapSub(0, hint.a);
        hint.c = wrapSub(0, hint.c);
        out.a = -out.a;
        out.b = -out.b;
    }
    if (samples > 1) {
        out.a *= samples;
        out.c *= samples;
    }
    hintingMatrix = hint;
    outer = out;
    pixelsPerEm = hint.d;
    oversampling = samples;
    lastTransform = t;
    lastOversampling = samples;
    transformCached = true;
    return true;
}

void GlyphScaler::finishBitmap(GlyphBitmap* bitmap, const GlyphTransform& transform, OutlinePoint advance,
                               int32_t monochromeThreshold)
{
    rasterizer.padForSubpixels(renderMode, flags);
    const uint64_t size = rasterizer.bitmapSize();
    if (hasEngineError(&error))
        return;
    if (bitmap->capacity < size) {
        const int32_t bounds[] = {rasterizer.left, rasterizer.top, rasterizer.right, rasterizer.bottom};
        void* grown = output ? output->reallocate(output, bitmap->buffer, size, bounds) : nullptr;
        if (!grown) {
            setEngineError(&error, ErrorKind::resizeFailed, kScalerModule, 11);
            return;
        }
        bitmap->buffer = static_cast<uint8_t*>(grown);
        bitmap->capacity = size;
    }
    rasterizer.render(bitmap);
    if (hasEngineError(&error))
        return;
    bitmap->width = rasterizer.right - rasterizer.left;
    bitmap->height = rasterizer.bottom - rasterizer.top;
    bitmap->left = rasterizer.left;
    bitmap->top = rasterizer.top;
    bitmap->rowBytes = bitmap->width;
    if (renderMode == CoverageRasterizer::kSubpixel) {
        if (!(flags & CoverageRasterizer::kNoSubpixelFilter)) {
            for (int32_t row = 0; row < bitmap->height; ++row) {
                uint8_t* bytes = bitmap->buffer + uint64_t(row) * uint64_t(bitmap->rowBytes);
                if (flags & CoverageRasterizer::kLightSubpixelFilter)
                    applyLcdFilter3(bytes, bitmap->width);
                else
                    applyLcdFilter5(bytes, bitmap->width);
            }
        }
        bitmap->width /= 3;
        bitmap->left /= 3;
        advance.x = (advance.x + 2) / 3;
    }
    bitmap->left += transform.tx >> 16;
    bitmap->top += transform.ty >> 16;
    bitmap->advanceX = advance.x + transform.tx;
    bitmap->advanceY = advance.y + transform.ty;
    if (renderMode == CoverageRasterizer::kMonochrome)
        packMonochrome(bitmap, monochromeThreshold);
}

} // namespace fonts
