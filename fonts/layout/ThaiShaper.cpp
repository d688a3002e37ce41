#include "fonts/layout/ThaiShaper.h"

#include "fonts/core/FontFace.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/Shaper.h"

namespace fonts {

namespace {

// Thai class by the low byte of U+0E01..U+0E4F.
uint32_t thaiClass(uint32_t lowByte)
{
    switch (lowByte) {
    case 0x1B: case 0x1D: case 0x1F: case 0x2C: return 2;
    case 0x0E: case 0x0F: case 0x24: case 0x26: return 3;
    case 0x0D: case 0x10: return 4;
    case 0x31: case 0x34: case 0x35: case 0x36: case 0x37: case 0x47: case 0x4D: return 5;
    case 0x38: case 0x39: case 0x3A: return 6;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4E: return 7;
    default: return lowByte >= 0x01 && lowByte <= 0x2E ? 1 : 0;
    }
}

uint32_t shiftedLeft(uint32_t c)
{
    if (c == 0x0E31) return 0xF710;
    if (c >= 0x0E34 && c <= 0x0E37) return 0xF701 + (c - 0x0E34);
    if (c == 0x0E47) return 0xF712;
    if (c >= 0x0E48 && c <= 0x0E4C) return 0xF713 + (c - 0x0E48);
    if (c == 0x0E4D) return 0xF711;
    return c;
}

uint32_t lowered(uint32_t c)
{
    if (c >= 0x0E38 && c <= 0x0E3A) return 0xF718 + (c - 0x0E38);
    if (c >= 0x0E48 && c <= 0x0E4C) return 0xF70A + (c - 0x0E48);
    return c;
}

uint32_t shiftedLeftAndLowered(uint32_t c)
{
    return c >= 0x0E48 && c <= 0x0E4C ? 0xF705 + (c - 0x0E48) : c;
}

uint32_t withoutDescender(uint32_t c)
{
    if (c == 0x0E0D) return 0xF70F;
    if (c == 0x0E10) return 0xF700;
    return c;
}

bool isToneMark(uint32_t c, uint32_t base)
{
    return c >= base + 0x48 && c <= base + 0x4B;
}

} // namespace

uint32_t ThaiShaper::prepare(ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end && !hasEngineError(&array->error); ++i) {
        if (array->kind(i) != ElementArray::kUnmapped)
            continue;
        const uint32_t c = array->code(i);
        if (c != 0x0E33 && c != 0x0EB3)
            continue;
        const uint32_t block = c & 0xFF80;
        const uint32_t parts[2] = {block + 0x4D, block + 0x32};
        array->expand(i, parts, 2);
        if (hasEngineError(&array->error))
            break;
        ++end;
        // NIKHAHIT goes before the tone marks it follows.
        uint32_t at = i;
        while (at > first && array->kind(at - 1) == ElementArray::kUnmapped && isToneMark(array->code(at - 1), block))
            --at;
        if (at < i)
            array->move(i, i + 1, at);
        ++i;
    }
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t c = array->code(i);
        array->setShapingClass(i, array->kind(i) == ElementArray::kUnmapped && c >= 0x0E01 && c <= 0x0E4F ? c & 0xFF : 0);
    }
    return Shaper::prepareDefault(array, first, end, 15, 0);
}

uint32_t ThaiShaper::shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase)
{
    FontFace* face = array->face(first);
    if (!face->hasGlyphSubstitutions()) {
        uint32_t state = 0;
        bool upper = false;
        uint32_t base = first;
        auto replace = [&](uint32_t i, uint32_t code) {
            array->setCode(i, face->glyphForChar(&array->error, code));
        };
        for (uint32_t i = first; i < end; ++i) {
            const uint32_t lowByte = array->shapingClass(i);
            const uint32_t c = 0x0E00 | lowByte;
            const uint32_t cls = lowByte ? thaiClass(lowByte) : 0;
            if (cls == 5) {
                if (state == 2)
                    replace(i, shiftedLeft(c));
                upper = true;
            } else if (cls == 7) {
                if (state == 2)
                    replace(i, upper ? shiftedLeft(c) : shiftedLeftAndLowered(c));
                else if (!upper)
                    replace(i, lowered(c));
            } else if (cls == 6) {
                if (state == 3) {
                    replace(i, lowered(c));
                } else if (state == 4) {
                    replace(base, withoutDescender(0x0E00 | array->shapingClass(base)));
                    state = 1;
                }
            } else {
                base = i;
                state = cls;
                upper = false;
            }
        }
    }
    return Shaper::applyFeatures(array, first, end, pixelSizeBase, Shaper::scriptTag(array->scriptCode(first)), {}, {});
}

} // namespace fonts
