#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct ElementArray;

// Brahmic scripts and Khmer: syllables are classified, their basic forms built feature by
// feature, reordered into visual order, then given their presentation forms.
class IndicShaper
{
public:
    static uint32_t prepare(ElementArray* array, uint32_t first, uint32_t end);
    static uint32_t prepareKhmer(ElementArray* array, uint32_t first, uint32_t end);
    static uint32_t shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase);
    // Bits 0-2 type, 3 split vowel, 4-7 position or consonant form; 0 outside the syllable scripts.
    static uint32_t category(uint32_t code);
};

} // namespace fonts
