#pragma once

#include "render/soft/text/GlyphImage.h"

#include <cstdint>

namespace render {

struct PlacementParameters {
    enum Fitting : int32_t { NoFitting = 0, WholePixels = 1, Thirds = 2, HintOutline = 3 };
    float penX = 0;
    float penY = 0;
    // Points; 72 dots per inch means no resolution scaling.
    float size = 0;
    int32_t resolution = 72;
    float xScale = 1;
    float yScale = 1;
    float rotationCentreX = 0;
    float rotationCentreY = 0;
    // Radians.
    float rotation = 0;
    int32_t mode = GlyphRenderParameters::Grey;
    int32_t fitting = NoFitting;
    float insideCutoff = 0;
    float outsideCutoff = 0;
    float passedValue = 0;
    int32_t fringeLimiting = 0;
    float fringeStrength = 0;
};

// Where a glyph image lies on the target, in whole pixels. phase: 1 when fitted without a sub-pixel step,
// 0 or 2 when a third of a pixel was taken off or added.
struct ImagePlacement {
    int32_t originX = 0;
    int32_t originY = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t phase = 1;
};

// Scales before and after fitting (times the outline's scale) and the shifts the fitting applied, in pixels.
struct PlacementShifts {
    float unfittedXSize = 0;
    float unfittedYSize = 0;
    float fittedXSize = 0;
    float fittedYSize = 0;
    float xShift = 0;
    float yShift = 0;
};

// What placing a glyph again at another pen position needs, kept with its cached image.
struct PlacementRecord {
    enum Flags : uint32_t {
        Fitted = 1,
        HorizontalSubpixel = 2,
        VerticalSubpixel = 4,
        ThirdsUsed = 8,
        XZoneUsed = 16,
        YZoneUsed = 32,
    };
    uint32_t flags = 0;
    // Stem and top positions in normalized units.
    float stemX = 0;
    float topY = 0;
    float offsetX = 0;
    float offsetY = 0;
    float fittedXScale = 0;
    float fittedYScale = 0;
    float unfittedYScale = 0;
    float unfittedXSize = 0;
    float unfittedYSize = 0;
    float fittedXSize = 0;
    float fittedYSize = 0;
};

// Fits a normalized outline to the pixel grid by its zones and says where and how it renders. centre:
// pixel centres lie on whole coordinates. Without an outline only the image size is cleared.
void placeGlyph(const NormalizedOutline* outline, const PlacementParameters& parameters, GlyphRenderParameters& render,
            ImagePlacement& image, PlacementShifts& shifts, PlacementRecord* record, bool centre);
// Normalizes the record's outline and zones on the spot and places it.
void placeOutline(const GlyphOutlineRecord& outline, const PlacementParameters& parameters, GlyphRenderParameters& render,
            ImagePlacement& image, PlacementShifts& shifts, PlacementRecord* record, bool centre);
// A glyph whose scaled outline is then turned, slanted or mirrored about the pen by the linear map
// (xx, xy, yx, yy): placed as under rotation, so neither fitted nor hinted.
void placeOutlineMapped(const GlyphOutlineRecord& outline, const PlacementParameters& parameters, const float linear[4],
            GlyphRenderParameters& render, ImagePlacement& image, bool centre);
// The same glyph at a new pen position, from its record; the image keeps its size.
void replaceGlyph(const PlacementParameters& parameters, const PlacementRecord& record, ImagePlacement& image,
            PlacementShifts& shifts, bool centre);

} // namespace render
