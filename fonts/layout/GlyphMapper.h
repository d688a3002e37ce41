#pragma once

#include <cstdint>

namespace fonts {

struct ElementArray;
struct FallbackFontRegistry;
struct FontFace;

// Turns each grapheme cluster of unmapped characters into glyphs of one font.
class GlyphMapper
{
public:
    // The number of elements that now stand for the cluster, or 0 when the face cannot show it.
    static uint32_t mapCluster(ElementArray* array, uint32_t first, uint32_t end, FontFace* face);
    // The first face of the fallback lists that shows the cluster maps it; 0 when none does.
    static uint32_t mapWithFallback(ElementArray* array, uint32_t first, uint32_t end, FallbackFontRegistry* registry);
    // Codes of symbol-font elements move to where such fonts keep their glyphs.
    static void remapSymbolCodes(ElementArray* array, uint32_t first, uint32_t end);
    // Maps every cluster of [first, end) and returns the new end: the element's face, its own
    // fallback list, the engine's list, then the face's missing glyph.
    static uint32_t mapRun(ElementArray* array, uint32_t first, uint32_t end, FallbackFontRegistry* engineRegistry);
};

} // namespace fonts
