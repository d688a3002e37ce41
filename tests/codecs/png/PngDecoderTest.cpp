#include "CodecTestSupport.h"
#include "codecs/MemoryBitmap.h"
#include "codecs/PlayerRules.h"
#include "codecs/png/PngDecoder.h"

#include <gtest/gtest.h>

#include <random>

namespace codecs {
namespace {

using testing::PngBuilder;

struct Decoded {
  bool header = false;
  bool decoded = false;
  MemoryBitmap bitmap;
};

void decodeInto(Decoded& out, const std::vector<uint8_t>& bytes, int version = 13) {
  PlayerRules player(version);
  PngDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), &out.bitmap, player);
  out.header = decoder.readHeader();
  out.decoded = out.header && decoder.decode();
}

// One unfiltered 8-bit grey row per value list, each behind filter byte 0.
std::vector<uint8_t> greyRows(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out;
  for (const auto& row : rows) {
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST(PngDecoder, AgreesWithImageMagickOnEveryColourTypeDepthAndInterlace) {
  for (const auto& entry : testing::fixtures("png")) {
    SCOPED_TRACE(entry.image);
    std::vector<uint8_t> bytes = testing::readFile(testing::fixturePath(entry.image));
    Decoded d;
    decodeInto(d, bytes);
    ASSERT_TRUE(d.decoded);
    ASSERT_EQ(d.bitmap.width(), entry.width);
    ASSERT_EQ(d.bitmap.height(), entry.height);
    ASSERT_EQ(d.bitmap.pixelFormat(), PixelFormat::Argb32);
    std::vector<uint32_t> reference = testing::referencePixels(entry);
    int mismatches = 0;
    for (int y = 0; y < entry.height; ++y)
      for (int x = 0; x < entry.width; ++x) {
        uint32_t expected = testing::premultiply(reference[static_cast<std::size_t>(y) * entry.width + x]);
        if (d.bitmap.pixel(x, y) != expected && mismatches++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << d.bitmap.pixel(x, y) << " expected "
                        << expected;
      }
    EXPECT_EQ(mismatches, 0);
    bool referenceHasAlpha = false;
    for (uint32_t p : reference)
      referenceHasAlpha |= (p >> 24) != 0xff;
    if (referenceHasAlpha) {
      EXPECT_TRUE(d.bitmap.hasAlpha());
    }
    EXPECT_EQ(d.bitmap.lockCount(), 0);
  }
}

TEST(PngDecoder, HeaderReportsSizeAndAlphaWithoutABitmap) {
  auto bytes = PngBuilder().header(5, 3, 8, 2).chunk("tRNS", {0, 1, 0, 2, 0, 3}).imageData(greyRows({})).end().bytes();
  PlayerRules player(13);
  PngDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, player);
  ASSERT_TRUE(decoder.readHeader());
  EXPECT_EQ(decoder.width(), 5);
  EXPECT_EQ(decoder.height(), 3);
  EXPECT_TRUE(decoder.hasAlpha());
  EXPECT_FALSE(decoder.decode());
}

TEST(PngDecoder, MalformedHeadersFail) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto withIhdr = [](uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace) {
    return PngBuilder().header(w, h, depth, type, interlace).imageData(greyRows({{1}})).end().bytes();
  };
  std::vector<uint8_t> badSignature = withIhdr(1, 1, 8, 0, 0);
  badSignature[1] = 'Q';
  std::vector<uint8_t> badIhdrCrc = withIhdr(1, 1, 8, 0, 0);
  badIhdrCrc[29] ^= 0xff;
  auto badCompression = PngBuilder().chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 1, 0, 0}).end().bytes();
  auto badFilterMethod = PngBuilder().chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 1, 0}).end().bytes();
  const Case cases[] = {
      {"empty", {}},
      {"eight bytes", std::vector<uint8_t>(badSignature.begin(), badSignature.begin() + 8)},
      {"signature", badSignature},
      {"IHDR CRC", badIhdrCrc},
      {"width 0", withIhdr(0, 1, 8, 0, 0)},
      {"negative height", withIhdr(1, 0x80000000u, 8, 0, 0)},
      {"RGB depth 4", withIhdr(1, 1, 4, 2, 0)},
      {"palette depth 16", withIhdr(1, 1, 16, 3, 0)},
      {"grey depth 3", withIhdr(1, 1, 3, 0, 0)},
      {"colour type 5", withIhdr(1, 1, 8, 5, 0)},
      {"interlace 2", withIhdr(1, 1, 8, 0, 2)},
      {"compression 1", badCompression},
      {"filter method 1", badFilterMethod},
      {"IHDR not first", PngBuilder().chunk("gAMA", {0, 0, 0, 1}).header(1, 1, 8, 0).end().bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRules player(13);
    PngDecoder decoder(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), nullptr, player);
    EXPECT_FALSE(decoder.readHeader());
  }
}

TEST(PngDecoder, PlayerRefusesSizesByContentVersion) {
  struct Case {
    uint32_t width, height;
    int version;
    bool accepted;
  };
  const Case cases[] = {{8192, 1, 12, false}, {8191, 1, 12, true}, {8192, 1, 13, true},
                        {2880, 1, 9, true},   {2881, 1, 9, false}, {4096, 4096, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " v" + std::to_string(c.version));
    auto bytes = PngBuilder().header(c.width, c.height, 8, 0).end().bytes();
    PlayerRules player(c.version);
    PngDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, player);
    EXPECT_EQ(decoder.readHeader(), c.accepted);
  }
}

TEST(PngDecoder, ChunkErrorsInDecodeFail) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"PLTE not a multiple of 3", PngBuilder().header(1, 1, 8, 3).chunk("PLTE", {1, 2, 3, 4, 5}).imageData({0, 0}).end().bytes()},
      {"PLTE above 256 entries",
       PngBuilder().header(1, 1, 8, 3).chunk("PLTE", std::vector<uint8_t>(771, 1)).imageData({0, 0}).end().bytes()},
      {"palette image without PLTE", PngBuilder().header(1, 1, 8, 3).imageData({0, 0}).end().bytes()},
      {"gAMA of 3 bytes", PngBuilder().header(1, 1, 8, 0).chunk("gAMA", {0, 0, 1}).imageData({0, 0}).end().bytes()},
      {"grey tRNS of 6 bytes", PngBuilder().header(1, 1, 8, 0).chunk("tRNS", std::vector<uint8_t>(6)).imageData({0, 0}).end().bytes()},
      {"RGB tRNS of 2 bytes", PngBuilder().header(1, 1, 8, 2).chunk("tRNS", {0, 0}).imageData({0, 0, 0, 0}).end().bytes()},
      {"palette tRNS of 257 bytes",
       PngBuilder().header(1, 1, 8, 3).chunk("PLTE", {1, 2, 3}).chunk("tRNS", std::vector<uint8_t>(257)).imageData({0, 0}).end().bytes()},
      {"IDAT not deflate", PngBuilder().header(1, 1, 8, 0).chunk("IDAT", {0xff, 0xff, 0xff, 0xff}).end().bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    decodeInto(d, c.bytes);
    EXPECT_TRUE(d.header);
    EXPECT_FALSE(d.decoded);
    EXPECT_FALSE(d.bitmap.hasPixels());
  }
}

TEST(PngDecoder, CrcMismatchEndsTheChunkWalkLikeIend) {
  auto rows = greyRows({{10, 20}, {30, 40}, {50, 60}});
  // Before the first IDAT: success without pixels.
  Decoded early;
  decodeInto(early, PngBuilder().header(2, 3, 8, 0).chunk("tEXt", {'a', 0, 'b'}, true).imageData(rows).end().bytes());
  EXPECT_TRUE(early.decoded);
  EXPECT_FALSE(early.bitmap.hasPixels());

  // After it: the rows inflated so far, zero bytes for the rest. A stored deflate block per row makes
  // the split exact: the first IDAT carries the zlib header and the first row only.
  std::vector<uint8_t> stream = {0x78, 0x01};
  auto storedBlock = [&](const std::vector<uint8_t>& data, bool last) {
    stream.push_back(last ? 1 : 0);
    stream.push_back(uint8_t(data.size()));
    stream.push_back(uint8_t(data.size() >> 8));
    stream.push_back(uint8_t(~data.size()));
    stream.push_back(uint8_t(~data.size() >> 8));
    stream.insert(stream.end(), data.begin(), data.end());
  };
  storedBlock({0, 10, 20}, false);
  std::size_t firstPart = stream.size();
  storedBlock({0, 30, 40, 0, 50, 60}, true);
  Decoded late;
  decodeInto(late, PngBuilder()
                       .header(2, 3, 8, 0)
                       .chunk("IDAT", std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(firstPart)))
                       .chunk("IDAT", std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(firstPart), stream.end()), true)
                       .end()
                       .bytes());
  ASSERT_TRUE(late.decoded);
  ASSERT_TRUE(late.bitmap.hasPixels());
  EXPECT_EQ(late.bitmap.pixel(0, 0), 0xff0a0a0au);
  EXPECT_EQ(late.bitmap.pixel(1, 0), 0xff141414u);
  EXPECT_EQ(late.bitmap.pixel(0, 1), 0xff000000u);
  EXPECT_EQ(late.bitmap.pixel(1, 2), 0xff000000u);
}

TEST(PngDecoder, DataEndingInsideARowLeavesZeroBytesBehindIt) {
  // The stream stops (without its end) inside the second pixel of a 4 x 2 RGBA image. Sub carries
  // the pixel's two inflated bytes and the zero bytes behind them to the end of the row; the row
  // after it is zero bytes under filter 0: transparent black.
  const std::vector<uint8_t> part = {1, 10, 20, 30, 255, 1, 1};
  std::vector<uint8_t> stream = {0x78, 0x01, 0, uint8_t(part.size()), 0, uint8_t(~part.size()), 0xff};
  stream.insert(stream.end(), part.begin(), part.end());
  Decoded d;
  decodeInto(d, PngBuilder().header(4, 2, 8, 6).chunk("IDAT", stream).end().bytes());
  ASSERT_TRUE(d.decoded);
  ASSERT_TRUE(d.bitmap.hasPixels());
  const uint32_t expected[2][4] = {{0xff0a141eu, 0xff0b151eu, 0xff0b151eu, 0xff0b151eu}, {0, 0, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(d.bitmap.pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(PngDecoder, LastChunkWhoseCrcEndsTheFileIsLost) {
  auto complete = PngBuilder().header(1, 1, 8, 0).imageData(greyRows({{99}})).bytes();
  Decoded d;
  decodeInto(d, complete);
  EXPECT_TRUE(d.decoded);
  EXPECT_FALSE(d.bitmap.hasPixels());
  complete.push_back(0);
  Decoded withSpare;
  decodeInto(withSpare, complete);
  ASSERT_TRUE(withSpare.bitmap.hasPixels());
  EXPECT_EQ(withSpare.bitmap.pixel(0, 0), 0xff636363u);
}

TEST(PngDecoder, PaletteIndexBeyondEntriesIsTransparentBlack) {
  auto bytes = PngBuilder().header(3, 1, 8, 3).chunk("PLTE", {255, 0, 0, 0, 255, 0}).imageData({0, 0, 1, 7}).end().bytes();
  Decoded d;
  decodeInto(d, bytes);
  ASSERT_TRUE(d.decoded);
  EXPECT_EQ(d.bitmap.pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(d.bitmap.pixel(1, 0), 0xff00ff00u);
  EXPECT_EQ(d.bitmap.pixel(2, 0), 0u);
}

TEST(PngDecoder, SixteenBitSamplesKeepTheirHighBytesAndKeyOnThem) {
  // RGB 16-bit: (0x12ff, 0x3400, 0x56aa) and (0x1200, 0x34ff, 0x5601) share high bytes; the key
  // (0x1277, 0x3477, 0x5677) matches both.
  std::vector<uint8_t> rows = {0, 0x12, 0xff, 0x34, 0x00, 0x56, 0xaa, 0x12, 0x00, 0x34, 0xff, 0x56, 0x01,
                               0x13, 0x00, 0x34, 0x00, 0x56, 0x00};
  auto bytes = PngBuilder().header(3, 1, 16, 2).chunk("tRNS", {0x12, 0x77, 0x34, 0x77, 0x56, 0x77}).imageData(rows).end().bytes();
  Decoded d;
  decodeInto(d, bytes);
  ASSERT_TRUE(d.decoded);
  EXPECT_EQ(d.bitmap.pixel(0, 0), 0u);
  EXPECT_EQ(d.bitmap.pixel(1, 0), 0u);
  EXPECT_EQ(d.bitmap.pixel(2, 0), 0xff133456u);
  EXPECT_TRUE(d.bitmap.hasAlpha());

  // Grey 16-bit with alpha: high bytes of both samples, then premultiplied.
  auto greyAlpha = PngBuilder().header(1, 1, 16, 4).imageData({0, 0xc8, 0x55, 0x80, 0xff}).end().bytes();
  Decoded g;
  decodeInto(g, greyAlpha);
  ASSERT_TRUE(g.decoded);
  EXPECT_EQ(g.bitmap.pixel(0, 0), 0x80646464u);
}

TEST(PngDecoder, GrayKeyScalesLikeThePixels) {
  // Depth 2: key 2 means grey 0xaa.
  auto bytes = PngBuilder().header(4, 1, 2, 0).chunk("tRNS", {0, 2}).imageData({0, 0x1b}).end().bytes();
  Decoded d;
  decodeInto(d, bytes);
  ASSERT_TRUE(d.decoded);
  EXPECT_EQ(d.bitmap.pixel(0, 0), 0xff000000u);
  EXPECT_EQ(d.bitmap.pixel(1, 0), 0xff555555u);
  EXPECT_EQ(d.bitmap.pixel(2, 0), 0u);
  EXPECT_EQ(d.bitmap.pixel(3, 0), 0xffffffffu);
}

TEST(PngDecoder, GrayKeyScalesTheWholeValueWithoutMaskingToTheDepth) {
  struct Case {
    const char* name;
    uint8_t depth;
    std::vector<uint8_t> key;
    std::vector<uint8_t> rows;
    std::vector<uint32_t> pixels;
  };
  const Case cases[] = {
      // 0x180 is no 8-bit grey: the 0x80 pixel stays.
      {"depth 8, key 0x0180", 8, {0x01, 0x80}, {0, 0x80, 0x00, 0x01}, {0xff808080u, 0xff000000u, 0xff010101u}},
      // Any value but 0 is white at depth 1.
      {"depth 1, key 0x0002", 1, {0x00, 0x02}, {0, 0x40}, {0xff000000u, 0u, 0xff000000u}},
      // 5 x 0x55 is past the byte: no 2-bit grey matches, 0x55 (sample 1) included.
      {"depth 2, key 0x0005", 2, {0x00, 0x05}, {0, 0x6c}, {0xff555555u, 0xffaaaaaau, 0xffffffffu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = PngBuilder()
                     .header(static_cast<uint32_t>(c.pixels.size()), 1, c.depth, 0)
                     .chunk("tRNS", c.key)
                     .imageData(c.rows)
                     .end()
                     .bytes();
    Decoded d;
    decodeInto(d, bytes);
    ASSERT_TRUE(d.decoded);
    EXPECT_TRUE(d.bitmap.hasAlpha());
    for (std::size_t x = 0; x < c.pixels.size(); ++x)
      EXPECT_EQ(d.bitmap.pixel(static_cast<int32_t>(x), 0), c.pixels[x]) << x;
  }
}

TEST(PngDecoder, GammaTablesDependOnContentVersion) {
  struct Case {
    uint32_t gamma;
    int version;
    uint8_t in;
    uint8_t out;
  };
  const Case cases[] = {
      // 1 / (0.45455 x 2.2) is within 0.05 of 1: snapped to the identity from version 13 on.
      {45455, 13, 128, 128},
      {45455, 13, 255, 255},
      // Up to version 12 the base steps by 1/256: 128 / 256 x 255 truncates to 127.
      {45455, 12, 128, 127},
      {45455, 12, 255, 254},
      // Gamma 1.0: exponent 1 / 2.2.
      {100000, 13, 64, 136},
      {100000, 12, 64, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gamma) + " v" + std::to_string(c.version) + " in " + std::to_string(c.in));
    std::vector<uint8_t> gama;
    testing::appendBig32(gama, c.gamma);
    auto bytes = PngBuilder().header(1, 1, 8, 0).chunk("gAMA", gama).imageData({0, c.in}).end().bytes();
    Decoded d;
    decodeInto(d, bytes, c.version);
    ASSERT_TRUE(d.decoded);
    EXPECT_EQ(d.bitmap.pixel(0, 0), 0xff000000u | c.out * 0x010101u);
  }
  // An extreme gamma leaves the version-12 table's entry 255 at 0: gamma stays off.
  auto bytes = PngBuilder().header(1, 1, 8, 0).chunk("gAMA", {0, 0, 0, 1}).imageData({0, 77}).end().bytes();
  Decoded d;
  decodeInto(d, bytes, 12);
  ASSERT_TRUE(d.decoded);
  EXPECT_EQ(d.bitmap.pixel(0, 0), 0xff4d4d4du);
}

TEST(PngDecoder, EmptyIdatChunksAreAccepted) {
  auto bytes = PngBuilder().header(1, 1, 8, 0).chunk("IDAT", {}).imageData({0, 42}).chunk("IDAT", {}).end().bytes();
  Decoded d;
  decodeInto(d, bytes);
  ASSERT_TRUE(d.decoded);
  EXPECT_EQ(d.bitmap.pixel(0, 0), 0xff2a2a2au);
}

TEST(PngDecoder, ImageWithoutDataCreatesNothing) {
  Decoded d;
  decodeInto(d, PngBuilder().header(4, 4, 8, 6).end().bytes());
  EXPECT_TRUE(d.decoded);
  EXPECT_FALSE(d.bitmap.hasPixels());
}

TEST(PngDecoder, InflateBufferBeyondTheHeapFailsInsteadOfStopping) {
  // 20000 x 20000 at 16-bit RGBA is allowed from version 13 but needs 3.2 GB of filtered rows.
  auto bytes = PngBuilder().header(20000, 20000, 16, 6).imageData({0}).end().bytes();
  Decoded d;
  decodeInto(d, bytes);
  EXPECT_TRUE(d.header);
  EXPECT_FALSE(d.decoded);
  EXPECT_FALSE(d.bitmap.hasPixels());
}

TEST(PngDecoder, ExistingPixelsAreNotOverwritten) {
  MemoryBitmap bitmap;
  bitmap.createPixels(PixelFormat::Argb32, 1, 1, nullptr);
  auto bytes = PngBuilder().header(1, 1, 8, 0).imageData({0, 42}).end().bytes();
  PlayerRules player(13);
  PngDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), &bitmap, player);
  ASSERT_TRUE(decoder.readHeader());
  EXPECT_TRUE(decoder.decode());
  EXPECT_EQ(bitmap.pixel(0, 0), 0u);
}

TEST(PngDecoder, TruncatedAndDamagedFilesNeverCrash) {
  std::mt19937 random(14);
  for (const char* name : {"rgba8i.png", "palette2.png", "grey16.png", "im-palette-trns.png"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> original = testing::readFile(testing::fixturePath(name));
    for (std::size_t cut = 0; cut < original.size(); cut += 7) {
      std::vector<uint8_t> prefix(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
      Decoded d;
      decodeInto(d, prefix);
      if (d.bitmap.hasPixels()) {
        EXPECT_EQ(d.bitmap.width() * 4, d.bitmap.rowBytes());
      }
    }
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<uint8_t> damaged = original;
      for (int flips = 0; flips < 3; ++flips)
        damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
      Decoded d;
      decodeInto(d, damaged);
    }
  }
}

}  // namespace
}  // namespace codecs
