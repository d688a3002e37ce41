#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace display {

class FontFace;
class IGPURenderInterface;
class Rasterizer;
class SObject;
struct RColor;
struct RenderTransform;

// One glyph of a text-engine line: the face's outline under outline (pixels per em, font y up,
// rotation and slant included) with its origin at (x, y) in line coordinates (twips).
struct TextLineGlyph {
    FontFace* face = nullptr;
    uint16_t glyph = 0;
    MATRIX outline;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t color = 0xff000000;
    // A glyph of a platform font: the device draws it where the line's view takes device text.
    bool device = false;
};

// The line behind a text line object (kind 14): its ink bounds in its own coordinates and, on every
// draw, its glyphs.
class TextLineView {
public:
    using Draw = std::function<void(std::vector<TextLineGlyph>& glyphs)>;

    virtual ~TextLineView() = default;
    virtual SRECT inkBounds() const = 0;
    // Hands the line's glyphs to draw. Their faces may be purged by another thread at any other
    // time: their outlines are read inside draw only.
    virtual void paint(const Draw& draw) = 0;
    // Lines of older content ask for anti-aliasing: their glyphs are anti-aliased only at a scale
    // of at least one, unskewed, and up to the size limit.
    virtual bool antiAliasingRequested() const { return false; }
    // Platform-font glyphs are drawn by the device at every render (drawDeviceText) rather than
    // from their outlines.
    virtual bool drawsDeviceText() const { return false; }
    // Draws the line's platform-font glyphs through the device into the pass, inside clip (or none)
    // and the transform's blend layers.
    virtual void drawDeviceText(SObject& /*object*/, const RenderTransform& /*rt*/, Rasterizer& /*rasterizer*/,
                                RColor* /*clip*/)
    {
    }
    // The same through the GPU renderer, which draws the device's drawing as a bitmap.
    virtual void drawDeviceText(SObject& /*object*/, const RenderTransform& /*rt*/, IGPURenderInterface& /*gpu*/) {}
};

} // namespace display
