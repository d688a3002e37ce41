#pragma once

#include <cstdint>

namespace stage3d::qtf {

// Software decoders of GPU blocks into 32-bit texels in the order blue, green, red, alpha, rows top
// to bottom, `width` x `height` texels. Blocks are in raster order of the level's 4 x 4 grid (at
// least one block each way); texels of a block outside the level are dropped.
void decodeDxt1(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// 16-byte blocks: the alpha block, then a colour block decoded as DXT1 (three colours included).
void decodeDxt5(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// Texels read as alpha, Cg, Co, Y (chroma offset by 128) rewritten as blue, green, red, alpha.
void yCoCgToBgra(uint8_t* texels, uint64_t count);

} // namespace stage3d::qtf
