#pragma once

#include <cstdint>

namespace fonts {
struct FontFace;
}

namespace text {

// Takes the glyphs a device run lays out as outlines to be filled, instead of pixels in a bitmap:
// the software rasterizer draws a field's device text this way, at any scale.
class DeviceGlyphSink
{
public:
    virtual ~DeviceGlyphSink() = default;
    // A run begins: its baseline origin as the field gave it, its size in points and its colour.
    virtual void beginRun(int32_t x, int32_t y, double pointSize, uint32_t color) = 0;
    // A glyph of the face (the format's or a fallback's) at pen points from the run's origin.
    virtual void placeGlyph(fonts::FontFace* face, uint16_t glyph, double pen) = 0;
};

} // namespace text
