#include "CodecTestSupport.h"
#include "codecs/MemoryBitmap.h"
#include "codecs/gif/GifDecoder.h"

#include <gtest/gtest.h>

#include <random>

namespace codecs {
namespace {

// Writes GIF files block by block, with LZW code streams given code by code.
class GifBuilder {
 public:
  GifBuilder(uint16_t width, uint16_t height, int globalEntries, uint8_t background, const char* version = "GIF89a") {
    bytes_.insert(bytes_.end(), version, version + 6);
    little16(width);
    little16(height);
    bytes_.push_back(globalEntries ? uint8_t(0x80 | tableBits(globalEntries)) : 0);
    bytes_.push_back(background);
    bytes_.push_back(0);
    table(globalEntries);
  }

  GifBuilder& graphicControl(int transparentIndex, uint8_t blockLength = 4) {
    bytes_.insert(bytes_.end(), {0x21, 0xf9, blockLength});
    for (uint8_t i = 0; i < blockLength; ++i)
      bytes_.push_back(i == 0 ? uint8_t(transparentIndex >= 0) : i == 3 ? uint8_t(transparentIndex) : 0);
    bytes_.push_back(0);
    return *this;
  }

  // The codes of one image as (code, width) pairs, packed least significant bit first.
  GifBuilder& image(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t minimumSize,
                    const std::vector<std::pair<int, int>>& codes, bool interlaced = false, int localEntries = 0) {
    bytes_.push_back(0x2c);
    little16(left);
    little16(top);
    little16(width);
    little16(height);
    bytes_.push_back(uint8_t((localEntries ? 0x80 | tableBits(localEntries) : 0) | (interlaced ? 0x40 : 0)));
    table(localEntries, 100);
    bytes_.push_back(minimumSize);
    std::vector<uint8_t> packed;
    uint32_t accumulator = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
      accumulator |= uint32_t(code) << bits;
      bits += width;
      while (bits >= 8) {
        packed.push_back(uint8_t(accumulator));
        accumulator >>= 8;
        bits -= 8;
      }
    }
    if (bits > 0)
      packed.push_back(uint8_t(accumulator));
    for (std::size_t i = 0; i < packed.size(); i += 255) {
      std::size_t n = std::min<std::size_t>(255, packed.size() - i);
      bytes_.push_back(uint8_t(n));
      bytes_.insert(bytes_.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                    packed.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    bytes_.push_back(0);
    return *this;
  }

  GifBuilder& trailer() {
    bytes_.push_back(0x3b);
    return *this;
  }

  std::vector<uint8_t> bytes() const { return bytes_; }

  // Entry i of a table is grey i (plus an offset for local tables).
  static uint32_t entry(int i, int offset = 0) { return 0xff000000u | uint32_t(i + offset) * 0x010101u; }

 private:
  static int tableBits(int entries) {
    int bits = 0;
    while ((2 << bits) < entries)
      ++bits;
    return bits;
  }

  void little16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }

  void table(int entries, int offset = 0) {
    for (int i = 0; i < entries; ++i)
      bytes_.insert(bytes_.end(), 3, uint8_t(i + offset));
  }

  std::vector<uint8_t> bytes_;
};

// Each index as its own literal code, widths following the decoder's table growth.
std::vector<std::pair<int, int>> literalCodes(const std::vector<int>& indices, int minimumSize, bool endCode = true) {
  const int clear = 1 << minimumSize;
  int width = minimumSize + 1;
  int nextFree = clear + 2;
  std::vector<std::pair<int, int>> codes = {{clear, width}};
  bool previous = false;
  for (int index : indices) {
    codes.push_back({index, width});
    if (previous) {
      ++nextFree;
      if (width < 12 && nextFree >= (1 << width))
        ++width;
    }
    previous = true;
  }
  if (endCode)
    codes.push_back({clear + 1, width});
  return codes;
}

struct Decoded {
  bool header = false;
  bool decoded = false;
  MemoryBitmap bitmap;
};

void decodeInto(Decoded& out, const std::vector<uint8_t>& bytes) {
  GifDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), &out.bitmap);
  out.header = decoder.readHeader();
  out.decoded = out.header && decoder.decode();
}

TEST(GifDecoder, AgreesWithImageMagick) {
  for (const auto& entry : testing::fixtures("gif")) {
    SCOPED_TRACE(entry.image);
    Decoded d;
    decodeInto(d, testing::readFile(testing::fixturePath(entry.image)));
    ASSERT_TRUE(d.decoded);
    ASSERT_EQ(d.bitmap.pixelFormat(), PixelFormat::Indexed8);
    ASSERT_EQ(d.bitmap.width(), entry.width);
    ASSERT_EQ(d.bitmap.height(), entry.height);
    std::vector<uint32_t> reference = testing::referencePixels(entry);
    int mismatches = 0;
    for (int y = 0; y < entry.height; ++y)
      for (int x = 0; x < entry.width; ++x) {
        uint32_t expected = reference[static_cast<std::size_t>(y) * entry.width + x];
        if ((expected >> 24) == 0)
          expected = 0;
        if (d.bitmap.argb(x, y) != expected && mismatches++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << d.bitmap.argb(x, y) << " expected " << expected;
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(d.bitmap.lockCount(), 0);
  }
}

TEST(GifDecoder, FullTableWithoutClearFailsKeepingPixelsDrawn) {
  std::vector<int> indices(64 * 64);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = int(i * 7 % 256);
  auto bytes = GifBuilder(64, 64, 256, 255).image(0, 0, 64, 64, 8, literalCodes(indices, 8)).trailer().bytes();
  Decoded d;
  decodeInto(d, bytes);
  EXPECT_TRUE(d.header);
  EXPECT_FALSE(d.decoded);
  ASSERT_TRUE(d.bitmap.hasPixels());
  EXPECT_EQ(d.bitmap.lockCount(), 0);
  // Codes 1 onwards each add an entry; the code that would add entry 4096 is not drawn.
  const int drawn = 1 + (4096 - 258);
  EXPECT_EQ(d.bitmap.pixel((drawn - 1) % 64, (drawn - 1) / 64), uint32_t(indices[drawn - 1]));
  EXPECT_EQ(d.bitmap.pixel(drawn % 64, drawn / 64), 255u);
}

TEST(GifDecoder, SmallImageLeavesBackgroundAndTransparentBackground) {
  auto opaque = GifBuilder(6, 5, 4, 2).image(1, 1, 3, 2, 2, literalCodes({0, 1, 3, 3, 1, 0}, 2)).trailer().bytes();
  Decoded d;
  decodeInto(d, opaque);
  ASSERT_TRUE(d.decoded);
  const char* expected[] = {"222222", "201322", "231022", "222222", "222222"};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(d.bitmap.pixel(x, y), uint32_t(expected[y][x] - '0')) << x << "," << y;
  EXPECT_FALSE(d.bitmap.hasAlpha());
  EXPECT_EQ(d.bitmap.argb(0, 0), GifBuilder::entry(2));

  auto transparent =
      GifBuilder(6, 5, 4, 2).graphicControl(2).image(1, 1, 3, 2, 2, literalCodes({0, 1, 3, 3, 1, 0}, 2)).trailer().bytes();
  Decoded t;
  decodeInto(t, transparent);
  ASSERT_TRUE(t.decoded);
  EXPECT_TRUE(t.bitmap.hasAlpha());
  EXPECT_EQ(t.bitmap.argb(0, 0), 0u);
  EXPECT_EQ(t.bitmap.argb(1, 1), GifBuilder::entry(0));
}

TEST(GifDecoder, CodeStreamEdgeCases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decoded;
    std::vector<uint32_t> row;
  };
  const Case cases[] = {
      {"missing end code: the terminator ends the image",
       GifBuilder(3, 1, 4, 0).image(0, 0, 3, 1, 2, literalCodes({1, 2, 3}, 2, false)).trailer().bytes(), true, {1, 2, 3}},
      {"indices wrap by the table size",
       GifBuilder(2, 1, 4, 0).image(0, 0, 2, 1, 3, literalCodes({5, 6}, 3)).trailer().bytes(), true, {1, 2}},
      {"a code at the next free entry repeats the previous string's first character",
       GifBuilder(5, 1, 4, 0).image(0, 0, 5, 1, 2, {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {5, 4}}).trailer().bytes(), true,
       {1, 1, 1, 1, 1}},
      {"a clear code restarts the table",
       GifBuilder(4, 1, 4, 0).image(0, 0, 4, 1, 2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {0, 3}, {5, 3}}).trailer().bytes(),
       true, {1, 2, 3, 0}},
      {"a table code right after a clear has no previous string",
       GifBuilder(2, 1, 4, 0).image(0, 0, 2, 1, 2, {{4, 3}, {6, 3}, {5, 3}}).trailer().bytes(), false, {0, 0}},
      {"local table in place of the global one",
       GifBuilder(2, 1, 4, 0).image(0, 0, 2, 1, 2, literalCodes({1, 2}, 2), false, 4).trailer().bytes(), true, {1, 2}},
      {"minimum code size above 11", GifBuilder(1, 1, 4, 0).image(0, 0, 1, 1, 12, {}).trailer().bytes(), false, {0}},
      {"graphic control block of 3 bytes",
       GifBuilder(1, 1, 4, 0).graphicControl(1, 3).image(0, 0, 1, 1, 2, literalCodes({1}, 2)).trailer().bytes(), false, {}},
      {"no image before the trailer", GifBuilder(1, 1, 4, 0).trailer().bytes(), false, {}},
      // Entry 7 is "32" before the clear. After it, code 7 lies past the next free entry (6), so it
      // adds entry 6 and leaves the stale 7 in place; the next code 7 is then that stale "32" and
      // the first character of "32", not of the "11" drawn last.
      {"a code past the next free entry repeats the first character of the previous code's string",
       GifBuilder(10, 1, 4, 0)
           .image(0, 0, 10, 1, 2, {{4, 3}, {2, 3}, {3, 3}, {6, 3}, {4, 4}, {1, 3}, {7, 3}, {7, 3}, {5, 4}})
           .trailer()
           .bytes(),
       true, {2, 3, 2, 3, 1, 1, 1, 3, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    decodeInto(d, c.bytes);
    EXPECT_TRUE(d.header);
    EXPECT_EQ(d.decoded, c.decoded);
    for (std::size_t x = 0; x < c.row.size(); ++x)
      EXPECT_EQ(d.bitmap.pixel(int32_t(x), 0), c.row[x]) << x;
  }
  // The local table's colours reach the bitmap.
  Decoded local;
  decodeInto(local, cases[5].bytes);
  EXPECT_EQ(local.bitmap.argb(0, 0), GifBuilder::entry(1, 100));
}

TEST(GifDecoder, InterlacedRowsLandInPassOrder) {
  // Rows arrive as 0, 4 (pass 2), 2 (pass 3), 1 and 3 (pass 4); each row's pixels hold its number.
  std::vector<int> indices;
  for (int row : {0, 4, 2, 1, 3})
    indices.insert(indices.end(), 3, row);
  auto bytes = GifBuilder(3, 5, 8, 7).image(0, 0, 3, 5, 3, literalCodes(indices, 3), true).trailer().bytes();
  Decoded d;
  decodeInto(d, bytes);
  ASSERT_TRUE(d.decoded);
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(d.bitmap.pixel(1, y), uint32_t(y)) << y;
}

TEST(GifDecoder, HeaderChecks) {
  auto valid = GifBuilder(300, 2, 4, 0, "GIF87a").image(0, 0, 1, 1, 2, literalCodes({1}, 2)).trailer().bytes();
  GifDecoder decoder(valid.data(), static_cast<int32_t>(valid.size()), nullptr);
  ASSERT_TRUE(decoder.readHeader());
  EXPECT_EQ(decoder.screenWidth(), 300);
  EXPECT_EQ(decoder.screenHeight(), 2);
  EXPECT_EQ(decoder.globalTable().count, 4);
  EXPECT_TRUE(decoder.decode());

  auto badVersion = valid;
  badVersion[4] = '8';
  std::vector<uint8_t> truncatedTable(valid.begin(), valid.begin() + 20);
  std::vector<uint8_t> shortHeader(valid.begin(), valid.begin() + 12);
  for (const auto& bytes : {badVersion, truncatedTable, shortHeader}) {
    GifDecoder d(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    EXPECT_FALSE(d.readHeader());
  }
}

TEST(GifDecoder, TruncatedAndDamagedFilesNeverCrash) {
  std::mt19937 random(19);
  for (const char* name : {"noise256.gif", "interlaced.gif", "transparent.gif"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> original = testing::readFile(testing::fixturePath(name));
    for (std::size_t cut = 0; cut < original.size(); cut += 13) {
      Decoded d;
      decodeInto(d, std::vector<uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_FALSE(d.decoded);
    }
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<uint8_t> damaged = original;
      for (int flips = 0; flips < 4; ++flips)
        damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
      Decoded d;
      decodeInto(d, damaged);
      EXPECT_EQ(d.bitmap.lockCount(), 0);
    }
  }
}

}  // namespace
}  // namespace codecs
