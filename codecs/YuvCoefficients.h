#pragma once

#include <cstdint>

namespace codecs {

// The luma weights of blue and red of a YUV colour matrix: 1 ITU-R BT.709, 2 SMPTE 240M, 3 FCC,
// anything else ITU-R BT.601.
struct YuvCoefficients
{
    double kb;
    double kr;
};

inline YuvCoefficients yuvCoefficients(int32_t matrix)
{
    switch (matrix) {
    case 1: return {0.0722, 0.2126};
    case 2: return {0.087, 0.212};
    case 3: return {0.11, 0.3};
    default: return {0.114, 0.299};
    }
}

} // namespace codecs
