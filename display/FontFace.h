#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace display {

// One outline command of a glyph: 1 move, 2 line, 3 quadratic (control, then point); 16.16 units.
struct OutlineCommand {
    enum Kind : uint8_t { Move = 1, Line = 2, Quadratic = 3 };
    uint8_t kind = Move;
    SPOINT control;
    SPOINT point;
};

// What font characters need of a face of the font engine.
class FontFace {
public:
    virtual ~FontFace() = default;
    // False on error; glyph 0 means the face has no glyph for the code.
    virtual bool glyphForCode(uint32_t code, uint16_t& glyph) = 0;
    // The glyph's outline under a 2x2 16.16 matrix {a, b, c, d}; false on error.
    virtual bool outline(uint16_t glyph, const int32_t matrix[4], std::vector<OutlineCommand>& out) = 0;
    // 0 when the face cannot be scaled.
    virtual uint32_t glyphCount() = 0;
};

} // namespace display
