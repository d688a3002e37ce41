#pragma once

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"

#include <string>

namespace fonts::testing {

// One pixel in layout units.
constexpr int32_t px = 2048;

// The host answers 1 for engine features 0 to 3 (one paragraph per block, the pair-spacing rule
// set, tracking by the left neighbour's size, odd priorities skipped while fitting).
inline uint32_t hostFeatures(EngineAllocator*, uint32_t feature)
{
    return feature <= 3 ? 1 : 0;
}

inline ElementArray* makeTextArray(EngineAllocator* allocator, EngineError* error, const std::u16string& text,
                                   int32_t paragraphLevel = 0)
{
    ElementArray* array = ElementArray::create(allocator, error, paragraphLevel);
    array->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), decodeUtf16, 0);
    return array;
}

} // namespace fonts::testing
