#include "stage3d/qtf/QtfBlockDecoder.h"

#include <algorithm>

namespace stage3d::qtf {

namespace {

struct Colour {
    uint8_t b, g, r, a;
};

Colour expand565(uint32_t v)
{
    const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
    return {uint8_t(b << 3 | b >> 2), uint8_t(g << 2 | g >> 4), uint8_t(r << 3 | r >> 2), 255};
}

uint8_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t divisor)
{
    return uint8_t((wa * a + wb * b + (divisor == 3 ? 1 : 0)) / divisor);
}

// The four colours of a colour block; the three-colour case ends in opaque black.
void palette(const uint8_t* block, Colour out[4])
{
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8, c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    out[0] = expand565(c0);
    out[1] = expand565(c1);
    if (c0 > c1) {
        out[2] = {mix(out[0].b, out[1].b, 2, 1, 3), mix(out[0].g, out[1].g, 2, 1, 3), mix(out[0].r, out[1].r, 2, 1, 3), 255};
        out[3] = {mix(out[0].b, out[1].b, 1, 2, 3), mix(out[0].g, out[1].g, 1, 2, 3), mix(out[0].r, out[1].r, 1, 2, 3), 255};
    } else {
        out[2] = {mix(out[0].b, out[1].b, 1, 1, 2), mix(out[0].g, out[1].g, 1, 1, 2), mix(out[0].r, out[1].r, 1, 1, 2), 255};
        out[3] = {0, 0, 0, 255};
    }
}

// The eight alpha values of an alpha block and its 48 index bits.
void alphaPalette(const uint8_t* block, uint8_t out[8], uint64_t& indices)
{
    const uint32_t a0 = block[0], a1 = block[1];
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            out[k + 1] = uint8_t(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (uint32_t k = 1; k <= 4; ++k)
            out[k + 1] = uint8_t(((5 - k) * a0 + k * a1 + 2) / 5);
        out[6] = 0;
        out[7] = 255;
    }
    indices = 0;
    for (int i = 5; i >= 0; --i)
        indices = indices << 8 | block[2 + i];
}

template <bool withAlpha> void decodeBlocks(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    const uint32_t blocksX = std::max(1u, width / 4), blocksY = std::max(1u, height / 4);
    const uint32_t blockBytes = withAlpha ? 16 : 8;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = blocks + (uint64_t(by) * blocksX + bx) * blockBytes;
            uint8_t alphas[8] = {};
            uint64_t alphaIndices = 0;
            if (withAlpha)
                alphaPalette(block, alphas, alphaIndices);
            const uint8_t* colourBlock = withAlpha ? block + 8 : block;
            Colour colours[4];
            palette(colourBlock, colours);
            const uint32_t indices = uint32_t(colourBlock[4]) | uint32_t(colourBlock[5]) << 8 | uint32_t(colourBlock[6]) << 16 |
                                     uint32_t(colourBlock[7]) << 24;
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    const uint32_t texel = y * 4 + x;
                    Colour c = colours[indices >> (2 * texel) & 3];
                    if (withAlpha)
                        c.a = alphas[alphaIndices >> (3 * texel) & 7];
                    uint8_t* to = out + ((uint64_t(by) * 4 + y) * width + bx * 4 + x) * 4;
                    to[0] = c.b, to[1] = c.g, to[2] = c.r, to[3] = c.a;
                }
            }
        }
    }
}

} // namespace

void decodeDxt1(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodeBlocks<false>(blocks, width, height, out);
}

void decodeDxt5(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodeBlocks<true>(blocks, width, height, out);
}

void yCoCgToBgra(uint8_t* texels, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, texels += 4) {
        const int32_t a = texels[0], cg = texels[1], co = texels[2], y = texels[3];
        texels[0] = uint8_t(std::clamp(y - co - cg + 256, 0, 255));
        texels[1] = uint8_t(std::clamp(y + cg - 128, 0, 255));
        texels[2] = uint8_t(std::clamp(y + co - cg, 0, 255));
        texels[3] = uint8_t(a);
    }
}

} // namespace stage3d::qtf
