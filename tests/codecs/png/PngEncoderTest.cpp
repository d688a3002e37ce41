#include "CodecTestSupport.h"
#include "codecs/MemorySurface.h"
#include "codecs/png/MemoryPngSink.h"
#include "codecs/png/PngEncoder.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <zlib.h>

namespace codecs {
namespace {

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  uint32_t crc;
};

uint32_t big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<Chunk> chunksOf(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    uint32_t length = big32(&png[pos]);
    Chunk c{std::string(png.begin() + static_cast<std::ptrdiff_t>(pos + 4), png.begin() + static_cast<std::ptrdiff_t>(pos + 8)),
            std::vector<uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                                 png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length)),
            big32(&png[pos + 8 + length])};
    chunks.push_back(c);
    pos += 12 + length;
  }
  return chunks;
}

std::vector<uint8_t> encode(MemorySurface& surface, bool fast, PixelRect rect = {}) {
  if (rect.xMax == 0 && rect.yMax == 0)
    rect = {0, surface.width(), 0, surface.height()};
  MemoryPngSink sink;
  EXPECT_TRUE(encodePng(surface, rect, sink, fast));
  EXPECT_EQ(surface.lockCount(), 0);
  return sink.bytes();
}

struct Inflated {
  int colorType = 0;
  int width = 0;
  int height = 0;
  int idatChunks = 0;
  std::string filters;
  std::vector<uint8_t> samples;
};

// Python's zlib and a few lines of unfiltering: independent of the encoder.
Inflated inflateWithPython(const std::vector<uint8_t>& png) {
  const tests::TemporaryFolder scratch("codecs-test");
  EXPECT_FALSE(scratch.path().empty());
  const std::string& dir = scratch.path();
  testing::writeFile(dir + "/out.png", png);
  std::string output;
  int status = testing::runCommand(std::string(CODECS_PYTHON) + " " + CODECS_SOURCE_DIR + "/fixtures/inflate_png.py " +
                                       dir + "/out.png " + dir + "/out.raw",
                                   &output);
  EXPECT_EQ(status, 0) << output;
  Inflated result;
  int depth = 0;
  std::istringstream fields(output);
  fields >> result.colorType >> depth >> result.width >> result.height >> result.idatChunks >> result.filters;
  EXPECT_EQ(depth, 8);
  result.samples = testing::readFile(dir + "/out.raw");
  return result;
}

uint32_t unpremultiplied(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 0 || a == 255)
    return argb;
  auto channel = [a](uint32_t c) { return std::min(255u, (c * 256) / a); };
  return a << 24 | channel((argb >> 16) & 0xff) << 16 | channel((argb >> 8) & 0xff) << 8 | channel(argb & 0xff);
}

void fillScene(MemorySurface& surface, bool withAlpha) {
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) {
      uint32_t a = withAlpha ? uint32_t((x * 37 + y * 11) % 256) : 255;
      uint32_t r = (x * 255 / surface.width()) * a / 255;
      uint32_t g = (y * 255 / surface.height()) * a / 255;
      uint32_t b = ((x ^ y) & 0xff) * a / 255;
      surface.setPixel(x, y, a << 24 | r << 16 | g << 8 | b);
    }
}

TEST(PngEncoder, OutputInflatesToTheUnpremultipliedPixels) {
  struct Case {
    const char* name;
    PixelSurface::Kind kind;
    bool fast;
    bool bottomUp;
    int expectedColorType;
  };
  const Case cases[] = {
      {"alpha, best filters", PixelSurface::Alpha32, false, false, 6},
      {"alpha, fast", PixelSurface::Alpha32, true, false, 6},
      {"alpha, bottom-up", PixelSurface::Alpha32, false, true, 6},
      {"opaque kind", PixelSurface::Opaque32, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySurface surface(c.kind, 67, 41, c.bottomUp);
    fillScene(surface, c.kind == PixelSurface::Alpha32);
    PixelRect rect{3, 60, 2, 39};
    std::vector<uint8_t> png = encode(surface, c.fast, rect);
    Inflated inflated = inflateWithPython(png);
    ASSERT_EQ(inflated.colorType, c.expectedColorType);
    ASSERT_EQ(inflated.width, 57);
    ASSERT_EQ(inflated.height, 37);
    EXPECT_EQ(inflated.idatChunks, 1);
    if (c.fast) {
      EXPECT_EQ(inflated.filters, std::string(37, '0'));
    }
    const std::size_t channels = c.expectedColorType == 6 ? 4 : 3;
    ASSERT_EQ(inflated.samples.size(), 57u * 37u * channels);
    int mismatches = 0;
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 57; ++x) {
        uint32_t source = surface.pixel(x + 3, y + 2);
        uint32_t expected = channels == 4 ? unpremultiplied(source) : source;
        const uint8_t* s = &inflated.samples[(static_cast<std::size_t>(y) * 57 + x) * channels];
        uint32_t got = (channels == 4 ? uint32_t(s[3]) << 24 : 0xff000000u) | uint32_t(s[0]) << 16 |
                       uint32_t(s[1]) << 8 | s[2];
        if (channels == 3)
          expected |= 0xff000000u;
        if (got != expected && mismatches++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " expected " << expected;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(PngEncoder, OutputPassesPngcheckAndImageMagick) {
  MemorySurface surface(PixelSurface::Alpha32, 33, 20);
  fillScene(surface, true);
  std::vector<uint8_t> png = encode(surface, false);
  const tests::TemporaryFolder scratch("codecs-test");
  EXPECT_FALSE(scratch.path().empty());
  const std::string& dir = scratch.path();
  testing::writeFile(dir + "/out.png", png);
  std::string output;
  EXPECT_EQ(testing::runCommand(std::string(CODECS_PNGCHECK) + " " + dir + "/out.png", &output), 0) << output;
  ASSERT_EQ(testing::runCommand(std::string(CODECS_CONVERT) + " " + dir + "/out.png -depth 8 rgba:" + dir + "/out.rgba",
                                &output),
            0)
      << output;
  std::vector<uint8_t> rgba = testing::readFile(dir + "/out.rgba");
  ASSERT_EQ(rgba.size(), 33u * 20u * 4u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 33; ++x) {
      const uint8_t* s = &rgba[(static_cast<std::size_t>(y) * 33 + x) * 4];
      uint32_t got = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
      uint32_t expected = unpremultiplied(surface.pixel(x, y));
      // A fully transparent pixel's colour is not kept by every reader.
      if ((expected >> 24) == 0)
        EXPECT_EQ(got >> 24, 0u);
      else
        EXPECT_EQ(got, expected) << x << "," << y;
    }
}

TEST(PngEncoder, ColourTypeFollowsTransparency) {
  MemorySurface opaque(PixelSurface::Alpha32, 9, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      opaque.setPixel(x, y, 0xff102030u);
  EXPECT_EQ(encode(opaque, false)[25], 2);
  EXPECT_EQ(encode(opaque, true)[25], 6);
  // One translucent pixel at the right end of the last row.
  opaque.setPixel(8, 3, 0xfe102030u);
  EXPECT_EQ(encode(opaque, false)[25], 6);
}

TEST(PngEncoder, UnpremultipliesWithCapAndKeepsExtremes) {
  MemorySurface surface(PixelSurface::Alpha32, 4, 1);
  surface.setPixel(0, 0, 0x80400000u);
  surface.setPixel(1, 0, 0x80800000u);
  surface.setPixel(2, 0, 0x00123456u);
  surface.setPixel(3, 0, 0x01010101u);
  Inflated inflated = inflateWithPython(encode(surface, true));
  ASSERT_EQ(inflated.samples.size(), 16u);
  EXPECT_EQ(inflated.samples[0], 128);  // 64 at alpha 128
  EXPECT_EQ(inflated.samples[4], 255);  // 128 at alpha 128: 256 capped
  EXPECT_EQ(std::vector<uint8_t>(inflated.samples.begin() + 8, inflated.samples.begin() + 12),
            (std::vector<uint8_t>{0x12, 0x34, 0x56, 0}));
  EXPECT_EQ(std::vector<uint8_t>(inflated.samples.begin() + 12, inflated.samples.end()),
            (std::vector<uint8_t>{255, 255, 255, 1}));
}

TEST(PngEncoder, EmptyRectangleStillMakesACompleteStream) {
  MemorySurface surface(PixelSurface::Opaque32, 5, 5);
  std::vector<uint8_t> png = encode(surface, false, PixelRect{0, 5, 2, 2});
  std::vector<Chunk> chunks = chunksOf(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(big32(&chunks[0].data[4]), 0u);
  EXPECT_EQ(chunks[1].type, "IDAT");
  std::vector<uint8_t> inflated(16);
  uLongf size = inflated.size();
  EXPECT_EQ(uncompress(inflated.data(), &size, chunks[1].data.data(), static_cast<uLong>(chunks[1].data.size())), Z_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(chunks[2].type, "IEND");
}

TEST(PngEncoder, SingleIdatLengthAndEveryCrcAreRight) {
  MemorySurface surface(PixelSurface::Alpha32, 300, 200);
  fillScene(surface, true);
  std::vector<uint8_t> png = encode(surface, false);
  std::vector<Chunk> chunks = chunksOf(png);
  ASSERT_EQ(chunks.size(), 3u);
  std::size_t total = 8;
  for (const Chunk& c : chunks) {
    std::vector<uint8_t> body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(crc32(0, body.data(), static_cast<uInt>(body.size())), c.crc) << c.type;
    total += 12 + c.data.size();
  }
  EXPECT_EQ(total, png.size());
  EXPECT_EQ(chunks[2].data.size(), 0u);
  EXPECT_EQ(std::vector<uint8_t>(png.end() - 12, png.end()),
            (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82}));
}

TEST(PngEncoder, FilterChoiceIsTheSmallestScoreWithLowerTypesWinningTies) {
  // Row 0: with nothing above, Paeth predicts the left byte exactly like Sub, and a ramp makes both
  // the cheapest: Sub wins the tie. Row 1 repeats row 0: Up scores 0. Row 2 is zero: None and Sub
  // both score 0 and None wins.
  MemorySurface surface(PixelSurface::Opaque32, 16, 3);
  for (int x = 0; x < 16; ++x) {
    uint32_t v = uint32_t(x * 9);
    surface.setPixel(x, 0, 0xff000000u | v << 16 | v << 8 | v);
    surface.setPixel(x, 1, 0xff000000u | v << 16 | v << 8 | v);
    surface.setPixel(x, 2, 0xff000000u);
  }
  EXPECT_EQ(inflateWithPython(encode(surface, false)).filters, "120");
}

TEST(PngEncoder, RefusalsWriteNothing) {
  MemoryPngSink sink;
  MemorySurface locked(PixelSurface::Alpha32, 2, 2);
  locked.failLocks(true);
  EXPECT_FALSE(encodePng(locked, PixelRect{0, 2, 0, 2}, sink, false));
  MemorySurface sixteenBit(PixelSurface::Rgb565, 2, 2);
  EXPECT_FALSE(encodePng(sixteenBit, PixelRect{0, 2, 0, 2}, sink, false));
  EXPECT_EQ(sixteenBit.lockCount(), 0);
  MemorySurface small(PixelSurface::Alpha32, 2, 2);
  EXPECT_FALSE(encodePng(small, PixelRect{0, 3, 0, 2}, sink, false));
  EXPECT_FALSE(encodePng(small, PixelRect{-1, 2, 0, 2}, sink, false));
  EXPECT_TRUE(sink.bytes().empty());
}

TEST(PngEncoder, WritePngChunkLayout) {
  MemoryPngSink sink;
  const uint8_t data[] = {1, 2, 3};
  ASSERT_TRUE(writePngChunk("tEXt", data, 3, sink));
  const std::vector<uint8_t>& bytes = sink.bytes();
  ASSERT_EQ(bytes.size(), 15u);
  EXPECT_EQ(big32(&bytes[0]), 3u);
  EXPECT_EQ(big32(&bytes[11]), crc32(0, &bytes[4], 7));
}

}  // namespace
}  // namespace codecs
