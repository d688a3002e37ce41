#include "fonts/layout/Shaper.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontTag.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/TextRotation.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ArabicShaper.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/GlyphMapper.h"
#include "fonts/layout/IndicShaper.h"
#include "fonts/layout/OpenTypeLayout.h"
#include "fonts/layout/ThaiShaper.h"
#include "fonts/layout/TibetanShaper.h"

namespace fonts {

namespace {

struct ScriptShaper
{
    uint32_t (*prepare)(ElementArray* array, uint32_t first, uint32_t end);
    uint32_t (*shape)(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase);
};

uint32_t prepareGeneral(ElementArray* array, uint32_t first, uint32_t end)
{
    return Shaper::prepareDefault(array, first, end, 15, 0);
}

uint32_t prepareHebrew(ElementArray* array, uint32_t first, uint32_t end)
{
    Shaper::zeroMarkAdvances(array, first, end);
    return Shaper::prepareDefault(array, first, end, 15, 0);
}

uint32_t shapeGeneral(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase)
{
    return Shaper::applyFeatures(array, first, end, pixelSizeBase, Shaper::scriptTag(array->scriptCode(first)), {},
                                 {});
}

constexpr ScriptShaper kShapers[] = {
    {prepareGeneral, shapeGeneral},
    {ArabicShaper::prepare, ArabicShaper::shape},
    {prepareHebrew, shapeGeneral},
    {IndicShaper::prepare, IndicShaper::shape},
    {IndicShaper::prepareKhmer, IndicShaper::shape},
    {ThaiShaper::prepare, ThaiShaper::shape},
    {TibetanShaper::prepare, TibetanShaper::shape},
};

const ScriptShaper& shaperFor(uint32_t script)
{
    switch (script) {
    case 1: return kShapers[1];
    case 26: return kShapers[2];
    case 4: case 14: case 21: case 22: case 33: case 38: case 43: case 49: case 55: case 56: return kShapers[3];
    case 32: return kShapers[4];
    case 34: case 60: return kShapers[5];
    case 61: return kShapers[6];
    default: return kShapers[0];
    }
}

bool sameSubRun(const ElementArray* a, uint32_t i, uint32_t k)
{
    const LayoutElement& x = a->elements[i];
    const LayoutElement& y = a->elements[k];
    return x.font == y.font && x.fontSize == y.fontSize && x.object == y.object && a->rotation(i) == a->rotation(k)
        && x.extras->baselineWord == y.extras->baselineWord;
}

// Cursive chains carry their vertical movement as y advances; the walk wants offsets.
void resolveAttachmentChains(ElementArray* a, uint32_t first, uint32_t end)
{
    for (uint32_t r = first; r < end; ++r) {
        if (!a->defaultPosition(r))
            continue;
        const int32_t y = a->yOffset(r), v = a->yAdvance(r);
        const bool odd = a->bidiLevel(r) & 1;
        a->setYOffset(r, 0);
        a->setYAdvance(r, 0);
        int32_t t = odd ? v - y : 0;
        for (uint32_t p = r; p > first && a->isAttached(p); --p) {
            const int32_t advance = a->yAdvance(p - 1);
            a->setYAdvance(p - 1, 0);
            a->setYOffset(p - 1, a->yOffset(p - 1) + t + (odd ? 0 : advance));
            t += advance;
        }
        int32_t w = odd ? 0 : v - y;
        for (uint32_t s = r + 1; s < end && a->isAttached(s); ++s) {
            const int32_t advance = a->yAdvance(s);
            a->setYAdvance(s, 0);
            a->setYOffset(s, a->yOffset(s) + (odd ? w + advance : w));
            w += advance;
        }
    }
}

int32_t scaleToSize(int32_t value, Fixed11 size, int32_t unitsPerEm)
{
    return value ? FixedMulDiv(value * 2048, size, unitsPerEm * 2048) : 0;
}

void scaleSubRun(ElementArray* a, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i) {
        if (a->kind(i) == ElementArray::kSpaceGlyph)
            continue;
        FontFace* face = a->face(i);
        EngineError local = 0;
        const int32_t upem = face ? FontFace::unitsPerEm(&local, face) : 0;
        if (upem <= 0)
            continue;
        const Fixed11 size = a->fontSize(i);
        a->setPositions(i, scaleToSize(a->xOffset(i), size, upem), scaleToSize(a->yOffset(i), size, upem),
                        scaleToSize(a->advance(i), size, upem), scaleToSize(a->yAdvance(i), size, upem));
        a->setExtent(i, scaleToSize(a->originOffset(i), size, upem), scaleToSize(a->trailingExtent(i), size, upem));
    }
}

void measureEmbeddedRun(ElementArray* a, uint32_t i)
{
    const uint32_t r = a->rotation(i);
    int32_t origin, trailing;
    if (isSidewaysRotation(r)) {
        const int32_t* placement = a->placement(i);
        const int32_t e1 = placement ? placement[6] : 0, e2 = placement ? placement[7] : 0;
        origin = r == 1 ? e1 : -e2;
        trailing = r == 1 ? -e2 : e1;
    } else {
        const ElementArray* child = a->embeddedRun(i);
        const Fixed11 w = child ? Shaper::sumAdvances(child, 0, child->count) : 0;
        origin = r == 2 ? w : 0;
        trailing = r == 2 ? 0 : w;
    }
    a->setPositions(i, origin, 0, origin + trailing, 0);
    a->setExtent(i, origin, trailing);
}

void measureGraphic(ElementArray* a, uint32_t i)
{
    const Fixed11* box = a->graphicBox(i);
    int32_t x0 = box ? box[0] : 0, x1 = box ? box[1] : 0, y0 = box ? box[2] : 0, y1 = box ? box[3] : 0;
    rotateExtents(a->rotation(i), x0, x1, y0, y1);
    a->setPositions(i, -x0, 0, x1 - x0, 0);
    a->setExtent(i, -x0, x1);
}

} // namespace

uint32_t Shaper::shapeRuns(ElementArray* array, uint32_t first, uint32_t end, FallbackFontRegistry* registry,
                           Fixed11 pixelSizeBase)
{
    uint32_t i = first;
    while (i < end && !hasEngineError(&array->error)) {
        const uint32_t kind = array->kind(i);
        if (kind == ElementArray::kEmbeddedRun) {
            if (ElementArray* child = array->embeddedRun(i)) {
                shapeRuns(child, 0, child->count, registry, pixelSizeBase);
                if (hasEngineError(&child->error))
                    setEngineError(&array->error, child->error);
            }
            measureEmbeddedRun(array, i++);
            continue;
        }
        if (kind == ElementArray::kEmbeddingStart || kind == ElementArray::kEmbeddingEnd) {
            ++i;
            continue;
        }
        if (kind == ElementArray::kGraphic) {
            measureGraphic(array, i++);
            continue;
        }
        uint32_t runEnd = i + 1;
        while (runEnd < end && array->isText(runEnd) && array->scriptCode(runEnd) == array->scriptCode(i)
               && array->bidiLevel(runEnd) == array->bidiLevel(i))
            ++runEnd;
        const ScriptShaper& shaper = shaperFor(array->scriptCode(i));
        uint32_t newEnd = shaper.prepare(array, i, runEnd);
        end = end + newEnd - runEnd;
        runEnd = newEnd;
        newEnd = GlyphMapper::mapRun(array, i, runEnd, registry);
        end = end + newEnd - runEnd;
        runEnd = newEnd;
        for (uint32_t s = i; s < runEnd && !hasEngineError(&array->error);) {
            uint32_t t = s + 1;
            while (t < runEnd && sameSubRun(array, s, t))
                ++t;
            const uint32_t shaped = array->face(s) ? shaper.shape(array, s, t, pixelSizeBase) : t;
            runEnd = runEnd + shaped - t;
            end = end + shaped - t;
            resolveAttachmentChains(array, s, shaped);
            scaleSubRun(array, s, shaped);
            s = shaped;
        }
        i = runEnd;
    }
    return end;
}

Fixed11 Shaper::sumAdvances(const ElementArray* array, uint32_t first, uint32_t end)
{
    Fixed11 sum = 0;
    for (uint32_t i = first; i < end; ++i)
        if (array->justificationClass(i) != 2)
            sum += array->spacingBefore(i) + array->advance(i) + array->spacingAfter(i);
    return sum;
}

void Shaper::glyphMetrics(ElementArray* array, uint32_t first, uint32_t end, FontFace* face, Fixed11 pixelSizeBase)
{
    if (first >= end)
        return;
    const uint32_t r = array->rotation(first);
    EngineError* error = &array->error;
    const int32_t upem = FontFace::unitsPerEm(error, face);
    for (uint32_t i = first; i < end; ++i) {
        array->setDefaultPosition(i, true);
        array->setAttached(i, false);
        if (array->kind(i) == ElementArray::kSpaceGlyph)
            continue;
        const uint32_t glyph = array->code(i);
        int32_t h, origin, trailing;
        if (isSidewaysRotation(r)) {
            const int32_t o = face->verticalOriginY(error, glyph);
            h = array->isInvisible(i) ? 0 : int32_t(face->advanceHeight(error, glyph));
            origin = r == 1 ? o : h - o;
            trailing = r == 1 ? h - o : o;
        } else {
            h = int32_t(face->advanceWidth(error, glyph));
            if (pixelSizeBase && face->isSystemFont() && upem > 0) {
                const int32_t t = FixedMulDiv(pixelSizeBase, array->fontSize(i), 0x24000);
                const uint32_t pixels = face->pixelAdvance(error, glyph, uint32_t((t + 1024) >> 11));
                const int32_t wholePixels = (t + 1024) & ~2047;
                if (pixels && wholePixels)
                    h = (FixedMulDiv(int32_t(pixels) * 2048, upem * 2048, wholePixels) + 1024) >> 11;
            }
            if (array->isInvisible(i))
                h = 0;
            origin = r == 2 ? h : 0;
            trailing = r == 2 ? 0 : h;
        }
        const uint32_t punctuation = array->punctuationClass(i);
        if (h == upem && punctuation < 3) {
            if (punctuation == 0) {
                origin -= h / 2;
            } else if (punctuation == 1) {
                origin -= h / 4;
                trailing -= h / 4;
            } else {
                trailing -= h / 2;
            }
            h /= 2;
        }
        array->setPositions(i, origin, 0, h, 0);
        array->setExtent(i, origin, trailing);
    }
}

uint32_t Shaper::prepareDefault(ElementArray* array, uint32_t first, uint32_t end, uint32_t zwjPermissions,
                                uint32_t zwnjPermissions)
{
    for (uint32_t i = first; i < end;) {
        const uint32_t clusterEnd = array->clusterEnd(i, end);
        if (array->kind(i) != ElementArray::kUnmapped) {
            i = clusterEnd;
            continue;
        }
        if (Shaper::isSeparatorCode(array->code(i))) {
            for (uint32_t k = i; k < clusterEnd; ++k) {
                array->setCode(k, 0x20);
                array->setInvisible(k, k != i);
            }
            i = clusterEnd;
            continue;
        }
        uint32_t k = i;
        uint32_t stop = clusterEnd;
        while (k < stop) {
            const uint32_t c = array->code(k);
            if (array->kind(k) == ElementArray::kUnmapped && (c < 0x20 || isIgnorableFormat(c))) {
                if (c == 0x200C || c == 0x200D)
                    array->setLigaturePermissions(k + 1, c == 0x200D ? zwjPermissions : zwnjPermissions);
                if (absorbControl(array, k)) {
                    --stop;
                    --end;
                    continue;
                }
            } else if (array->kind(k) == ElementArray::kUnmapped && (array->bidiLevel(k) & 1)) {
                array->setCode(k, bidiMirror(c));
            }
            ++k;
        }
        i = stop;
    }
    return end;
}

bool Shaper::absorbControl(ElementArray* array, uint32_t i)
{
    array->setControl(i, true);
    array->setInvisible(i, true);
    if (i > 0 && array->bidiLevel(i - 1) == array->bidiLevel(i) && array->breakOpportunity(i) == 1
        && array->isText(i - 1)) {
        const uint32_t before = array->count;
        array->ligate(i - 1, i + 1, array->code(i - 1));
        return array->count < before;
    }
    array->setCode(i, 0x20);
    return false;
}

void Shaper::zeroMarkAdvances(ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i)
        array->setInvisible(i, array->kind(i) == ElementArray::kUnmapped && isNonspacingMark(array->code(i)));
}

uint32_t Shaper::scriptTag(uint32_t scriptCode)
{
    switch (scriptCode) {
    case 1: return fontTag("arab");
    case 2: return fontTag("armn");
    case 4: return fontTag("bng2");
    case 5: return fontTag("bopo");
    case 6: return fontTag("brai");
    case 9: return fontTag("cans");
    case 10: return fontTag("cher");
    case 13: return fontTag("cyrl");
    case 14: return fontTag("dev2");
    case 16: return fontTag("ethi");
    case 17: return fontTag("geor");
    case 20: return fontTag("grek");
    case 21: return fontTag("gjr2");
    case 22: return fontTag("gur2");
    case 23: return fontTag("hang");
    case 24: return fontTag("hani");
    case 26: return fontTag("hebr");
    case 27: case 28: case 30: return fontTag("kana");
    case 32: return fontTag("khmr");
    case 33: return fontTag("knd2");
    case 34: return fontTag("lao ");
    case 35: return fontTag("latn");
    case 38: return fontTag("mlm2");
    case 39: return fontTag("mong");
    case 40: return fontTag("mymr");
    case 42: return fontTag("ogam");
    case 43: return fontTag("ory2");
    case 47: return fontTag("runr");
    case 49: return fontTag("sinh");
    case 51: return fontTag("syrc");
    case 55: return fontTag("tml2");
    case 56: return fontTag("tel2");
    case 59: return fontTag("thaa");
    case 60: return fontTag("thai");
    case 61: return fontTag("tibt");
    default: return fontTag("DFLT");
    }
}

uint32_t Shaper::languageTag(const ElementArray* array, uint32_t i)
{
    return LocaleInfo::languageSystemTag(static_cast<const LocaleInfo*>(array->object(i)));
}

} // namespace fonts
