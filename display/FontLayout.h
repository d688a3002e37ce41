#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace display {

class SCharacter;

// The code and layout tables of an embedded font of the second or third form, in its em units.
struct FontLayout {
    std::unordered_map<uint16_t, uint16_t> glyphOfCode;
    std::vector<int16_t> advances;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t unitsPerEm = 1024;

    // Empty tables (1024 units) for fonts without a layout, of the fourth form, or whose tables lie
    // outside their data.
    static FontLayout read(const SCharacter& font);
    // The glyph's box (0, advance, -ascent, descent) in em units, read without building the tables;
    // false where read would give no layout or the glyph lies outside it.
    static bool glyphBox(const SCharacter& font, int32_t glyph, SRECT& out);
};

} // namespace display
