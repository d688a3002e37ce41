#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace display {

class ShapeBuilder;
class SObject;

// One fill or stroke of a drawing read back with the segments it paints: path commands 1 (move),
// 2 (line) and 3 (curve) with their points in twips.
struct ReadbackStyle {
    enum Fill : uint8_t { Solid, Gradient, Bitmap };
    Fill fill = Solid;
    // Solid fills: straight ARGB.
    uint32_t argb = 0;
    // Gradient and bitmap fills: the drawing's fill command, valid while the drawing is unchanged.
    const uint8_t* fillCommand = nullptr;
    // The drawing's matrix (into the read object's twips) that the fill's own matrix is followed by.
    MATRIX placement;
    // Twips; 0 for an area fill.
    int32_t lineWidth = 0;
    int32_t winding = 1;
    std::vector<int32_t> commands;
    std::vector<float> points;
};

// Turns the drawings of display objects back into their fills, strokes and paths, each style in the
// order the drawing began it; path and triangle commands come back as moves, lines and curves.
class GraphicsReadback {
public:
    // The object's drawing, and with recurse those of its visible descendants placed by their matrices.
    // An invisible object reads back nothing.
    static std::vector<ReadbackStyle> read(const SObject& object, bool recurse);
    // One drawing through a matrix (identity for the object's own coordinates).
    static void readDrawing(const ShapeBuilder& builder, int32_t version, const MATRIX& placement, std::vector<ReadbackStyle>& out);
};

} // namespace display
