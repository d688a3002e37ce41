#include "fonts/layout/GlyphMapper.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/FallbackFontIterator.h"

namespace fonts {

namespace {

struct SpecialSpace
{
    uint32_t code;
    uint32_t model; // 0: none
    Fixed11 divisor; // 0: zero width
};

constexpr SpecialSpace kSpecialSpaces[] = {
    {0x00A0, 0x20, 2048},   {0x2000, 0, 2 * 2048}, {0x2001, 0, 2048},      {0x2002, 0, 2 * 2048},
    {0x2003, 0, 2048},      {0x2004, 0, 3 * 2048}, {0x2005, 0, 4 * 2048},  {0x2006, 0, 6 * 2048},
    {0x2007, 0x30, 2048},   {0x2008, 0x2E, 2048},  {0x2009, 0, 8 * 2048},  {0x200A, 0, 24 * 2048},
    {0x200B, 0, 0},         {0x202F, 0, 8 * 2048}, {0x205F, 0, 5 * 2048},  {0x3000, 0, 2048},
};

const SpecialSpace* findSpecialSpace(uint32_t code)
{
    for (const SpecialSpace& space : kSpecialSpaces) {
        if (space.code == code)
            return &space;
    }
    return nullptr;
}

uint32_t mapSingle(ElementArray* array, uint32_t i, FontFace* face)
{
    EngineError* error = &array->error;
    LayoutElement& element = array->elements[i];
    const uint32_t glyph = face->glyphForChar(error, element.code);
    if (glyph) {
        element.code = glyph;
        array->setKind(i, ElementArray::kGlyph);
        return 1;
    }
    const SpecialSpace* space = findSpecialSpace(element.code);
    const uint32_t spaceGlyph = space ? face->glyphForChar(error, 0x20) : 0;
    if (!spaceGlyph)
        return 0;
    Fixed11 width;
    const uint32_t modelGlyph = space->model ? face->glyphForChar(error, space->model) : 0;
    if (modelGlyph)
        width = FixedMulDiv(int32_t(face->advanceWidth(error, modelGlyph)), element.fontSize,
                            FontFace::unitsPerEm(error, face));
    else if (space->divisor == 0)
        width = 0;
    else
        width = Fixed11Div(element.fontSize, space->divisor);
    element.code = spaceGlyph;
    array->setKind(i, ElementArray::kSpaceGlyph);
    array->setPositions(i, 0, 0, width, 0);
    array->setExtent(i, 0, width);
    return 1;
}

} // namespace

uint32_t GlyphMapper::mapCluster(ElementArray* array, uint32_t first, uint32_t end, FontFace* face)
{
    if (array->error || !face || end <= first)
        return 0;
    const uint32_t n = end - first;
    if (n == 1)
        return mapSingle(array, first, face);
    EngineAllocator* allocator = array->allocator;
    EngineError* error = &array->error;
    auto* codes = static_cast<uint32_t*>(allocator->allocate(allocator, sizeof(uint32_t) * 2 * n));
    if (!codes) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 30);
        return 0;
    }
    uint32_t* glyphs = codes + n;
    for (uint32_t k = 0; k < n; ++k)
        codes[k] = array->elements[first + k].code;
    bool missing = false;
    const bool selector = isVariationSelector(codes[1]);
    uint32_t from = 0;
    if (selector) {
        glyphs[0] = face->variantGlyph(error, codes[0], codes[1]);
        if (!glyphs[0])
            glyphs[0] = face->glyphForChar(error, codes[0]);
        missing = glyphs[0] == 0;
        from = 2;
    }
    for (uint32_t k = from; k < n; ++k) {
        glyphs[k] = face->glyphForChar(error, codes[k]);
        missing = missing || glyphs[k] == 0;
    }
    uint32_t result = 0;
    if (missing) {
        const int32_t composed = composeSequence(codes, n);
        const uint32_t glyph = composed >= 0 ? face->glyphForChar(error, uint32_t(composed)) : 0;
        if (glyph) {
            array->ligate(first, end, glyph);
            array->setKind(first, ElementArray::kGlyph);
            result = array->error ? 0 : 1;
        }
    } else {
        uint32_t length = n;
        if (selector) {
            array->ligate(first, first + 2, glyphs[0]);
            for (uint32_t k = 2; k < n; ++k)
                array->elements[first + k - 1].code = glyphs[k];
            length = n - 1;
        } else {
            for (uint32_t k = 0; k < n; ++k)
                array->elements[first + k].code = glyphs[k];
        }
        for (uint32_t k = 0; k < length; ++k)
            array->setKind(first + k, ElementArray::kGlyph);
        result = array->error ? 0 : length;
    }
    allocator->free(allocator, codes);
    return result;
}

uint32_t GlyphMapper::mapWithFallback(ElementArray* array, uint32_t first, uint32_t end,
                                      FallbackFontRegistry* registry)
{
    if (array->error || !registry || end <= first)
        return 0;
    const LayoutElement& head = array->elements[first];
    const FontFace* own = array->face(first);
    // The run's style: what its face is or was asked to be.
    const int bold = own && (own->syntheticBold() || (own->macStyle & 1)) ? 1 : 0;
    const int italic = own && (own->syntheticItalic() || (own->macStyle & 2)) ? 1 : 0;
    // Each request reports into a cell of the walk: a font the host cannot open is skipped.
    EngineError requestError = 0;
    FallbackFontIterator* iterator =
        FallbackFontIterator::create(registry, array->scriptCode(first), head.code,
                                     static_cast<const LocaleInfo*>(head.object), bold, italic, &requestError);
    if (!iterator) {
        setEngineError(&array->error, requestError);
        return 0;
    }
    uint32_t result = 0;
    while (iterator->hasMore() && !result) {
        FontFace* face = iterator->next();
        if (!face)
            continue;
        result = mapCluster(array, first, end, face);
        for (uint32_t k = 0; k < result; ++k) {
            array->elements[first + k].flags |= ElementArray::kFallbackFont;
            array->elements[first + k].font = face;
        }
    }
    FallbackFontIterator::release(iterator);
    return result;
}

void GlyphMapper::remapSymbolCodes(ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end && i < array->count; ++i) {
        if (array->kind(i) == ElementArray::kEmbeddedRun) {
            auto* child = static_cast<ElementArray*>(array->elements[i].object);
            remapSymbolCodes(child, 0, child->count);
            continue;
        }
        FontFace* face = array->face(i);
        if (array->kind(i) == ElementArray::kUnmapped && face && face->isSymbolFont)
            array->elements[i].code = face->symbolCharCode(&array->error, int32_t(array->elements[i].code));
    }
}

uint32_t GlyphMapper::mapRun(ElementArray* array, uint32_t first, uint32_t end, FallbackFontRegistry* engineRegistry)
{
    uint32_t i = first;
    while (i < end && !array->error) {
        if (array->kind(i) != ElementArray::kUnmapped) {
            ++i;
            continue;
        }
        uint32_t clusterEnd = array->clusterEnd(i, end);
        // A cluster ends at the first element that is not an unmapped character.
        for (uint32_t k = i + 1; k < clusterEnd; ++k) {
            if (array->kind(k) != ElementArray::kUnmapped) {
                clusterEnd = k;
                break;
            }
        }
        const uint32_t oldLength = clusterEnd - i;
        uint32_t mapped = mapCluster(array, i, clusterEnd, array->face(i));
        if (!mapped && array->elements[i].fallbackList)
            mapped = mapWithFallback(array, i, clusterEnd, array->elements[i].fallbackList);
        if (!mapped)
            mapped = mapWithFallback(array, i, clusterEnd, engineRegistry);
        if (!mapped) {
            FontFace* face = array->face(i);
            for (uint32_t k = i; k < clusterEnd; ++k) {
                array->elements[k].code = face ? face->glyphForChar(&array->error, array->elements[k].code) : 0;
                array->setKind(k, ElementArray::kGlyph);
            }
            mapped = oldLength;
        }
        end = end - oldLength + mapped;
        i += mapped;
    }
    return end;
}

} // namespace fonts
