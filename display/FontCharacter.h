#pragma once

#include "display/CurveSegment.h"
#include "display/FontFace.h"
#include "display/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace display {

class SCharacter;

// A face's glyph outline walked as curve segments in twips: what lets text draw glyphs through
// the shape machinery.
class GlyphOutlineWalk {
public:
    static constexpr uint16_t noGlyph = 0xffff;
    enum SegmentResult : int { Segment = 0, Moved = 1, End = 128 };

    explicit GlyphOutlineWalk(FontFace* face) : face_(face) {}

    FontFace* face() const { return face_; }
    // The outline as seen through the matrix, y flipped, without translation.
    bool loadGlyphOutline(uint16_t glyph, const MATRIX& m);
    // Next segment in twips, mapped by m when given.
    int nextOutlineSegment(const MATRIX* m, CurveSegment& segment);

private:
    SPOINT toTwips(SPOINT p, const MATRIX* m) const;

    FontFace* face_;
    std::vector<OutlineCommand> outline_;
    size_t cursor_ = 0;
    SPOINT pen_;
};

// A font character bound to a face of the font engine: glyph lookup and the outline walk.
class FontCharacter : public GlyphOutlineWalk {
public:
    FontCharacter(SCharacter& character, FontFace* face) : GlyphOutlineWalk(face), character_(character) {}

    SCharacter& character() const { return character_; }
    uint16_t glyphIndex(uint32_t code) const;

private:
    SCharacter& character_;
};

} // namespace display
