#pragma once

#include "display/ColorTransform.h"

#include <cstdint>

namespace fonts {
struct FontFace;
}

namespace text {

// A glyph of a text-engine line: position in 1/2048 twips, glyph id.
struct DeviceGlyph
{
    int32_t x;
    int32_t y;
    uint32_t glyph;
};

// The font record of a glyph run: engine face, size (1/2048 twips), ARGB colour, rotation code.
struct DeviceGlyphRunFont
{
    fonts::FontFace* face;
    int32_t size;
    uint32_t color;
    uint32_t rotation;
};

// The matrix record of a glyph run: float coefficients, integer translation (twips), and the
// colour transform of the line's object.
struct DeviceGlyphRunMatrix
{
    float a, b, c, d;
    int32_t tx, ty;
    display::ColorTransform colorTransform;
};

// The target surface's update bracket, opened around drawing under a clip.
class SurfaceUpdateBracket
{
public:
    virtual void open() = 0;
    virtual void close(int32_t closeArgument) = 0;

protected:
    ~SurfaceUpdateBracket() = default;
};

} // namespace text
