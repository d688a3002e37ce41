#include "render/soft/raster/RColor.h"

#include "display/ColorTransform.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/FillPainter.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterPools.h"
#include "render/soft/raster/RasterTables.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace render {

namespace {

void noDirect(RColor&, int32_t, int32_t, bool) {}
void noSpan(RColor&, int32_t, int32_t, LanePixel*) {}
void zeroPixel(RColor& fill, int32_t)
{
    fill.colour = {};
}

void solidSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    if (fill.blend >= 2)
        blendSpan(&fill.colour, buffer, x1 - x0, fill.blend, true);
    else
        overSolid(fill.colour, buffer, x1 - x0);
}

void solidDirect(RColor& fill, int32_t x0, int32_t x1, bool opaque)
{
    fill.context->solidSpan(fill, x0, x1, opaque);
}

void eraserDirect(RColor& fill, int32_t x0, int32_t x1, bool)
{
    RasterContext& context = *fill.context;
    int32_t bytes = context.format == FormatX555 ? 2 : 4;
    std::memset(context.destRow + std::size_t(x0) * bytes, 0, std::size_t(x1 - x0) * bytes);
}

void eraserSpan(RColor&, int32_t x0, int32_t x1, LanePixel* buffer)
{
    std::fill(buffer, buffer + (x1 - x0), LanePixel{});
}

void painterSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    if (FillPainter* painter = fill.context->services().fillPainter)
        painter->paintSpan(fill, x0, x1, buffer);
}

void painterPixel(RColor& fill, int32_t x)
{
    if (FillPainter* painter = fill.context->services().fillPainter)
        fill.colour = painter->paintPixel(fill, x, LanePixel{});
    else
        fill.colour = {};
}

uint32_t packForTarget(const LanePixel& c)
{
    return c.packed();
}

} // namespace

RColor::RColor(bool noClones)
{
    installDefaultProcs();
    if (!noClones) {
        clones = new RColor*[maxClones];
        std::fill(clones, clones + maxClones, nullptr);
    }
}

RColor::~RColor()
{
    if (isClone)
        return;
    releaseCache();
    freeData();
    delete[] clones;
}

void RColor::installDefaultProcs()
{
    directProc = noDirect;
    spanProc = noSpan;
    pixelProc = zeroPixel;
}

void RColor::freeData()
{
    switch (kind) {
    case kindSolid:
        delete static_cast<SolidData*>(data);
        break;
    case kindGradient:
        delete static_cast<GradientData*>(data);
        break;
    case kindBitmap:
        delete static_cast<BitmapFillData*>(data);
        break;
    default:
        // Glyph and shader data belong to their painter; clips and erasers hold none.
        break;
    }
    data = nullptr;
}

void RColor::setKind(uint8_t newKind)
{
    if (newKind == kind && (newKind != kindSolid || data))
        return;
    releaseCache();
    freeData();
    savedKind = kind;
    kind = newKind;
    switch (newKind) {
    case kindSolid:
        data = new SolidData;
        break;
    case kindGradient:
        data = new GradientData;
        break;
    case kindBitmap:
        data = new BitmapFillData;
        break;
    default:
        break;
    }
}

void RColor::setSolidColour(const display::ColorTransform* transform, int32_t r, int32_t g, int32_t b, int32_t a)
{
    setKind(kindSolid);
    uint16_t lanes[4] = {uint16_t(std::clamp(b, 0, 255)), uint16_t(std::clamp(g, 0, 255)),
                         uint16_t(std::clamp(r, 0, 255)), uint16_t(std::clamp(a, 0, 255))};
    if (transform && transform->flags != 0)
        transform->applyToLanes(lanes, 1);
    colour = {lanes[0], lanes[1], lanes[2], lanes[3]};
    if (colour.a > 254) {
        blend = 0;
        return;
    }
    uint32_t k = uint32_t(colour.a) + 1;
    colour.b = uint16_t((k * colour.b) >> 8);
    colour.g = uint16_t((k * colour.g) >> 8);
    colour.r = uint16_t((k * colour.r) >> 8);
    blend = 1;
}

void RColor::setPainterFill(uint8_t painterKind, void* painterData, bool translucent)
{
    if (painterKind != kindSubpixelGlyph && painterKind != kindGreyGlyph && painterKind != kindShader)
        return;
    setKind(painterKind);
    data = painterData;
    blend = translucent ? 1 : 0;
}

void RColor::buildCache(RasterContext* newContext)
{
    if (isPrepared())
        return;
    context = newContext;
    if (!newContext || !newContext->target || !newContext->writeSpan) {
        installDefaultProcs();
        return;
    }
    switch (kind) {
    case kindBitmap:
        if (!prepareBitmapFill(*this, *newContext)) {
            setKind(kindSolid);
            colour = {};
            blend = 1;
            buildCache(newContext);
            return;
        }
        break;
    case kindGradient:
        if (!prepareGradientFill(*this, *newContext)) {
            // Without a ramp the fill paints its fallback colour and stays unprepared.
            directProc = noDirect;
            spanProc = solidSpan;
            pixelProc = zeroPixel;
            return;
        }
        break;
    case kindSolid: {
        if (!data)
            data = new SolidData;
        auto* solid = static_cast<SolidData*>(data);
        solid->packed = packForTarget(colour);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                solid->dither[4 * i + j] = packX555Dithered(colour, j, i);
        directProc = solidDirect;
        spanProc = solidSpan;
        pixelProc = zeroPixel;
        break;
    }
    case kindSubpixelGlyph:
    case kindGreyGlyph:
    case kindShader:
        directProc = noDirect;
        spanProc = painterSpan;
        pixelProc = painterPixel;
        if (kind == kindSubpixelGlyph)
            newContext->readOpaque = 1;
        break;
    case kindEraser:
        directProc = eraserDirect;
        spanProc = eraserSpan;
        pixelProc = zeroPixel;
        break;
    default:
        installDefaultProcs();
        break;
    }
    flags |= flagPrepared;
    pixelKey = noPixel;
}

void RColor::releaseCache()
{
    if (isPrepared()) {
        flags &= uint8_t(~flagPrepared);
        if (kind == kindGradient)
            releaseGradientFill(*this);
        else if (kind == kindBitmap)
            releaseBitmapFill(*this);
    }
    clearClones();
    context = nullptr;
}

void RColor::clearClones()
{
    if (clones)
        std::fill(clones, clones + maxClones, nullptr);
}

RColor* RColor::forThread(RasterContext& job)
{
    if (isClone || job.jobIndex < 0 || !clones)
        return this;
    int32_t slot = job.jobIndex;
    if (clones[slot])
        return clones[slot];
    void* memory = job.temp() ? job.temp()->alloc(sizeof(RColor)) : nullptr;
    if (!memory)
        return this;
    auto* clone = new (memory) RColor(true);
    clone->isClone = true;
    clone->context = &job;
    clone->layerKey = layerKey;
    clone->colour = colour;
    clone->blend = blend;
    clone->kind = kind;
    clone->flags = flags;
    clone->directProc = directProc;
    clone->spanProc = spanProc;
    clone->pixelProc = pixelProc;
    clone->savedKind = savedKind;
    clone->data = data;
    clones[slot] = clone;
    job.noteClone(this);
    clone->clipChain = isClipFill(clipChain) ? clipChain->forThread(job) : clipChain;
    return clone;
}

void fillColourAt(RColor& fill, int32_t x, int32_t y)
{
    uint32_t key = uint32_t(x & 0xffff) | (uint32_t(y) << 16);
    if (fill.kind == RColor::kindSolid || fill.pixelKey == key)
        return;
    fill.pixelKey = key;
    fill.pixelProc(fill, x);
}

} // namespace render
