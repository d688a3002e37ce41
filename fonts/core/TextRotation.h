#pragma once

#include <cstdint>

namespace fonts {

// Quarter turns: 0 none, 1 270°, 2 180°, 3 90° clockwise.
using TextRotationCode = uint32_t;

inline TextRotationCode combineTextRotation(TextRotationCode a, TextRotationCode b)
{
    return (a + b) & 3;
}

inline bool isSidewaysRotation(TextRotationCode code)
{
    return (code & 1) != 0;
}

void rotateExtents(TextRotationCode code, int32_t& a, int32_t& b, int32_t& c, int32_t& d);

} // namespace fonts
