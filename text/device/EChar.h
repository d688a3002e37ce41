#pragma once

#include <cstdint>

namespace text {

// A character of a text field's run: its UTF-16 code unit first; the devices read nothing else.
struct EChar
{
    uint16_t code;
    // The text field engine's own per-character data.
    uint16_t engineData[2];
};
static_assert(sizeof(EChar) == 6);

} // namespace text
