#pragma once

#include "render/soft/raster/LanePixel.h"

#include <cstdint>
#include <memory>

namespace display {
struct ColorTransform;
}

namespace render {

// Four 256-entry channel tables (red, green, blue, alpha) applied to working pixels.
struct ColorTransformTable {
    enum Mode : uint8_t { plain = 0, premultiplied = 1, alphaMultiplyOnly = 3 };

    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t mode = plain;
    int32_t alphaMultiplier = 256;
};

// table[i] = clamp255(((add << 8) + mult·i) >> 8).
void makeChannelTable(int32_t mult, int32_t add, uint8_t table[256]);
// Null when the transform changes nothing the table would do.
std::unique_ptr<ColorTransformTable> makeTransformTable(int32_t contentVersion, const display::ColorTransform& transform,
                                                        bool translucent);
void applyTransformTable(const ColorTransformTable& table, LanePixel* pixels, int32_t count);

} // namespace render
