#pragma once

#include "tools/moviewriter/TagBody.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tools {

// Collects the styles and records of one shape and writes them as the shape tags store them:
// style arrays, then bit-packed style-change and edge records with the fewest bits that hold them.
class ShapeBuilder {
public:
    struct Gradient {
        uint8_t spread = 0;        // 0 pad, 1 reflect, 2 repeat
        uint8_t interpolation = 0; // 0 normal RGB, 1 linear RGB
        std::vector<std::pair<uint8_t, uint32_t>> stops; // ratio, 0xAARRGGBB
        int16_t focalPoint = 0;    // 8.8, focal gradients only
    };
    struct FillStyle {
        uint8_t type = 0; // 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40-0x43 bitmap
        uint32_t color = 0xFF000000u;
        Matrix matrix;
        Gradient gradient;
        uint16_t bitmapId = 0;
    };
    struct LineStyle {
        uint16_t width = 20;
        uint32_t color = 0xFF000000u;
        // The second line style form (shape 4): caps, join, scaling flags and an optional fill.
        uint16_t flags = 0;
        uint16_t miterLimit = 0x300;
        bool hasFill = false;
        FillStyle fill;
    };
    struct StyleSet {
        std::vector<FillStyle> fills;
        std::vector<LineStyle> lines;
    };
    static constexpr uint16_t lineHasFill = 0x0008;
    static constexpr uint16_t lineNoHScale = 0x0004;
    static constexpr uint16_t lineNoVScale = 0x0002;
    static constexpr uint16_t lineJoinMiter = 0x0020;

    // Shape tag version 1 to 4; 3 and 4 carry alpha, 4 the second line style form.
    explicit ShapeBuilder(int version) : version_(version) { sets_.emplace_back(); }

    int version() const { return version_; }
    bool hasAlpha() const { return version_ >= 3; }
    StyleSet& styles() { return sets_.back(); }
    // Starts a new style set with a style-change record.
    void newStyles();
    // Style indices from 1 (0 is none); -1 leaves one unchanged.
    void useStyles(int fill0, int fill1, int line);
    void moveTo(int32_t x, int32_t y);
    void lineBy(int32_t dx, int32_t dy);
    void curveBy(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY);
    void setBounds(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    void setEdgeBounds(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    void setWindingRule(bool winding) { winding_ = winding; }

    // The tag body after the character id: bounds, (edge bounds and flags for 4) and the shape.
    TagBody body() const;
    // The shape alone (style arrays and records), as fonts and morph shapes embed it.
    void writeShape(TagBody& out) const;
    // Records only, with the given index widths (glyph outlines carry no style arrays).
    void writeRecords(TagBody& out, int fillBits, int lineBits) const;
    void writeFillStyle(TagBody& out, const FillStyle& fill) const;
    // Bounds of the pen path (edge bounds) and of the path widened by the lines (shape bounds).
    void bounds(int32_t edge[4], int32_t shape[4]) const;
    static int indexBits(size_t count);

private:
    struct Record {
        enum Kind { StyleChange, Straight, Curved } kind = StyleChange;
        int set = -1; // a new style set starts here
        bool move = false;
        int32_t x = 0, y = 0;
        int fill0 = -1, fill1 = -1, line = -1;
        int32_t dx = 0, dy = 0, ax = 0, ay = 0;
    };
    Record& styleChange();
    void include(int32_t x, int32_t y);
    void writeStyleArrays(TagBody& out, const StyleSet& set) const;
    void writeStraight(TagBody& out, int32_t dx, int32_t dy) const;

    int version_;
    std::vector<StyleSet> sets_;
    std::vector<Record> records_;
    int32_t penX_ = 0, penY_ = 0;
    bool hasPoints_ = false;
    int32_t box_[4] = {0, 0, 0, 0};
    bool hasBounds_ = false, hasEdgeBounds_ = false;
    int32_t bounds_[4] = {}, edgeBounds_[4] = {};
    bool winding_ = false;
};

} // namespace tools
