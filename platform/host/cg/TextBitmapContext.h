#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::cg {

class Font;

// A CoreGraphics bitmap context over caller-owned pixels, as far as text drawing needs it: the
// graphics state stack (transform, rectangle clip, fill and stroke colours, line width, font, font
// size, text matrix, text position, drawing mode, character spacing), solid rectangle fills,
// one-pixel line strokes, and glyphs drawn as FreeType grey coverage of the font's face. User space
// has y up, with the origin at the bottom-left corner. Pixels are 32-bit in the byte orders of
// bitmap info 8194 (B, G, R, A premultiplied) and 8198 (B, G, R, unused).
class TextBitmapContext
{
public:
    static constexpr uint32_t kPremultipliedBGRA = 8194;
    static constexpr uint32_t kBGRX = 8198;
    static constexpr int32_t kTextFill = 0;

    // rowBytes may be negative (pixels then names the top row of a bottom-up store). Other bitmap
    // infos make a context that draws nothing.
    TextBitmapContext(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, uint32_t bitmapInfo);
    TextBitmapContext(const TextBitmapContext&) = delete;
    TextBitmapContext& operator=(const TextBitmapContext&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    void saveGState();
    // Unbalanced restores are ignored.
    void restoreGState();
    void translateCTM(double x, double y);
    void concatCTM(const AffineTransform& transform);
    const AffineTransform& ctm() const { return state_.ctm; }
    // Narrows the clip to the rectangle's device bounds.
    void clipToRect(double x, double y, double width, double height);

    // Components 0..1.
    void setFillColor(double red, double green, double blue, double alpha);
    void setStrokeColor(double red, double green, double blue, double alpha);
    void setLineWidth(double width) { state_.lineWidth = width; }
    void fillRect(double x, double y, double width, double height);
    // Pairs of points, each pair one segment; strokes are one pixel wide.
    void strokeLineSegments(const Point* points, int32_t count);

    void setTextDrawingMode(int32_t mode) { state_.textDrawingMode = mode; }
    void setTextMatrix(const AffineTransform& matrix) { state_.textMatrix = matrix; }
    void setCharacterSpacing(double spacing) { state_.characterSpacing = spacing; }
    void setTextPosition(double x, double y);
    // The context keeps what it needs of the font; null draws no glyphs.
    void setFont(const Font* font);
    void setFontSize(double size) { state_.fontSize = size; }
    // Glyphs from the text position, each followed by its advance (text space); the text position
    // moves past them.
    void showGlyphsWithAdvances(const uint16_t* glyphs, const Point* advances, int32_t count);
    // Glyphs at text-space positions.
    void showGlyphsAtPositions(const uint16_t* glyphs, const Point* positions, int32_t count);
    // The current font's glyphs for UTF-16 text, with their advances at the current size (text
    // space), as CTFontGetGlyphsForCharacters and CTFontGetAdvancesForGlyphs give them; a
    // character the font lacks gets glyph 0. Nothing without a font.
    void glyphsForCharacters(const std::u16string& text, std::vector<uint16_t>& glyphs, std::vector<Point>& advances) const;
    void flush() {}

    // The pixel at column x, row y counted from the top, as a B, G, R, A word (little-endian).
    uint32_t pixelAt(int32_t x, int32_t y) const;

private:
    struct ClipBox
    {
        int32_t left, top, right, bottom; // pixel rows from the top, right and bottom exclusive
    };
    struct State
    {
        AffineTransform ctm;
        ClipBox clip;
        uint8_t fill[4] = {0, 0, 0, 255}; // B, G, R, A premultiplied
        uint8_t stroke[4] = {0, 0, 0, 255};
        double lineWidth = 1;
        std::string fontPath;
        int32_t fontFaceIndex = 0;
        double fontSize = 0;
        AffineTransform textMatrix;
        int32_t textDrawingMode = kTextFill;
        double characterSpacing = 0;
    };

    bool drawable() const;
    void blendPixel(int32_t x, int32_t row, const uint8_t colour[4], uint32_t coverage);
    void drawGlyph(uint16_t glyph, double x, double y);

    uint8_t* pixels_;
    int32_t width_;
    int32_t height_;
    int32_t rowBytes_;
    uint32_t bitmapInfo_;
    State state_;
    std::vector<State> saved_;
};

} // namespace platform::cg
