#include "render/soft/raster/RColor.h"

#include "display/ColorTransform.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/FillPainter.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/ProjectedFill.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterPools.h"
#include "render/soft/raster/RasterTables.h"
#include "render/soft/raster/ShaderFill.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace render {

namespace {

void noDirect(RColor&, int32_t, int32_t, bool) {}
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
    rasterContextOf(fill).solidSpan(fill, x0, x1, opaque);
}

void eraserDirect(RColor& fill, int32_t x0, int32_t x1, bool)
{
    RasterContext& context = rasterContextOf(fill);
    int32_t bytes = context.format == FormatX555 ? 2 : 4;
    std::memset(context.destRow + std::size_t(x0) * bytes, 0, std::size_t(x1 - x0) * bytes);
}

void eraserSpan(RColor&, int32_t x0, int32_t x1, LanePixel* buffer)
{
    std::fill(buffer, buffer + (x1 - x0), LanePixel{});
}

void painterSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    if (FillPainter* painter = rasterContextOf(fill).services().fillPainter)
        painter->paintSpan(fill, x0, x1, buffer);
}

void painterPixel(RColor& fill, int32_t x)
{
    if (FillPainter* painter = rasterContextOf(fill).services().fillPainter)
        fill.colour = painter->paintPixel(fill, x, LanePixel{});
    else
        fill.colour = {};
}

uint32_t packForTarget(const LanePixel& c)
{
    return c.packed();
}

void freeKindData(RColor& fill)
{
    switch (fill.kind) {
    case RColor::kindSolid:
        delete static_cast<SolidData*>(fill.data);
        break;
    case RColor::kindGradient:
        delete static_cast<GradientData*>(fill.data);
        break;
    case RColor::kindBitmap:
        delete static_cast<BitmapFillData*>(fill.data);
        break;
    case RColor::kindProjectedBitmap:
        delete static_cast<ProjectedBitmapData*>(fill.data);
        break;
    default:
        break;
    }
}

} // namespace

void setKind(RColor& fill, uint8_t newKind)
{
    const bool hasData = newKind == RColor::kindSolid || newKind == RColor::kindGradient || newKind == RColor::kindBitmap ||
                         newKind == RColor::kindProjectedBitmap;
    // A fill the display side made of this kind has no data yet.
    if (newKind == fill.kind && (fill.data || !hasData))
        return;
    if (newKind != fill.kind || fill.isPrepared())
        fill.changeKind(newKind);
    switch (newKind) {
    case RColor::kindSolid:
        fill.data = new SolidData;
        break;
    case RColor::kindGradient:
        fill.data = new GradientData;
        break;
    case RColor::kindBitmap:
        fill.data = new BitmapFillData;
        break;
    case RColor::kindProjectedBitmap:
        fill.data = new ProjectedBitmapData;
        break;
    default:
        return;
    }
    fill.dataRelease = freeKindData;
}

void buildCache(RColor& fill, RasterContext* context)
{
    if (fill.isPrepared())
        return;
    fill.context = context;
    if (!context || !context->target || !context->writeSpan) {
        fill.installDefaultProcs();
        return;
    }
    switch (fill.kind) {
    case RColor::kindBitmap:
    case RColor::kindProjectedBitmap:
        if (fill.kind == RColor::kindBitmap ? !prepareBitmapFill(fill, *context) : !prepareProjectedFill(fill, *context)) {
            setKind(fill, RColor::kindSolid);
            fill.colour = {};
            fill.blend = 1;
            buildCache(fill, context);
            return;
        }
        break;
    case RColor::kindGradient:
        if (!prepareGradientFill(fill, *context)) {
            // Without a ramp the fill paints its fallback colour and stays unprepared.
            fill.directProc = noDirect;
            fill.spanProc = solidSpan;
            fill.pixelProc = zeroPixel;
            return;
        }
        break;
    case RColor::kindSolid: {
        if (!fill.data) {
            fill.data = new SolidData;
            fill.dataRelease = freeKindData;
        }
        auto* solid = static_cast<SolidData*>(fill.data);
        solid->packed = packForTarget(fill.colour);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                solid->dither[4 * i + j] = packX555Dithered(fill.colour, j, i);
        fill.directProc = solidDirect;
        fill.spanProc = solidSpan;
        fill.pixelProc = zeroPixel;
        break;
    }
    case RColor::kindSubpixelGlyph:
    case RColor::kindGreyGlyph:
    case RColor::kindShader:
        if (fill.kind == RColor::kindShader && fill.data)
            prepareShaderFill(*static_cast<ShaderFillData*>(fill.data), context->contentVersion);
        fill.directProc = noDirect;
        fill.spanProc = painterSpan;
        fill.pixelProc = painterPixel;
        if (fill.kind == RColor::kindSubpixelGlyph)
            context->readOpaque = 1;
        break;
    case RColor::kindEraser:
        fill.directProc = eraserDirect;
        fill.spanProc = eraserSpan;
        fill.pixelProc = zeroPixel;
        break;
    default:
        fill.installDefaultProcs();
        break;
    }
    fill.flags |= RColor::flagPrepared;
    fill.pixelKey = RColor::noPixel;
}

void releaseCache(RColor& fill)
{
    if (fill.isPrepared()) {
        fill.flags &= uint8_t(~RColor::flagPrepared);
        if (fill.kind == RColor::kindGradient)
            releaseGradientFill(fill);
        else if (fill.kind == RColor::kindBitmap)
            releaseBitmapFill(fill);
        else if (fill.kind == RColor::kindProjectedBitmap)
            releaseProjectedFill(fill);
    }
    fill.clearClones();
    fill.context = nullptr;
}

RColor* forThread(RColor& fill, RasterContext& job)
{
    if (fill.isClone || job.jobIndex < 0 || !fill.clones)
        return &fill;
    int32_t slot = job.jobIndex;
    if (fill.clones[slot])
        return fill.clones[slot];
    // The pool hands out 8-byte alignment; a fill keeps its scan state in a cache line of its own.
    constexpr std::size_t alignment = alignof(RColor);
    void* memory = job.temp() ? job.temp()->alloc(sizeof(RColor) + alignment - 8) : nullptr;
    if (!memory)
        return &fill;
    memory = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory) + alignment - 1) & ~uintptr_t(alignment - 1));
    auto* clone = new (memory) RColor(true);
    clone->isClone = true;
    clone->context = &job;
    clone->layerKey = fill.layerKey;
    clone->colour = fill.colour;
    clone->blend = fill.blend;
    clone->kind = fill.kind;
    clone->flags = fill.flags;
    clone->directProc = fill.directProc;
    clone->spanProc = fill.spanProc;
    clone->pixelProc = fill.pixelProc;
    clone->savedKind = fill.savedKind;
    clone->data = fill.data;
    clone->groupStack = fill.groupStack;
    fill.clones[slot] = clone;
    job.noteClone(&fill);
    clone->clipChain = RColor::isClipFill(fill.clipChain) ? forThread(*fill.clipChain, job) : fill.clipChain;
    return clone;
}

} // namespace render
