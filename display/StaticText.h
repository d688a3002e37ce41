#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace display {

class FontFace;
class SCharacter;
class SObject;

// One glyph of a static text as the glyph walk hands it out.
struct GlyphVisit {
    const SObject* object = nullptr;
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
bool walkGlyphs(const SObject& object, const MATRIX* m, bool (*visit)(const GlyphVisit& glyph, void* user), void* user);
int32_t staticTextGlyphCount(const SObject& object);

// A glyph's box in its font's em units, (0, advance, -ascent, descent), from the font's layout; false
// for objects other than static text, fonts of the fourth form and fonts without a layout.
bool glyphBounds(const SObject& object, const SCharacter* font, int32_t glyph, SRECT& out);
// How far a selection highlight reaches beyond its glyph's box, in em units.
inline constexpr int32_t selectionMargin = 32;
// The highlights of the selected glyphs drawn through m, united; empty without a selection.
SRECT selectedGlyphBounds(const SObject& object, const MATRIX& m);

// The search for the glyph nearest a point (twips, in the parent's space of the objects searched),
// carried from one static text object to the next.
struct NearestGlyphSearch {
    SPOINT point;
    // Squared distance of the best glyph so far; starts as the squared limit.
    int64_t bestSquared = 0;
    int32_t best = -1;
    // The glyph whose box holds the point, when one does.
    int32_t hit = -1;
    // The overall index of the object's first glyph.
    int32_t offset = 0;
};
// Searches the object's glyphs; true when one holds the point.
bool nearestGlyph(const SObject& object, NearestGlyphSearch& search);

// What scripts learn of one glyph: lengths in pixels, the matrix relative to a 1024-unit em.
struct GlyphRunInfo {
    std::string font;
    uint32_t color = 0;
    int32_t indexInRun = 0;
    double height = 0;
    double matrix[6] = {};
    uint8_t selected = 0;
    bool hasCorners = false;
    // x and y of the four corners of the glyph's box.
    double corners[8] = {};
};
// The glyphs from..to (overall indexes) in order; false when the walk fails.
bool glyphRunInfo(const SObject& object, int32_t from, int32_t to, std::vector<GlyphRunInfo>& out);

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
// The lowest character code of a glyph of a fourth-form font, or noCode. The font's face is asked
// for once, and its reverse map made on first use.
inline constexpr uint16_t noCode = 0xffff;
uint16_t codeForGlyph(SCharacter& font, int32_t glyph);
// The font engine's face of a fourth-form font, asked for once; null for other fonts or when the
// engine cannot read it.
FontFace* fourthFormFace(SCharacter& font);

// What scripts read as the text of the whole object: lines joined by "\n" from content version 10.
std::u16string staticTextOf(SObject& object);

} // namespace display
