#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <string>

namespace display {

class SCharacter;
class SObject;

// One glyph of a static text as the glyph walk hands it out.
struct GlyphVisit {
    SObject* object = nullptr;
    SCharacter* font = nullptr;
    uint32_t color = 0;
    int32_t indexInRun = 0;
    int32_t index = 0;
    // Twips.
    int32_t height = 0;
    // The text's matrix times the glyph's scale and pen position.
    MATRIX matrix;
    int32_t glyph = 0;
    int32_t advance = 0;
    // The pen's line in text units, before the text's matrix.
    int32_t y = 0;
    uint8_t selected = 0;
};

// Walks the glyphs of a static text object through m (null: the object's own matrix). The visit's
// false ends the walk with false; so does a font that is missing, not a font or of the fourth form.
bool walkGlyphs(SObject& object, const MATRIX* m, bool (*visit)(const GlyphVisit& glyph, void* user), void* user);
int32_t staticTextGlyphCount(SObject& object);

// The selection record of a static text object (one byte per glyph). A record for another glyph count
// is replaced, dropping its selection.
bool ensureTextSelection(SObject& object, int32_t glyphCount);
void setTextSelectColor(SObject& object, int32_t glyphCount, uint32_t color);
// Ranges with from or to beyond the text, or to below from, change nothing.
void setTextSelected(SObject& object, int32_t glyphCount, int32_t from, int32_t to, bool value);
bool isTextSelected(const SObject& object, int32_t from, int32_t to);
int32_t selectedGlyphCount(const SObject& object);

// The text of glyphs first..last; a run below the previous run's line starts a new line marked by the
// separator. False when the fonts give no text for the range.
bool staticTextToString(SObject& object, int32_t first, int32_t last, const std::u16string& separator,
                        std::u16string& out, bool& separated);
// What scripts read as the text of the whole object: lines joined by "\n" from content version 10.
std::u16string staticTextOf(SObject& object);

} // namespace display
