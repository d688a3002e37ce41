#pragma once

#include <array>
#include <cstdint>

namespace render {

// How one of the sixteen pixel formats goes to GL: the glTexImage2D internal format, format and
// type, the entry whose layout uploads take, bits per pixel, and whether red and blue are swapped.
struct TexturePixelFormat
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    int32_t uploadEntry;
    int32_t bits;
    bool swap;
};

using TexturePixelFormatTable = std::array<TexturePixelFormat, 16>;

// The table for a context: with 16-bit textures the 32-bit formats upload as 4444; with BGRA
// textures the B, G, R, A formats go up unswapped. Formats 10 and 13 (a spare fourth byte) go up
// as RGBA, the spare byte opaque: ES 2 refuses RGB textures from four-byte rows.
TexturePixelFormatTable texturePixelFormatTable(bool sixteenBitTextures, bool bgraTextures);

} // namespace render
