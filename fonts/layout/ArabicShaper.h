#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct ElementArray;

// Joining forms of Arabic letters, then the general features with the positional forms.
class ArabicShaper
{
public:
    static uint32_t prepare(ElementArray* array, uint32_t first, uint32_t end);
    static uint32_t shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase);
};

} // namespace fonts
