#pragma once

#include <cstdint>

namespace stage3d::qtf {

// Software decoders of GPU blocks into 32-bit texels in the order blue, green, red, alpha, rows top
// to bottom, `width` x `height` texels. Blocks are in raster order of the level's 4 x 4 grid (at
// least one block each way); texels of a block outside the level are dropped.
void decodeDxt1(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// 16-byte blocks: the alpha block, then a colour block decoded as DXT1 (three colours included).
void decodeDxt5(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// 8-byte blocks in individual or differential mode; opaque.
void decodeEtc1(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// ETC1 colour blocks, then as many blocks of an alpha image whose green becomes each texel's alpha.
void decodeEtc1WithAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// 8-byte blocks in the four colour modes (individual, differential, T, H, planar); opaque.
void decodeEtc2(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// 16-byte blocks: an EAC alpha block, then an ETC2 colour block.
void decodeEtc2Eac(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// 4 bits a texel: 8-byte blocks of a grid of at least 2 x 2 in twiddled order, colours upscaled
// bilinearly from the four blocks around each texel, the grid wrapping at its edges.
void decodePvrtc(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// A PVRTC colour image, then a second one whose green becomes each texel's alpha.
void decodePvrtcWithAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
// The blocks of a PVRTC grid each way for a level: at least 2.
uint32_t pvrtcGridBlocks(uint32_t texels);
// Where block (x, y) of a PVRTC grid lies: y's bits on the even positions, x's on the odd ones,
// for as many bits as the shorter side needs, the longer side's high bits above them.
uint32_t pvrtcTwiddledIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY);
// Texels read as alpha, Cg, Co, Y (chroma offset by 128) rewritten as blue, green, red, alpha.
void yCoCgToBgra(uint8_t* texels, uint64_t count);

} // namespace stage3d::qtf
