#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace display {

class FontFace;

// One glyph of a text-engine line: the face's outline under outline (pixels per em, font y up,
// rotation and slant included) with its origin at (x, y) in line coordinates (twips).
struct TextLineGlyph {
    FontFace* face = nullptr;
    uint16_t glyph = 0;
    MATRIX outline;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t color = 0xff000000;
};

// The line behind a text line object (kind 14): its ink bounds in its own coordinates and, on every
// draw, its glyphs.
class TextLineView {
public:
    virtual ~TextLineView() = default;
    virtual SRECT inkBounds() const = 0;
    virtual void paint(std::vector<TextLineGlyph>& glyphs) = 0;
    // Lines of older content ask for anti-aliasing: their glyphs are anti-aliased only at a scale
    // of at least one, unskewed, and up to the size limit.
    virtual bool antiAliasingRequested() const { return false; }
};

} // namespace display
