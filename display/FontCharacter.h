#pragma once

#include "display/CurveSegment.h"
#include "display/FontFace.h"
#include "display/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace display {

class SCharacter;

// A font character bound to a face of the font engine: glyph lookup and the outline walk that
// lets text draw glyphs through the shape machinery.
class FontCharacter {
public:
    static constexpr uint16_t noGlyph = 0xffff;
    enum SegmentResult : int { Segment = 0, Moved = 1, End = 128 };

    FontCharacter(SCharacter& character, FontFace* face) : character_(character), face_(face) {}

    SCharacter& character() const { return character_; }
    uint16_t glyphIndex(uint32_t code) const;
    // The outline as seen through the matrix, y flipped, without translation.
    bool loadGlyphOutline(uint16_t glyph, const MATRIX& m);
    // Next segment in twips, mapped by m when given.
    int nextOutlineSegment(const MATRIX* m, CurveSegment& segment);

private:
    SPOINT toTwips(SPOINT p, const MATRIX* m) const;

    SCharacter& character_;
    FontFace* face_;
    std::vector<OutlineCommand> outline_;
    size_t cursor_ = 0;
    SPOINT pen_;
};

} // namespace display
