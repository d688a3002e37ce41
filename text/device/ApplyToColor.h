#pragma once

#include <cstdint>

namespace display {
struct ColorTransform;
}

namespace text {

// ColorTransform::applyToColor: one ARGB colour through the transform, each channel clamped to
// 0..255; an identity (disabled) transform gives the colour back.
uint32_t applyToColor(const display::ColorTransform& transform, uint32_t argb);

} // namespace text
