#include "stage3d/TextureFormat.h"

#include <cstring>

namespace stage3d {

namespace {

constexpr TextureFormatInfo kFormats[kTextureFormatCount] = {
    {"", 0, 0, false, 0, 0, 0},
    {"bgra", 4, 0, true, 0, 1, 1},
    {"rgbaHalfFloat", 8, 3, true, 0, 1, 2},
    {"rgFloat", 8, 2, true, 5, 1, 3},
    {"rgbaFloat", 16, 2, true, 0, 1, 4},
    {"rFloat", 4, 2, true, 4, 1, 5},
    {"compressed", 8, 0, false, 1, 4, 6},
    {"rgHalfFloat", 4, 2, true, 5, 1, 7},
    {"compressedAlpha", 16, 0, false, 2, 4, 8},
    {"bgrPacked565", 2, 0, true, 0, 1, 9},
    {"bgraPacked4444", 2, 0, true, 0, 1, 10},
    {"bgraSRGB", 4, 2, false, 0, 1, 1},
    {"compressedSRGB", 8, 2, false, 1, 4, 6},
    {"compressedAlphaSRGB", 16, 2, false, 2, 4, 8},
    {"compressedYCoCgAlpha", 16, 2, false, 6, 4, 14},
    {"compressedYCoCgAlphaSRGB", 16, 2, false, 6, 4, 14},
};

} // namespace

const TextureFormatInfo& textureFormat(int32_t code)
{
    return code > 0 && code < kTextureFormatCount ? kFormats[code] : kFormats[0];
}

int32_t textureFormatCode(const char* name)
{
    if (!name)
        return 0;
    for (int32_t code = 1; code < kTextureFormatCount; ++code)
        if (std::strcmp(kFormats[code].name, name) == 0)
            return code;
    return 0;
}

bool isDxtFormat(int32_t code)
{
    return code >= 6 && code <= 13 && ((0xC5u >> (code - 6)) & 1) != 0;
}

} // namespace stage3d
