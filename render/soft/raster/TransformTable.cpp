#include "render/soft/raster/TransformTable.h"

#include "display/ColorTransform.h"
#include "render/soft/raster/RasterTables.h"

namespace render {

using display::ColorTransform;

void makeChannelTable(int32_t mult, int32_t add, uint8_t table[256])
{
    for (int32_t i = 0; i < 256; ++i) {
        int64_t v = (int64_t(add) << 8) + int64_t(mult) * i;
        int64_t shifted = v > 0xffff ? 255 : (v < 0 ? 0 : v >> 8);
        table[i] = uint8_t(shifted > 255 ? 255 : shifted);
    }
}

std::unique_ptr<ColorTransformTable> makeTransformTable(int32_t contentVersion, const ColorTransform& t, bool translucent)
{
    if (t.flags == 0)
        return nullptr;
    int32_t aMult = t.multiplier[ColorTransform::Alpha];
    int32_t aAdd = t.offset[ColorTransform::Alpha];
    bool alphaOnly = t.isAlphaMultiplyOnly();
    if (contentVersion > 6 && alphaOnly && aMult == 256)
        return nullptr;
    auto table = std::make_unique<ColorTransformTable>();
    table->mode = (aMult < 256 || aAdd < 0 || translucent) ? ColorTransformTable::premultiplied : ColorTransformTable::plain;
    if (contentVersion >= 7 && alphaOnly) {
        table->mode = ColorTransformTable::alphaMultiplyOnly;
        table->alphaMultiplier = aMult;
        return table;
    }
    makeChannelTable(t.multiplier[ColorTransform::Red], t.offset[ColorTransform::Red], table->red);
    makeChannelTable(t.multiplier[ColorTransform::Green], t.offset[ColorTransform::Green], table->green);
    makeChannelTable(t.multiplier[ColorTransform::Blue], t.offset[ColorTransform::Blue], table->blue);
    makeChannelTable(aMult, aAdd, table->alpha);
    return table;
}

void applyTransformTable(const ColorTransformTable& table, LanePixel* pixels, int32_t count)
{
    // One loop per mode: the mode is the table's, not the pixel's.
    switch (table.mode) {
    case ColorTransformTable::alphaMultiplyOnly: {
        const uint32_t k = uint32_t(table.alphaMultiplier);
        for (int32_t i = 0; i < count; ++i) {
            LanePixel& p = pixels[i];
            p = {uint16_t(((p.b * k) >> 8) & 0xff), uint16_t(((p.g * k) >> 8) & 0xff), uint16_t(((p.r * k) >> 8) & 0xff),
                 uint16_t(((p.a * k) >> 8) & 0xff)};
        }
        break;
    }
    case ColorTransformTable::plain:
        for (int32_t i = 0; i < count; ++i) {
            LanePixel& p = pixels[i];
            p = {table.blue[p.b & 0xff], table.green[p.g & 0xff], table.red[p.r & 0xff], table.alpha[p.a & 0xff]};
        }
        break;
    default: {
        const uint32_t* reciprocal = rasterTables().reciprocalTable;
        const uint8_t* tables[3] = {table.blue, table.green, table.red};
        for (int32_t i = 0; i < count; ++i) {
            LanePixel& p = pixels[i];
            const uint32_t a = p.a & 0xff;
            const uint32_t newAlpha = table.alpha[a];
            if (newAlpha == 0) {
                p = {};
                continue;
            }
            uint32_t c[3] = {uint32_t(p.b & 0xff), uint32_t(p.g & 0xff), uint32_t(p.r & 0xff)};
            if (a < 255)
                for (auto& v : c)
                    v = ((v * reciprocal[a]) & 0xffff) / 256;
            for (int k = 0; k < 3; ++k)
                c[k] = ((newAlpha + 1) * tables[k][c[k] > 255 ? 255 : c[k]]) >> 8;
            p = {uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2]), uint16_t(newAlpha)};
        }
        break;
    }
    }
}

} // namespace render
