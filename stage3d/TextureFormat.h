#pragma once

#include <cstdint>

namespace stage3d {

// Texture format codes 1-15; index 0 of the table is no format.
struct TextureFormatInfo
{
    const char* name;
    uint8_t bytesPerUnit;  // per texel, or per 4 x 4 block when minimumSize is 4
    uint8_t minimumProfile;
    bool renderable;
    uint8_t readKind;      // sampler read mode the shader must declare
    uint8_t minimumSize;   // also the block dimension
    uint8_t canonical;     // the format whose pixel layout uploads use
};

constexpr int32_t kTextureFormatCount = 16;

// The record of a code; code 0 and codes outside 1-15 answer the empty record.
const TextureFormatInfo& textureFormat(int32_t code);
// The code of a script format name, 0 for none.
int32_t textureFormatCode(const char* name);
bool isDxtFormat(int32_t code);

} // namespace stage3d
