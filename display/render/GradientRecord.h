#pragma once

#include <cstdint>

namespace display {

struct ColorTransform;

// The stops of one gradient fill. Stop colours are packed R << 24 | G << 16 | B << 8 | A.
struct GradientRecord {
    static constexpr int maxStops = 16;
    enum Spread : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };

    // May claim more stops than the arrays hold until a colour transform clamps it.
    int32_t count = 0;
    uint8_t ratios[maxStops] = {};
    uint32_t colors[maxStops] = {};
    uint8_t spread = Pad;
    uint8_t interpolation = 0;
    // 8.8 fixed; 0 for every type but the focal gradient.
    int16_t focalPoint = 0;
};

// Applies an active transform to every stop colour, clamping the stop count to 16 first.
void applyColorTransformToGradient(const ColorTransform& transform, GradientRecord& gradient);

} // namespace display
