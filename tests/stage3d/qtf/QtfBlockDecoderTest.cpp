// The software block decoders of ETC1, ETC2, EAC and PVRTC: ETC blocks decode as Mesa samples
// them from a compressed texture, PVRTC blocks built by hand as the format defines them.
#include "platform/host/eagl/GLFunctions.h"
#include "stage3d/qtf/QtfBlockDecoder.h"
#include "tests/platform/host/eagl/EaglAvailable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace stage3d::qtf {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::eagl::gl;

// Texels of a compressed level as Mesa samples them: drawn texel for texel (nearest) into an RGBA
// target and read back, rows top to bottom as BGRA bytes.
class MesaSampling : public platform::testing::CurrentGLContextTest
{
protected:
    Bytes sample(GLenum format, const Bytes& blocks, int32_t width, int32_t height)
    {
        GLuint texture = 0, target = 0, framebuffer = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(GL_TEXTURE_2D, texture);
        gl().CompressedTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GLsizei(blocks.size()), blocks.data());
        EXPECT_EQ(gl().GetError(), GLenum(GL_NO_ERROR)) << "the compressed upload";
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl().GenTextures(1, &target);
        gl().BindTexture(GL_TEXTURE_2D, target);
        gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl().GenFramebuffers(1, &framebuffer);
        gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(gl().CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const GLuint program = quadProgram();
        gl().UseProgram(program);
        gl().BindTexture(GL_TEXTURE_2D, texture);
        gl().Viewport(0, 0, width, height);
        // Texture row 0 at the bottom of the target, which glReadPixels returns first.
        static const float kQuad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        gl().VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, kQuad);
        gl().VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, kQuad + 2);
        gl().EnableVertexAttribArray(0);
        gl().EnableVertexAttribArray(1);
        gl().DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        Bytes rgba(size_t(width) * height * 4);
        gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(gl().GetError(), GLenum(GL_NO_ERROR));
        gl().DeleteProgram(program);
        gl().DeleteFramebuffers(1, &framebuffer);
        gl().DeleteTextures(1, &target);
        gl().DeleteTextures(1, &texture);
        for (size_t i = 0; i < rgba.size(); i += 4)
            std::swap(rgba[i], rgba[i + 2]);
        return rgba;
    }

private:
    static GLuint shader(GLenum kind, const char* text)
    {
        const GLuint made = gl().CreateShader(kind);
        gl().ShaderSource(made, 1, &text, nullptr);
        gl().CompileShader(made);
        GLint compiled = 0;
        gl().GetShaderiv(made, GL_COMPILE_STATUS, &compiled);
        EXPECT_TRUE(compiled) << text;
        return made;
    }
    static GLuint quadProgram()
    {
        const GLuint vertex = shader(GL_VERTEX_SHADER, "attribute vec2 at; attribute vec2 uv; varying vec2 t;"
                                                       "void main() { t = uv; gl_Position = vec4(at, 0.0, 1.0); }");
        const GLuint fragment = shader(GL_FRAGMENT_SHADER, "precision highp float; uniform sampler2D s; varying vec2 t;"
                                                           "void main() { gl_FragColor = texture2D(s, t); }");
        const GLuint program = gl().CreateProgram();
        gl().AttachShader(program, vertex);
        gl().AttachShader(program, fragment);
        gl().BindAttribLocation(program, 0, "at");
        gl().BindAttribLocation(program, 1, "uv");
        gl().LinkProgram(program);
        gl().DeleteShader(vertex);
        gl().DeleteShader(fragment);
        return program;
    }
};

// Blocks of every ETC2 colour mode: random blocks fall into all of them, and a few are forced into
// each (the differential bit set with a red, green or blue sum past 5 bits).
Bytes etcColourBlocks(uint32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes blocks(size_t(count) * 8);
    for (uint8_t& byte : blocks)
        byte = uint8_t(random());
    for (uint32_t i = 0; i + 4 <= count; i += 8) {
        uint8_t* block = blocks.data() + size_t(i) * 8;
        block[0] = 0xFB, block[3] |= 2;                                  // T: red 31 + 3
        block[8] = 0x08, block[9] = 0xFB, block[11] |= 2;                // H: red 1 + 0, green 31 + 3
        block[16] = 0x08, block[17] = 0x08, block[18] = 0xFB, block[19] |= 2; // planar: blue 31 + 3
        block[27] &= 0xFD;                                               // individual
    }
    return blocks;
}

TEST_F(MesaSampling, Etc2AndEacBlocksDecodeAsMesaSamplesThem)
{
    constexpr int32_t kWidth = 32, kHeight = 16;
    constexpr uint32_t kBlocks = (kWidth / 4) * (kHeight / 4);
    const Bytes colour = etcColourBlocks(kBlocks, 7);
    Bytes decoded(size_t(kWidth) * kHeight * 4);
    decodeEtc2(colour.data(), kWidth, kHeight, decoded.data());
    EXPECT_EQ(decoded, sample(GL_COMPRESSED_RGB8_ETC2, colour, kWidth, kHeight)) << "ETC2 RGB";

    // EAC blocks with every table and multiplier, bases at both ends among them.
    Bytes withAlpha;
    std::mt19937 random(11);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        Bytes alpha(8);
        for (uint8_t& byte : alpha)
            byte = uint8_t(random());
        alpha[0] = i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : alpha[0];
        withAlpha.insert(withAlpha.end(), alpha.begin(), alpha.end());
        withAlpha.insert(withAlpha.end(), colour.begin() + i * 8, colour.begin() + i * 8 + 8);
    }
    decodeEtc2Eac(withAlpha.data(), kWidth, kHeight, decoded.data());
    EXPECT_EQ(decoded, sample(GL_COMPRESSED_RGBA8_ETC2_EAC, withAlpha, kWidth, kHeight)) << "ETC2 with EAC alpha";
}

TEST_F(MesaSampling, Etc1BlocksDecodeAsMesaSamplesThemAsEtc2)
{
    // ETC1 blocks are ETC2 blocks whose differential sums stay within 5 bits.
    constexpr int32_t kWidth = 16, kHeight = 16;
    Bytes blocks = etcColourBlocks(16, 3);
    for (size_t i = 0; i < blocks.size(); i += 8)
        if (blocks[i + 3] & 2)
            for (int channel = 0; channel < 3; ++channel)
                blocks[i + channel] &= 0x78; // base 0..15, delta 0
    Bytes decoded(size_t(kWidth) * kHeight * 4);
    decodeEtc1(blocks.data(), kWidth, kHeight, decoded.data());
    EXPECT_EQ(decoded, sample(GL_COMPRESSED_RGB8_ETC2, blocks, kWidth, kHeight));
}

Bytes texelsOf(void (*decode)(const uint8_t*, uint32_t, uint32_t, uint8_t*), const Bytes& blocks, uint32_t width, uint32_t height)
{
    Bytes out(size_t(width) * height * 4, 0xEE);
    decode(blocks.data(), width, height, out.data());
    return out;
}

uint32_t texelAt(const Bytes& texels, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = texels.data() + (size_t(y) * width + x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(EtcBlocksTest, AlphaImagesAndEacEdgesGiveTheirAlpha)
{
    // An individual block of grey 0x88 (table 0, all indices 0: +2), then an alpha image block of
    // green 0x44 + 2.
    Bytes blocks = {0x88, 0x88, 0x88, 0x00, 0, 0, 0, 0, 0x44, 0x44, 0x44, 0x00, 0, 0, 0, 0};
    const Bytes texels = texelsOf(decodeEtc1WithAlpha, blocks, 4, 4);
    EXPECT_EQ(texelAt(texels, 4, 3, 3), 0x468A8A8Au) << "the colour's grey, the alpha image's green as alpha";
    EXPECT_EQ(texelAt(texelsOf(decodeEtc1, blocks, 4, 4), 4, 0, 0), 0xFF8A8A8Au) << "opaque";

    // EAC: base 0, multiplier 1, table 0, index 0 (-3) clamps to 0; base 250 with index 7 (+14) to 255.
    Bytes eac = {0, 0x10, 0, 0, 0, 0, 0, 0, 0x88, 0x88, 0x88, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(texelAt(texelsOf(decodeEtc2Eac, eac, 4, 4), 4, 1, 2) >> 24, 0u);
    eac[0] = 250, eac[2] = 0xFF, eac[3] = 0xFF, eac[4] = 0xFF, eac[5] = 0xFF, eac[6] = 0xFF, eac[7] = 0xFF;
    EXPECT_EQ(texelAt(texelsOf(decodeEtc2Eac, eac, 4, 4), 4, 1, 2) >> 24, 255u);
    EXPECT_EQ(texelAt(texelsOf(decodeEtc2, Bytes(eac.begin() + 8, eac.end()), 4, 4), 4, 0, 0) >> 24, 255u) << "ETC2 colour alone is opaque";

    // A level under a block keeps only its own texels.
    Bytes small(2 * 2 * 4, 0xEE);
    decodeEtc2(blocks.data(), 2, 2, small.data());
    EXPECT_EQ(texelAt(small, 2, 1, 1), 0xFF8A8A8Au);
}

TEST(PvrtcBlocksTest, TwiddledIndicesInterleaveYBelowXAndKeepTheLongerSidesHighBits)
{
    const struct {
        uint32_t x, y, blocksX, blocksY, index;
    } cases[] = {
        {0, 0, 4, 4, 0}, {0, 1, 4, 4, 1}, {1, 0, 4, 4, 2}, {1, 1, 4, 4, 3}, {2, 0, 4, 4, 8}, {3, 3, 4, 4, 15},
        {5, 1, 8, 2, 11}, // x = 0b101: low bit beside y's, the rest above
        {1, 6, 2, 8, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvrtcTwiddledIndex(c.x, c.y, c.blocksX, c.blocksY), c.index) << c.x << "," << c.y << " of " << c.blocksX << "x" << c.blocksY;
    EXPECT_EQ(pvrtcGridBlocks(4), 2u);
    EXPECT_EQ(pvrtcGridBlocks(16), 4u);
}

// One PVRTC block: modulation word, colour word (colour B in the high half, A in the low one,
// the punch-through flag in bit 0).
void putBlock(Bytes& blocks, uint32_t index, uint32_t modulation, uint32_t colours)
{
    for (int i = 0; i < 4; ++i) {
        blocks[index * 8 + i] = uint8_t(modulation >> (8 * i));
        blocks[index * 8 + 4 + i] = uint8_t(colours >> (8 * i));
    }
}

TEST(PvrtcBlocksTest, ModulationMixesTheUpscaledColoursInEighths)
{
    // Four equal opaque blocks: A red (31, 0, 0 with blue's 4 bits 0), B blue (0, 0, 31). Standard
    // mode weights 0, 3, 5, 8 per texel index, row by row.
    const uint32_t colours = 0x80000000u | 31u << 16 | 0x8000u | 31u << 10;
    Bytes blocks(4 * 8);
    const uint32_t modulation = 0xE4E4E4E4u; // indices 0, 1, 2, 3 across each row
    for (uint32_t i = 0; i < 4; ++i)
        putBlock(blocks, i, modulation, colours);
    const Bytes texels = texelsOf(decodePvrtc, blocks, 8, 8);
    EXPECT_EQ(texelAt(texels, 8, 0, 0), 0xFFFF0000u) << "index 0: colour A";
    EXPECT_EQ(texelAt(texels, 8, 1, 0), uint32_t(0xFF000000u | (255 * 5 / 8) << 16 | (255 * 3 / 8))) << "index 1: 3/8 of B";
    EXPECT_EQ(texelAt(texels, 8, 2, 5), uint32_t(0xFF000000u | (255 * 3 / 8) << 16 | (255 * 5 / 8))) << "index 2: 5/8 of B";
    EXPECT_EQ(texelAt(texels, 8, 7, 7), 0xFF0000FFu) << "index 3: colour B";

    // Punch-through: 0, 4, 4, 8, the index 2 texel transparent.
    for (uint32_t i = 0; i < 4; ++i)
        putBlock(blocks, i, modulation, colours | 1);
    const Bytes punched = texelsOf(decodePvrtc, blocks, 8, 8);
    EXPECT_EQ(texelAt(punched, 8, 1, 0), uint32_t(0xFF000000u | 127 << 16 | 127)) << "half of each";
    EXPECT_EQ(texelAt(punched, 8, 2, 0) >> 24, 0u);
    EXPECT_EQ(texelAt(punched, 8, 6, 3) >> 24, 0u);
}

TEST(PvrtcBlocksTest, ColoursUpscaleBilinearlyBetweenBlockCentresAndWrapAtTheEdges)
{
    // 4 x 2 blocks (16 x 8 texels), index 0 everywhere: colour A alone. Block (1, 0) is white,
    // the others black (translucent layout, alpha 7 and colour 0 -> alpha 14 of 15).
    Bytes blocks(8 * 8);
    const uint32_t black = 0x7000u, white = 0x8000u | 0x7FFEu;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            putBlock(blocks, pvrtcTwiddledIndex(x, y, 4, 2), 0, x == 1 && y == 0 ? white : black);
    const Bytes texels = texelsOf(decodePvrtc, blocks, 16, 8);
    // Each block's colour is whole at texel (4 x + 2, 4 y + 2) and fades over the next four.
    const auto red = [&](uint32_t x, uint32_t y) { return (texelAt(texels, 16, x, y) >> 16) & 0xFF; };
    EXPECT_EQ(red(6, 2), 255u) << "at the white block's centre";
    EXPECT_EQ(red(7, 2), 191u) << "three quarters of the way";
    EXPECT_EQ(red(6, 4), 127u) << "half way to the row below";
    EXPECT_EQ(red(10, 2), 0u) << "at the next block's centre";
    EXPECT_EQ(red(6, 6), 0u) << "the lower row's centre";
    EXPECT_EQ(red(6, 0), 127u) << "the grid wraps: row 0 lies between the last row's centre and this one's";
    EXPECT_EQ(texelAt(texels, 16, 14, 6) >> 24, 238u) << "alpha 14 of 15 upscaled";

    // A second image's green becomes the alpha: here all black, alpha 0.
    Bytes twoImages = blocks;
    twoImages.insert(twoImages.end(), blocks.size(), 0);
    const Bytes withAlpha = texelsOf(decodePvrtcWithAlpha, twoImages, 16, 8);
    EXPECT_EQ(texelAt(withAlpha, 16, 6, 2), 0x00FFFFFFu);
}

} // namespace
} // namespace stage3d::qtf
