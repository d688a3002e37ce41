#pragma once

#include <cstdint>

namespace text {

// Where the text natives keep their values in a layout element's client area: the graphic element
// (graphics only), the colour word with alpha in bits 24-31, and the font description's weight,
// posture, hinting and rendering mode.
constexpr uint32_t kClientGraphic = 0;
constexpr uint32_t kClientColour = 8;
constexpr uint32_t kClientWeight = 12;
constexpr uint32_t kClientPosture = 13;
constexpr uint32_t kClientHinting = 14;
constexpr uint32_t kClientRenderingMode = 15;

} // namespace text
