#include "stage3d/qtf/QtfBlockDecoder.h"

#include <algorithm>
#include <cstring>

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

uint8_t clampByte(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// ETC blocks are big-endian words; texel i of a block counts down its columns (i = x * 4 + y).

uint64_t bigEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

uint32_t field(uint64_t bits, int shift, uint32_t mask)
{
    return uint32_t(bits >> shift) & mask;
}

int32_t expand4(uint32_t v)
{
    return int32_t(v << 4 | v);
}

int32_t expand5(uint32_t v)
{
    return int32_t(v << 3 | v >> 2);
}

int32_t expand6(uint32_t v)
{
    return int32_t(v << 2 | v >> 4);
}

int32_t expand7(uint32_t v)
{
    return int32_t(v << 1 | v >> 6);
}

struct Rgb {
    int32_t r, g, b;
};

Colour opaque(int32_t r, int32_t g, int32_t b)
{
    return {clampByte(b), clampByte(g), clampByte(r), 255};
}

// The texel's 2-bit index: its high bit from the upper half of the index word.
uint32_t etcIndex(uint64_t bits, uint32_t texel)
{
    return field(bits, 16 + int(texel), 1) << 1 | field(bits, int(texel), 1);
}

constexpr int32_t kEtcModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
constexpr int32_t kEtcDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

void paintTexels(uint64_t bits, const Rgb paint[4], Colour out[16])
{
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            const Rgb& c = paint[etcIndex(bits, x * 4 + y)];
            out[y * 4 + x] = opaque(c.r, c.g, c.b);
        }
}

Rgb offset(const Rgb& c, int32_t d)
{
    return {c.r + d, c.g + d, c.b + d};
}

void decodeT(uint64_t bits, Colour out[16])
{
    const Rgb c1 {expand4(field(bits, 59, 3) << 2 | field(bits, 56, 3)), expand4(field(bits, 52, 15)), expand4(field(bits, 48, 15))};
    const Rgb c2 {expand4(field(bits, 44, 15)), expand4(field(bits, 40, 15)), expand4(field(bits, 36, 15))};
    const int32_t d = kEtcDistances[field(bits, 34, 3) << 1 | field(bits, 32, 1)];
    const Rgb paint[4] = {c1, offset(c2, d), c2, offset(c2, -d)};
    paintTexels(bits, paint, out);
}

void decodeH(uint64_t bits, Colour out[16])
{
    const uint32_t r1 = field(bits, 59, 15), g1 = field(bits, 56, 7) << 1 | field(bits, 52, 1);
    const uint32_t b1 = field(bits, 51, 1) << 3 | field(bits, 47, 7);
    const uint32_t r2 = field(bits, 43, 15), g2 = field(bits, 39, 15), b2 = field(bits, 35, 15);
    // The distance's lowest bit is the order of the two colours.
    const uint32_t order = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2) ? 1 : 0;
    const int32_t d = kEtcDistances[field(bits, 34, 1) << 2 | field(bits, 32, 1) << 1 | order];
    const Rgb c1 {expand4(r1), expand4(g1), expand4(b1)}, c2 {expand4(r2), expand4(g2), expand4(b2)};
    const Rgb paint[4] = {offset(c1, d), offset(c1, -d), offset(c2, d), offset(c2, -d)};
    paintTexels(bits, paint, out);
}

void decodePlanar(uint64_t bits, Colour out[16])
{
    const Rgb o {expand6(field(bits, 57, 63)), expand7(field(bits, 56, 1) << 6 | field(bits, 49, 63)),
                 expand6(field(bits, 48, 1) << 5 | field(bits, 43, 3) << 3 | field(bits, 39, 7))};
    const Rgb h {expand6(field(bits, 34, 31) << 1 | field(bits, 32, 1)), expand7(field(bits, 25, 127)), expand6(field(bits, 19, 63))};
    const Rgb v {expand6(field(bits, 13, 63)), expand7(field(bits, 6, 127)), expand6(field(bits, 0, 63))};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            out[y * 4 + x] = opaque((x * (h.r - o.r) + y * (v.r - o.r) + 4 * o.r + 2) >> 2, (x * (h.g - o.g) + y * (v.g - o.g) + 4 * o.g + 2) >> 2,
                                    (x * (h.b - o.b) + y * (v.b - o.b) + 4 * o.b + 2) >> 2);
}

// One colour block into texels [y * 4 + x]. ETC1 knows only the individual and differential modes;
// ETC2 reads a differential sum past 5 bits as the T, H or planar mode.
void decodeEtcBlock(const uint8_t* block, bool etc2, Colour out[16])
{
    const uint64_t bits = bigEndian64(block);
    Rgb base[2];
    if (!field(bits, 33, 1)) {
        base[0] = {expand4(field(bits, 60, 15)), expand4(field(bits, 52, 15)), expand4(field(bits, 44, 15))};
        base[1] = {expand4(field(bits, 56, 15)), expand4(field(bits, 48, 15)), expand4(field(bits, 40, 15))};
    } else {
        const int32_t r = int32_t(field(bits, 59, 31)), g = int32_t(field(bits, 51, 31)), b = int32_t(field(bits, 43, 31));
        const auto delta = [bits](int shift) {
            const int32_t d = int32_t(field(bits, shift, 7));
            return d >= 4 ? d - 8 : d;
        };
        const int32_t r2 = r + delta(56), g2 = g + delta(48), b2 = b + delta(40);
        const auto outside = [](int32_t v) { return v < 0 || v > 31; };
        if (etc2 && outside(r2))
            return decodeT(bits, out);
        if (etc2 && outside(g2))
            return decodeH(bits, out);
        if (etc2 && outside(b2))
            return decodePlanar(bits, out);
        base[0] = {expand5(uint32_t(r)), expand5(uint32_t(g)), expand5(uint32_t(b))};
        base[1] = {expand5(uint32_t(r2) & 31), expand5(uint32_t(g2) & 31), expand5(uint32_t(b2) & 31)};
    }
    const uint32_t tables[2] = {field(bits, 37, 7), field(bits, 34, 7)};
    const bool flip = field(bits, 32, 1);
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            const uint32_t half = flip ? y / 2 : x / 2;
            const uint32_t index = etcIndex(bits, x * 4 + y);
            const int32_t step = kEtcModifiers[tables[half]][index & 1];
            out[y * 4 + x] = opaque(base[half].r + (index & 2 ? -step : step), base[half].g + (index & 2 ? -step : step),
                                    base[half].b + (index & 2 ? -step : step));
        }
}

constexpr int8_t kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},  {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},   {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8},
};

// Multiplier times modifier for every second byte of an EAC block (multiplier in the high
// nibble, table in the low one) and texel index, fixed at compile time so that no two decoders
// race to build it.
struct EacProducts {
    int16_t values[256][8];
};

constexpr EacProducts makeEacProducts()
{
    EacProducts products {};
    for (int32_t byte = 0; byte < 256; ++byte)
        for (int32_t index = 0; index < 8; ++index)
            products.values[byte][index] = int16_t((byte >> 4) * kEacModifiers[byte & 15][index]);
    return products;
}

constexpr EacProducts kEacProducts = makeEacProducts();

// How a decoded block reaches the texels: whole, or only its green as their alpha.
enum class Store { Texel, GreenAsAlpha };

void storeBlock(const Colour texels[16], uint32_t bx, uint32_t by, uint32_t width, uint32_t height, Store store, uint8_t* out)
{
    for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
        for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
            const Colour& c = texels[y * 4 + x];
            uint8_t* to = out + ((uint64_t(by) * 4 + y) * width + bx * 4 + x) * 4;
            if (store == Store::GreenAsAlpha)
                to[3] = c.g;
            else
                to[0] = c.b, to[1] = c.g, to[2] = c.r, to[3] = c.a;
        }
}

// `blockBytes` 16: an EAC alpha block before each colour block.
void decodeEtcBlocks(const uint8_t* blocks, uint32_t width, uint32_t height, bool etc2, uint32_t blockBytes, Store store, uint8_t* out)
{
    const uint32_t blocksX = std::max(1u, width / 4), blocksY = std::max(1u, height / 4);
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = blocks + (uint64_t(by) * blocksX + bx) * blockBytes;
            Colour texels[16];
            decodeEtcBlock(block + blockBytes - 8, etc2, texels);
            if (blockBytes == 16) {
                const uint64_t bits = bigEndian64(block);
                const int16_t* products = kEacProducts.values[block[1]];
                for (uint32_t x = 0; x < 4; ++x)
                    for (uint32_t y = 0; y < 4; ++y)
                        texels[y * 4 + x].a = clampByte(block[0] + products[field(bits, 45 - 3 * int(x * 4 + y), 7)]);
            }
            storeBlock(texels, bx, by, width, height, store, out);
        }
}

// PVRTC colours before upscaling: 5 bits a colour channel, 4 of alpha.
struct PvrtcColour {
    int32_t r, g, b, a;
};

PvrtcColour pvrtcColourA(uint32_t word)
{
    if (word & 0x8000)
        return {int32_t(word >> 10 & 31), int32_t(word >> 5 & 31), int32_t((word & 0x1E) | (word & 0x1E) >> 4), 15};
    return {int32_t((word & 0xF00) >> 7 | (word & 0xF00) >> 11), int32_t((word & 0xF0) >> 3 | (word & 0xF0) >> 7),
            int32_t((word & 0xE) << 1 | (word & 0xE) >> 2), int32_t((word & 0x7000) >> 11)};
}

PvrtcColour pvrtcColourB(uint32_t word)
{
    if (word & 0x80000000u)
        return {int32_t(word >> 26 & 31), int32_t(word >> 21 & 31), int32_t(word >> 16 & 31), 15};
    return {int32_t((word & 0xF000000) >> 23 | (word & 0xF000000) >> 27), int32_t((word & 0xF00000) >> 19 | (word & 0xF00000) >> 23),
            int32_t((word & 0xF0000) >> 15 | (word & 0xF0000) >> 19), int32_t((word & 0x70000000) >> 27)};
}

uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The colour at (x, y) of the 4 x 4 square between the centres of p, q (right of p), r (below p)
// and s, in sixteenths, taken to 8 bits.
Colour upscale(const PvrtcColour& p, const PvrtcColour& q, const PvrtcColour& r, const PvrtcColour& s, int32_t x, int32_t y)
{
    const auto mixed = [&](int32_t PvrtcColour::*channel) {
        return (4 - x) * (4 - y) * p.*channel + x * (4 - y) * q.*channel + (4 - x) * y * r.*channel + x * y * s.*channel;
    };
    const int32_t red = mixed(&PvrtcColour::r), green = mixed(&PvrtcColour::g), blue = mixed(&PvrtcColour::b), alpha = mixed(&PvrtcColour::a);
    return {uint8_t((blue >> 6) + (blue >> 1)), uint8_t((green >> 6) + (green >> 1)), uint8_t((red >> 6) + (red >> 1)),
            uint8_t((alpha >> 4) + alpha)};
}

void decodePvrtcImage(const uint8_t* blocks, uint32_t width, uint32_t height, Store store, uint8_t* out)
{
    const uint32_t blocksX = pvrtcGridBlocks(width), blocksY = pvrtcGridBlocks(height);
    const uint32_t fullWidth = blocksX * 4, fullHeight = blocksY * 4;
    const auto word = [&](uint32_t x, uint32_t y) { return blocks + uint64_t(pvrtcTwiddledIndex(x % blocksX, y % blocksY, blocksX, blocksY)) * 8; };
    const uint8_t* last[4] = {};
    Colour square[16];
    for (uint32_t qy = 0; qy < blocksY; ++qy)
        for (uint32_t qx = 0; qx < blocksX; ++qx) {
            // The square from the centre of block (qx, qy) to that of the block below and right.
            const uint8_t* quartet[4] = {word(qx, qy), word(qx + 1, qy), word(qx, qy + 1), word(qx + 1, qy + 1)};
            const auto sameWord = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 8) == 0; };
            const bool same = last[0] && std::equal(quartet, quartet + 4, last, sameWord);
            if (!same) {
                PvrtcColour a[4], b[4];
                for (int i = 0; i < 4; ++i) {
                    a[i] = pvrtcColourA(littleEndian32(quartet[i] + 4));
                    b[i] = pvrtcColourB(littleEndian32(quartet[i] + 4));
                }
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 4; ++x) {
                        // Each texel takes the modulation of the block it lies in.
                        const uint8_t* own = quartet[(y >= 2 ? 2 : 0) + (x >= 2 ? 1 : 0)];
                        const uint32_t bit = uint32_t(((y + 2) & 3) * 4 + ((x + 2) & 3)) * 2;
                        const uint32_t index = littleEndian32(own) >> bit & 3;
                        const bool punchThrough = own[4] & 1;
                        static constexpr int32_t kStandard[4] = {0, 3, 5, 8}, kPunchThrough[4] = {0, 4, 4, 8};
                        const int32_t m = (punchThrough ? kPunchThrough : kStandard)[index];
                        const Colour ca = upscale(a[0], a[1], a[2], a[3], x, y), cb = upscale(b[0], b[1], b[2], b[3], x, y);
                        Colour& c = square[y * 4 + x];
                        c.b = uint8_t((ca.b * (8 - m) + cb.b * m) / 8);
                        c.g = uint8_t((ca.g * (8 - m) + cb.g * m) / 8);
                        c.r = uint8_t((ca.r * (8 - m) + cb.r * m) / 8);
                        c.a = punchThrough && index == 2 ? 0 : uint8_t((ca.a * (8 - m) + cb.a * m) / 8);
                    }
                std::copy(quartet, quartet + 4, last);
            }
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t tx = (qx * 4 + 2 + x) % fullWidth, ty = (qy * 4 + 2 + y) % fullHeight;
                    if (tx >= width || ty >= height)
                        continue;
                    const Colour& c = square[y * 4 + x];
                    uint8_t* to = out + (uint64_t(ty) * width + tx) * 4;
                    if (store == Store::GreenAsAlpha)
                        to[3] = c.g;
                    else
                        to[0] = c.b, to[1] = c.g, to[2] = c.r, to[3] = c.a;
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

void decodeEtc1(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodeEtcBlocks(blocks, width, height, false, 8, Store::Texel, out);
}

void decodeEtc1WithAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodeEtcBlocks(blocks, width, height, false, 8, Store::Texel, out);
    const uint64_t colourBlocks = uint64_t(std::max(1u, width / 4)) * std::max(1u, height / 4);
    decodeEtcBlocks(blocks + colourBlocks * 8, width, height, false, 8, Store::GreenAsAlpha, out);
}

void decodeEtc2(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodeEtcBlocks(blocks, width, height, true, 8, Store::Texel, out);
}

void decodeEtc2Eac(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodeEtcBlocks(blocks, width, height, true, 16, Store::Texel, out);
}

uint32_t pvrtcGridBlocks(uint32_t texels)
{
    return texels < 8 ? 2 : texels / 4;
}

uint32_t pvrtcTwiddledIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    const uint32_t shorter = std::min(blocksX, blocksY);
    uint32_t index = 0, shift = 0;
    for (uint32_t bit = 1; bit < shorter; bit <<= 1, ++shift) {
        index |= (y & bit) << shift;
        index |= (x & bit) << (shift + 1);
    }
    const uint32_t rest = (blocksY > blocksX ? y : x) >> shift;
    return index | rest << (2 * shift);
}

void decodePvrtc(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodePvrtcImage(blocks, width, height, Store::Texel, out);
}

void decodePvrtcWithAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
    decodePvrtcImage(blocks, width, height, Store::Texel, out);
    const uint64_t colourBlocks = uint64_t(pvrtcGridBlocks(width)) * pvrtcGridBlocks(height);
    decodePvrtcImage(blocks + colourBlocks * 8, width, height, Store::GreenAsAlpha, out);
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
