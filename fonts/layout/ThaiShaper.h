#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct ElementArray;

// Thai and Lao: SARA AM split, and for faces without substitutions the private-use variants that keep stacked marks apart.
class ThaiShaper
{
public:
    static uint32_t prepare(ElementArray* array, uint32_t first, uint32_t end);
    static uint32_t shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase);
};

} // namespace fonts
