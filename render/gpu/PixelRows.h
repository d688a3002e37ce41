#pragma once

#include <cstdint>

namespace render {

// Copies a row of 32-bit pixels with bytes 0 and 2 exchanged (BGRA to RGBA and back), as GL and
// the platform's bitmaps disagree on the order. The two rows may be the same.
void copyRowSwappingRedBlue(const uint8_t* from, uint8_t* to, int32_t pixels);

} // namespace render
