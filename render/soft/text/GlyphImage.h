#pragma once

#include "render/soft/text/GlyphOutline.h"

#include <cstdint>
#include <vector>

namespace render {

// How a normalized outline is rendered into a glyph image: x' = tx + a·x + b·y, y' = ty + c·x + d·y.
struct GlyphRenderParameters {
    enum Mode : int32_t { Grey = 0, HorizontalLcd = 1, HorizontalLcdReversed = 2, VerticalLcd = 3, VerticalLcdReversed = 4 };
    static constexpr int32_t hintOutline = 3;
    float a = 1;
    float b = 0;
    float tx = 0;
    float c = 0;
    float d = 1;
    float ty = 0;
    // The text engine's own values, carried through unread.
    float engineValues[3] = {};
    int32_t mode = Grey;
    int32_t hinting = 0;
    // Distances in pixels, positive inside: coverage ramps from 0 at the inside cutoff to 255 at the outside one.
    float insideCutoff = 0;
    float outsideCutoff = 0;
    float passedValue = 0;
    float passedScale = 1;
    int32_t fringeLimiting = 0;
    float fringeStrength = 0;
    float hintingParameter = 0;
};

// Signed distances to an outline, positive inside; cell (i, j) stands for the pixel point (i·xStep, j·yStep).
struct DistanceGrid {
    static constexpr float far = -1000;
    int32_t width = 0;
    int32_t height = 0;
    float xStep = 1;
    float yStep = 1;
    float xScale = 1;
    float yScale = 1;
    float* cells = nullptr;

    float& at(int32_t i, int32_t j) { return cells[i + width * j]; }
    void clear();
};

// An outline mapped to image pixels and flattened to moves and lines.
struct GlyphSegments {
    int32_t kind = 0;
    float strokeWidth = 0;
    std::vector<OutlineElement> elements;

    bool isStroked() const { return kind == GlyphOutlineRecord::stroked; }
};

// One allocation: this header, the extra words, then the pixels (rows of width bytes, or of width
// 32-bit pixels when the format is not 0).
struct GlyphImage {
    static constexpr uint16_t bytePixels = 0;
    static constexpr uint16_t wordPixels = 1;
    uint16_t format = bytePixels;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t extraCount = 0;
    uint32_t* extra = nullptr;
    uint8_t* pixels = nullptr;
    int32_t refCount = 0;

    uint32_t bytesPerPixel() const { return format == bytePixels ? 1 : 4; }
    uint32_t* wordPixelsBegin() { return reinterpret_cast<uint32_t*>(pixels); }
};

// Null when memory is short; sizes beyond 32 bits end the process.
GlyphImage* newGlyphImage(uint16_t format, uint16_t width, uint16_t height, uint16_t extraWords);
void freeGlyphImage(GlyphImage* image);
// Header, extra words and pixels.
uint32_t glyphImageSize(const GlyphImage& image);

void renderGlyphImage(const NormalizedOutline& outline, const GlyphRenderParameters& parameters, GlyphImage& image);
// A width × height grid of signed distances over the unit square, for measuring a glyph's edges; false
// when the outline gives no segments. The grid's cells must hold width × height floats.
bool renderAnalysisGrid(const NormalizedOutline& outline, DistanceGrid& grid, int32_t width, int32_t height, float radius);

// False when the outline gives nothing to render.
bool buildSegments(const NormalizedOutline& outline, const GlyphRenderParameters& parameters, GlyphSegments& segments);
void distanceBand(const GlyphSegments& segments, const GlyphRenderParameters& parameters, DistanceGrid& grid);
void markInside(const GlyphSegments& segments, DistanceGrid& grid);
void coverageFromDistance(DistanceGrid& grid, const GlyphRenderParameters& parameters, int32_t mode, GlyphImage& image);
void vertexDisc(float x, float y, DistanceGrid& grid, float radius);

} // namespace render
