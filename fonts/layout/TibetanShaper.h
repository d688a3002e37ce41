#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct ElementArray;

// Tibetan: vowel signs decomposed and the marks of each stack sorted into their canonical order.
class TibetanShaper
{
public:
    static uint32_t prepare(ElementArray* array, uint32_t first, uint32_t end);
    static uint32_t shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase);
};

} // namespace fonts
