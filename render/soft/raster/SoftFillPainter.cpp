#include "render/soft/raster/SoftFillPainter.h"

#include "render/soft/raster/GlyphList.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/ShaderFill.h"
#include "render/soft/shader/ShaderInterpreter.h"

#include <algorithm>

namespace render {

namespace {

// Slot 0 is the thread that owns the pass, slot w + 1 band job w.
int32_t threadSlot(const RColor& fill)
{
    return rasterContextOf(fill).jobIndex + 1;
}

// Each thread's instance took its inputs when the fill was prepared.
ShaderInterpreter* shaderInstance(const RColor& fill, const ShaderFillData& data)
{
    return ShaderInterpreter::instanceAt(data.set, threadSlot(fill));
}

} // namespace

SoftFillPainter& SoftFillPainter::shared()
{
    static SoftFillPainter painter;
    return painter;
}

void SoftFillPainter::paintSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    if (!fill.data || x1 <= x0)
        return;
    const int32_t y = rasterContextOf(fill).pixelRow;
    LanePixel scratch[spanChunkPixels];
    switch (fill.kind) {
    case RColor::kindGreyGlyph: {
        auto& glyphs = *static_cast<GlyphList*>(fill.data);
        if (fill.blend < 2) {
            glyphs.greyCoverageSpan(threadSlot(fill), y, x0, x1, buffer);
            return;
        }
        // A blend mode applies to the glyphs' own colours, drawn over nothing first.
        for (int32_t x = x0; x < x1; x += spanChunkPixels) {
            const int32_t end = std::min(x1, x + spanChunkPixels);
            std::fill(scratch, scratch + (end - x), LanePixel{});
            glyphs.greyCoverageSpan(threadSlot(fill), y, x, end, scratch);
            blendSpan(scratch, buffer + (x - x0), end - x, fill.blend, false);
        }
        return;
    }
    case RColor::kindSubpixelGlyph:
        static_cast<GlyphList*>(fill.data)->lcdCoverageSpan(threadSlot(fill), y, x0, x1, buffer);
        return;
    case RColor::kindShader: {
        const auto& data = *static_cast<const ShaderFillData*>(fill.data);
        ShaderInterpreter* instance = shaderInstance(fill, data);
        if (!instance)
            return;
        for (int32_t x = x0; x < x1; x += spanChunkPixels) {
            const int32_t end = std::min(x1, x + spanChunkPixels);
            shaderSpan(data, *instance, x, end, y, scratch);
            blendSpan(scratch, buffer + (x - x0), end - x, std::max<uint8_t>(fill.blend, 1), false);
        }
        return;
    }
    default:
        return;
    }
}

LanePixel SoftFillPainter::paintPixel(RColor& fill, int32_t x, const LanePixel& below)
{
    LanePixel pixel{};
    if (!fill.data)
        return pixel;
    const int32_t y = rasterContextOf(fill).pixelRow;
    switch (fill.kind) {
    case RColor::kindGreyGlyph:
        static_cast<GlyphList*>(fill.data)->greyCoverageSpan(threadSlot(fill), y, x, x + 1, &pixel);
        break;
    case RColor::kindSubpixelGlyph:
        pixel = below;
        static_cast<GlyphList*>(fill.data)->lcdCoverageSpan(threadSlot(fill), y, x, x + 1, &pixel);
        break;
    case RColor::kindShader: {
        const auto& data = *static_cast<const ShaderFillData*>(fill.data);
        if (ShaderInterpreter* instance = shaderInstance(fill, data))
            shaderSpan(data, *instance, x, x + 1, y, &pixel);
        break;
    }
    default:
        break;
    }
    return pixel;
}

void SoftFillPainter::blendShaderSpan(ShaderInterpreter* instance, const LanePixel* source, LanePixel* destination,
                                      int32_t count, bool singleSource)
{
    if (instance && instance->hasProgram())
        shaderBlendSpan(*instance, source, destination, count, singleSource);
    else
        blendSpan(source, destination, count, BlendNormal, singleSource);
}

void setGlyphFill(RColor& fill, uint8_t kind, GlyphList* glyphs)
{
    if (kind != RColor::kindSubpixelGlyph && kind != RColor::kindGreyGlyph)
        return;
    setKind(fill, kind);
    fill.data = glyphs;
    fill.blend = RColor::blendTranslucent;
}

} // namespace render
