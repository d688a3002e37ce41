#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/SwfReader.h"

#include <array>
#include <cstdint>
#include <vector>

namespace display {

class Scale9Grid;

class DisplayList;
class Rasterizer;
class ScriptPlayer;
struct RColor;

// Reads the style arrays and records of a shape or morph shape out of the character's tag bytes,
// making one fill record per style with its paint prepared for the device matrix. Lives on the
// caller's stack; the fill records it made belong to it until the caller takes them.
class ShapeParser {
public:
    enum LineStyleForm : uint8_t { LineStyle1 = 0, LineStyleFlagsByte = 1, LineStyle2 = 2 };
    enum RecordResult : int { EdgeRecord = 0, EndRecord = 128 };
    enum StyleChange : int { MoveTo = 1, FillStyle0 = 2, FillStyle1 = 4, LineStyleChange = 8, NewStyles = 16 };
    enum LineFlags : uint16_t {
        PixelHinting = 0x1,
        NoVScale = 0x2,
        NoHScale = 0x4,
        HasFill = 0x8,
        JoinMask = 0x30,
        JoinMiter = 0x20,
        NoClose = 0x400,
    };
    static constexpr uint16_t defaultMiterLimit = 768;
    static constexpr int32_t gridPointUnset = 0x7FFFFFF;

    struct LineStyle {
        RColor* colour = nullptr;
        // Device units once read.
        uint16_t width = 0;
        // Twips as the record gives it (interpolated for morphs), before any scaling.
        uint16_t recordWidth = 0;
        uint16_t miterLimit = defaultMiterLimit;
        uint16_t flags = 0;
    };

    // One edge in device units; a straight edge has its control at the midpoint. The local points
    // are the same edge in the shape's own twips, before the matrix or grid.
    struct Edge {
        SPOINT start;
        SPOINT control;
        SPOINT anchor;
        SPOINT localStart;
        SPOINT localControl;
        SPOINT localAnchor;
        bool straight = false;
    };

    ShapeParser(DisplayList* displayList, ScriptPlayer* movie, const uint8_t* data, int32_t start, int32_t end, const MATRIX& matrix);
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    bool readStyles();
    // Glyph mode: a font's glyph shape carries no style arrays; its one fill is the given colour
    // (owned by the caller) and a style change that brings new styles is malformed.
    bool readGlyphStyles(RColor* colour);
    // The morph arrays; every style must begin before the end shape's edges.
    bool readMorphStyles(int32_t endEdgesOffset);
    bool readFillStyle(RColor& colour);
    bool readMorphFillStyle(RColor& colour);
    // Works out the fill's device-to-paint matrix and, with build, its paint cache; under a grid
    // the cache waits for finishGridFills.
    void prepareFill(RColor& colour, bool build, const MATRIX* extra, int flags);
    // Under a grid, after the edges: each bitmap or gradient fill whose extents the walk collected
    // (bounds[0] as drawn, bounds[1] through the grid, both in shape twips) has its paint mapped
    // from the one onto the other, then every fill's paint cache is built.
    void finishGridFills();
    // EdgeRecord with the edge filled in, EndRecord, or the style-change flags.
    int readRecord(Edge& edge);
    uint32_t readColor() { return reader.readColor(alpha); }

    // Hands the fill records over to the caller, who frees them with RColor::deleteList.
    RColor* takeColors();
    RColor* colors() const { return colors_; }
    bool error() const { return reader.error(); }

    int32_t fillCount() const { return fillCount_; }
    int32_t lineCount() const { return lineCount_; }
    RColor* fillAt(int32_t index) const { return fills_[index]; }
    const LineStyle& lineAt(int32_t index) const { return lines_[index]; }
    LineStyle& lineAt(int32_t index) { return lines_[index]; }
    // One clip fill in every fill slot (with createClip); no line colours in any case.
    void useClipFills(RColor* clip);
    int32_t pixelScale() const;
    // A shape point in device units.
    SPOINT mapPoint(SPOINT p) const;
    int32_t version() const;

    SwfReader reader;
    DisplayList* displayList;
    ScriptPlayer* movie;
    MATRIX matrix;
    // Points go through the grid's cells instead of the matrix when set.
    const Scale9Grid* grid = nullptr;
    ColorTransform colorTransform;
    int32_t ratio = 0;
    Rasterizer* rasterizer = nullptr;
    int32_t styleBase = 0;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    bool alpha = false;
    bool forceSmoothing = false;
    bool buildCaches = true;
    bool lenient = false;
    bool glyphMode = false;
    uint8_t lineStyleForm = LineStyle1;
    int32_t fill0 = 0;
    int32_t fill1 = 0;
    int32_t line = 0;
    SPOINT pen;
    SPOINT currentPoint;

private:
    static constexpr int32_t inlineFills = 255;
    static constexpr int32_t inlineLines = 127;

    RColor* newColour(int32_t number);
    bool reserveFills(int32_t count);
    bool reserveLines(int32_t count);
    int32_t readFillCount();
    int32_t readLineCount();
    uint16_t readLineFlags();
    int32_t scaleWidth(int32_t width, uint16_t flags, int32_t divisor) const;
    bool readLineFill(RColor& colour, uint16_t flags);
    bool readGradient(RColor& colour, uint8_t type, bool morph);
    void readBitmapFill(RColor& colour, uint8_t type, bool morph);
    void setSolid(RColor& colour, uint32_t argb);
    uint32_t readMorphColor();
    bool readStyleBits();
    // Per channel at the ratio.
    uint32_t interpolateColor(uint32_t start, uint32_t end) const;
    int32_t interpolate(int32_t start, int32_t end) const;
    MATRIX interpolateMatrix(const MATRIX& start, const MATRIX& end) const;

    RColor* colors_ = nullptr;
    int32_t fillCount_ = 0;
    int32_t lineCount_ = 0;
    RColor** fills_ = nullptr;
    LineStyle* lines_ = nullptr;
    std::array<RColor*, inlineFills + 1> inlineFillSlots_;
    std::array<LineStyle, inlineLines + 1> inlineLineSlots_;
    std::vector<RColor*> allocatedFills_;
    std::vector<LineStyle> allocatedLines_;
};

// Sets a gradient or bitmap fill's device-to-paint matrix from its paint matrix and the object's
// matrix to device units at raster scale s; an uninvertible mapping leaves the identity.
void setPaintInverse(RColor& colour, const MATRIX& paint, const MATRIX& objectToDevice, int32_t s, int32_t version);

} // namespace display
