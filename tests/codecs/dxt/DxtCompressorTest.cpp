#include "CodecTestSupport.h"
#include "codecs/CodecMemory.h"
#include "codecs/BackgroundThreadManager.h"
#include "codecs/dxt/DxtCompressor.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace codecs {
namespace {

// A 4 x 4 block of ARGB words with its own 16-byte stride.
struct Block {
  alignas(16) uint32_t pixels[16];
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(pixels); }
};

struct ColorBlock {
  uint16_t color0, color1;
  uint32_t indices;
};

ColorBlock colorBlock(const uint8_t* out) {
  return {uint16_t(out[0] | out[1] << 8), uint16_t(out[2] | out[3] << 8),
          uint32_t(out[4]) | uint32_t(out[5]) << 8 | uint32_t(out[6]) << 16 | uint32_t(out[7]) << 24};
}

uint32_t index(uint32_t indices, int pixel) {
  return (indices >> (2 * pixel)) & 3;
}

std::vector<uint8_t> compressed(const std::vector<uint32_t>& pixels, int width, int height, int stride, int format,
                                JobPool* pool = nullptr) {
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_TRUE(compressDxt(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, stride, format, &buffer,
                          &length, pool));
  std::vector<uint8_t> out(buffer, buffer + length);
  systemFree(buffer);
  return out;
}

TEST(DxtCompressor, OnePixelBitmapIsOneUniformBlock) {
  std::vector<uint32_t> pixel = {0xff336699u};
  std::vector<uint8_t> out = compressed(pixel, 1, 1, 4, 1);
  ASSERT_EQ(out.size(), 8u);
  ColorBlock b = colorBlock(out.data());
  EXPECT_EQ(b.color0, (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3));
  EXPECT_EQ(b.color1, 0);
  EXPECT_EQ(b.indices, 0u);
}

TEST(DxtCompressor, TwoColourRedSplitUsesGroupMeans) {
  Block block;
  for (int i = 0; i < 16; ++i)
    block.pixels[i] = 0xff000000u | uint32_t(i % 2 ? 250 : 10) << 16 | 100 << 8 | 50;
  uint8_t out[8];
  encodeDxt1Block(block.bytes(), 16, out);
  ColorBlock b = colorBlock(out);
  // Low endpoint (10, 100, 50) is 2854 in RGB565, the high one (250, 100, 50) 64294: the high one
  // leads and the indices flip, so red 250 maps to 0 and red 10 to 1.
  EXPECT_EQ(b.color0, 64294);
  EXPECT_EQ(b.color1, 2854);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(index(b.indices, i), i % 2 ? 0u : 1u) << i;
}

TEST(DxtCompressor, EqualBlueAndGreenRangesSplitOnBlue) {
  Block block;
  for (int i = 0; i < 16; ++i) {
    uint32_t blue = i < 4 ? 100 : i < 8 ? 140 : i < 12 ? 100 : 110;
    uint32_t green = i < 8 ? 50 : 90;
    block.pixels[i] = 0xff000000u | green << 8 | blue;
  }
  uint8_t out[8];
  encodeDxt1Block(block.bytes(), 16, out);
  ColorBlock b = colorBlock(out);
  // Split on blue (range 40 < 65): low = minima of the low group (b 100, g 50), high = maxima of the
  // high group (b 140, g 50). A split on green would have taken green 90 into the high endpoint.
  EXPECT_EQ(b.color0, (50 >> 2) << 5 | (140 >> 3));
  EXPECT_EQ(b.color1, (50 >> 2) << 5 | (100 >> 3));
}

TEST(DxtCompressor, NarrowRangeSwapsToMaximaAsLowEndpoint) {
  // Range 2 at most: low endpoint = per-channel maxima, high = minima; 7/8 in blue straddle 565 steps.
  Block block;
  for (int i = 0; i < 16; ++i)
    block.pixels[i] = 0xff000000u | uint32_t(i < 8 ? 7 : 8);
  uint8_t out[8];
  encodeDxt1Block(block.bytes(), 16, out);
  ColorBlock b = colorBlock(out);
  EXPECT_EQ(b.color0, 1);
  EXPECT_EQ(b.color1, 0);
  EXPECT_EQ(index(b.indices, 15), 0u);
  EXPECT_EQ(index(b.indices, 0), 1u);
}

TEST(DxtCompressor, Dxt5AlphaBlocks) {
  Block opaque;
  for (uint32_t& p : opaque.pixels)
    p = 0xff204060u;
  uint8_t out[16];
  encodeDxt5Block(opaque.bytes(), 16, out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 255);
  for (int i = 2; i < 8; ++i)
    EXPECT_EQ(out[i], 0) << i;

  Block ramp;
  for (int i = 0; i < 16; ++i)
    ramp.pixels[i] = uint32_t(i * 17) << 24;
  encodeDxt5Block(ramp.bytes(), 16, out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  uint64_t bits = 0;
  for (int i = 7; i >= 2; --i)
    bits = bits << 8 | out[i];
  // Alpha 0 is the minimum (index 1), 255 the maximum (index 0), 136 sits at t = 4 (index 4).
  EXPECT_EQ(bits & 7, 1u);
  EXPECT_EQ((bits >> (3 * 15)) & 7, 0u);
  EXPECT_EQ((bits >> (3 * 8)) & 7, 4u);
}

TEST(DxtCompressor, UnalignedWidthTakesThePaddedPath) {
  // Width 5 with a 20-byte stride: two block columns, the second built from each row's last pixel.
  std::vector<uint32_t> pixels(5 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      pixels[y * 5 + x] = x == 4 ? 0xff00ff00u : 0xffff0000u;
  std::vector<uint8_t> out = compressed(pixels, 5, 4, 20, 2);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(colorBlock(out.data()).color0, 0xf800);
  EXPECT_EQ(colorBlock(out.data() + 8).color0, 0x07e0);
  EXPECT_EQ(colorBlock(out.data() + 8).indices, 0u);
}

TEST(DxtCompressor, Refusals) {
  std::vector<uint32_t> pixels(16, 0xffffffffu);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pixels.data());
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_FALSE(compressDxt(nullptr, 4, 4, 16, 1, &buffer, &length, nullptr));
  EXPECT_FALSE(compressDxt(p, 0, 4, 16, 1, &buffer, &length, nullptr));
  EXPECT_FALSE(compressDxt(p, 4, -1, 16, 1, &buffer, &length, nullptr));
  EXPECT_FALSE(compressDxt(p, 4, 4, 12, 1, &buffer, &length, nullptr));
  EXPECT_FALSE(compressDxt(p, 4, 4, 16, 3, &buffer, &length, nullptr));
  EXPECT_FALSE(compressDxt(p, 4, 4, 16, 1, nullptr, &length, nullptr));
  EXPECT_EQ(buffer, nullptr);
}

std::vector<uint32_t> scene(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] = uint32_t((x + y) % 256) << 24 | uint32_t(x * 255 / width) << 16 |
                                                         uint32_t(y * 255 / height) << 8 | uint32_t((x * y) % 97);
  return pixels;
}

TEST(DxtCompressor, StripesOnPoolThreadsMatchTheSingleThread) {
  std::vector<uint32_t> pixels = scene(256, 200);
  BackgroundThreadManager pool(4);
  for (int format : {1, 5}) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> single = compressed(pixels, 256, 200, 1024, format);
    std::vector<uint8_t> striped = compressed(pixels, 256, 200, 1024, format, &pool);
    EXPECT_EQ(single, striped);
  }
  EXPECT_GT(pool.jobsRun(), 0);
}

void appendLittle32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}

// ImageMagick reads the blocks back through a DDS header; the picture must come back close to its source.
TEST(DxtCompressor, ImageMagickDecodesTheBlocksBackToTheImage) {
  const int width = 64, height = 48;
  std::vector<uint32_t> pixels(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * width + x] = 0xff000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t(128 + (x - y));
  for (const char* fourCc : {"DXT1", "DXT5"}) {
    SCOPED_TRACE(fourCc);
    std::vector<uint8_t> blocks = compressed(pixels, width, height, width * 4, fourCc[3] == '1' ? 1 : 5);
    std::vector<uint8_t> dds = {'D', 'D', 'S', ' '};
    for (uint32_t v : {124u, 0x81007u, uint32_t(height), uint32_t(width), uint32_t(blocks.size()), 0u, 0u})
      appendLittle32(dds, v);
    dds.resize(dds.size() + 44);
    appendLittle32(dds, 32);
    appendLittle32(dds, 4);
    dds.insert(dds.end(), fourCc, fourCc + 4);
    dds.resize(dds.size() + 20);
    appendLittle32(dds, 0x1000);
    dds.resize(128);
    dds.insert(dds.end(), blocks.begin(), blocks.end());
    const tests::TemporaryFolder scratch("codecs-test");
    EXPECT_FALSE(scratch.path().empty());
    const std::string& dir = scratch.path();
    testing::writeFile(dir + "/t.dds", dds);
    std::string output;
    ASSERT_EQ(testing::runCommand(std::string(CODECS_CONVERT) + " " + dir + "/t.dds -depth 8 rgba:" + dir + "/t.rgba", &output), 0)
        << output;
    std::vector<uint8_t> rgba = testing::readFile(dir + "/t.rgba");
    ASSERT_EQ(rgba.size(), std::size_t(width * height * 4));
    double error = 0;
    int worst = 0;
    for (int i = 0; i < width * height; ++i)
      for (int c = 0; c < 3; ++c) {
        int source = int((pixels[i] >> (16 - 8 * c)) & 0xff);
        int diff = std::abs(int(rgba[i * 4 + c]) - source);
        error += diff;
        worst = std::max(worst, diff);
      }
    EXPECT_LT(error / (width * height * 3), 4.0);
    EXPECT_LE(worst, 24);
  }
}

}  // namespace
}  // namespace codecs
