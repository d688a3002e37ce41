#include "CodecTestSupport.h"
#include "codecs/MemoryBitmap.h"
#include "codecs/MemoryReader.h"
#include "codecs/jpeg/JpegDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <random>

namespace codecs {
namespace {

struct Decoded {
  bool opened = false;
  bool decoded = false;
  int32_t result = 0;
  MemoryBitmap bitmap;
};

void decodeInto(Decoded& out, const std::vector<uint8_t>& bytes, uint16_t deblocking = 0, int32_t scale = 1) {
  MemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
  JpegDecoder decoder;
  out.opened = decoder.open(reader, nullptr);
  out.decoded = out.opened && decoder.decode(out.bitmap, nullptr, deblocking, scale);
  out.result = decoder.lastResult();
}

std::vector<uint8_t> fixture(const char* name) {
  return testing::readFile(testing::fixturePath(name));
}

// The stream with a strength segment right after its start marker.
std::vector<uint8_t> withStrengthSegment(std::vector<uint8_t> jpeg, uint16_t strength) {
  std::vector<uint8_t> segment = {0xff, 0xee, 0, 11, 'R', 'a', 'v', 'e', 'l', 0, 0, uint8_t(strength >> 8), uint8_t(strength)};
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

struct Segment {
  uint8_t marker;
  std::size_t offset;
  std::size_t length;  // including marker and length bytes
};

// Marker segments up to and including the start of scan.
std::vector<Segment> segmentsOf(const std::vector<uint8_t>& jpeg) {
  std::vector<Segment> segments;
  for (std::size_t i = 2; i + 4 <= jpeg.size();) {
    std::size_t length = 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    segments.push_back({jpeg[i + 1], i, length});
    if (jpeg[i + 1] == 0xda)
      break;
    i += length;
  }
  return segments;
}

int maxDifference(const MemoryBitmap& a, const MemoryBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a.pixel(x, y) >> shift) & 0xff) - int((b.pixel(x, y) >> shift) & 0xff)));
  return worst;
}

TEST(JpegDecoder, AgreesWithDjpeg) {
  for (const auto& entry : testing::fixtures("jpeg")) {
    SCOPED_TRACE(entry.image);
    Decoded d;
    decodeInto(d, fixture(entry.image.c_str()), 0, entry.scale);
    ASSERT_TRUE(d.decoded) << d.result;
    ASSERT_EQ(d.bitmap.width(), entry.width);
    ASSERT_EQ(d.bitmap.height(), entry.height);
    std::vector<uint32_t> reference = testing::referencePixels(entry);
    int worst = 0;
    for (int y = 0; y < entry.height; ++y)
      for (int x = 0; x < entry.width; ++x) {
        uint32_t got = d.bitmap.pixel(x, y);
        uint32_t expected = reference[static_cast<std::size_t>(y) * entry.width + x];
        ASSERT_EQ(got >> 24, 0xffu);
        for (int shift = 0; shift < 24; shift += 8)
          worst = std::max(worst, std::abs(int((got >> shift) & 0xff) - int((expected >> shift) & 0xff)));
      }
    EXPECT_LE(worst, entry.tolerance);
  }
}

TEST(JpegDecoder, TablesOnlyStreamOpensAndServesAbbreviatedImages) {
  std::vector<uint8_t> full = fixture("baseline420.jpg");
  std::vector<uint8_t> tables = {0xff, 0xd8};
  std::vector<uint8_t> image = {0xff, 0xd8};
  std::size_t scanStart = 0;
  for (const Segment& s : segmentsOf(full)) {
    auto begin = full.begin() + static_cast<std::ptrdiff_t>(s.offset);
    auto& target = s.marker == 0xdb || s.marker == 0xc4 ? tables : image;
    if (s.marker == 0xda)
      scanStart = s.offset;
    else
      target.insert(target.end(), begin, begin + static_cast<std::ptrdiff_t>(s.length));
  }
  tables.insert(tables.end(), {0xff, 0xd9});
  image.insert(image.end(), full.begin() + static_cast<std::ptrdiff_t>(scanStart), full.end());

  MemoryReader tablesReader(tables.data(), static_cast<int32_t>(tables.size()));
  JpegDecoder decoder;
  ASSERT_TRUE(decoder.open(tablesReader, nullptr));
  MemoryBitmap nothing;
  EXPECT_FALSE(decoder.decode(nothing, nullptr, 0, 1));
  EXPECT_FALSE(nothing.hasPixels());

  Decoded reference;
  decodeInto(reference, full);
  for (int round = 0; round < 2; ++round) {
    MemoryReader imageReader(image.data(), static_cast<int32_t>(image.size()));
    decoder.setReader(imageReader);
    MemoryBitmap bitmap;
    ASSERT_TRUE(decoder.decode(bitmap, nullptr, 0, 1)) << decoder.lastResult();
    EXPECT_EQ(maxDifference(bitmap, reference.bitmap), 0);
  }
}

TEST(JpegDecoder, SetReaderReplacesAnImageWhoseHeaderWasRead) {
  std::vector<uint8_t> first = fixture("flat.jpg");
  std::vector<uint8_t> second = fixture("baseline422.jpg");
  MemoryReader firstReader(first.data(), static_cast<int32_t>(first.size()));
  MemoryReader secondReader(second.data(), static_cast<int32_t>(second.size()));
  JpegDecoder decoder;
  ASSERT_TRUE(decoder.open(firstReader, nullptr));
  EXPECT_EQ(decoder.width(), 40);
  decoder.setReader(secondReader);
  MemoryBitmap bitmap;
  ASSERT_TRUE(decoder.decode(bitmap, nullptr, 0, 1)) << decoder.lastResult();
  EXPECT_EQ(bitmap.width(), 61);
  Decoded reference;
  decodeInto(reference, second);
  EXPECT_EQ(maxDifference(bitmap, reference.bitmap), 0);
}

TEST(JpegDecoder, TruncatedStreamCompletesThroughEndOfImage) {
  std::vector<uint8_t> full = fixture("progressive.jpg");
  Decoded whole;
  decodeInto(whole, full);
  for (std::size_t keep : {full.size() / 2, full.size() * 3 / 4}) {
    Decoded cut;
    decodeInto(cut, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(keep)));
    EXPECT_TRUE(cut.decoded) << keep;
    EXPECT_EQ(cut.bitmap.width(), whole.bitmap.width());
    EXPECT_EQ(cut.bitmap.height(), whole.bitmap.height());
  }
}

TEST(JpegDecoder, LibraryFailuresComeBackAsNegativeMessageCodes) {
  std::vector<uint8_t> full = fixture("baseline420.jpg");
  const Segment frame = segmentsOf(full)[3];
  ASSERT_EQ(frame.marker, 0xc0);

  std::vector<uint8_t> tooWide = full;
  tooWide[frame.offset + 7] = 0xff;  // width 0xffdd
  tooWide[frame.offset + 8] = 0xdd;
  {
    MemoryReader reader(tooWide.data(), static_cast<int32_t>(tooWide.size()));
    JpegDecoder decoder;
    EXPECT_FALSE(decoder.open(reader, nullptr));
    EXPECT_EQ(decoder.messageCode(), JERR_IMAGE_TOO_BIG);
    EXPECT_EQ(decoder.width(), 0xffdd);
    MemoryBitmap bitmap;
    EXPECT_FALSE(decoder.decode(bitmap, nullptr, 0, 1));
    EXPECT_FALSE(bitmap.hasPixels());
  }

  std::vector<uint8_t> badHuffman = full;
  const Segment huffman = segmentsOf(full)[4];
  ASSERT_EQ(huffman.marker, 0xc4);
  for (int i = 0; i < 16; ++i)
    badHuffman[huffman.offset + 5 + i] = 0xff;
  {
    MemoryReader reader(badHuffman.data(), static_cast<int32_t>(badHuffman.size()));
    JpegDecoder decoder;
    bool damaged = false;
    EXPECT_FALSE(decoder.open(reader, &damaged));
    EXPECT_TRUE(damaged);
    EXPECT_EQ(decoder.lastResult(), -JERR_BAD_HUFF_TABLE);
  }

  std::vector<uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  Decoded d;
  decodeInto(d, notJpeg);
  EXPECT_FALSE(d.opened);
  EXPECT_EQ(d.result, -JERR_NO_SOI);
}

TEST(JpegDecoder, SetupBitmapDescribesWithoutDecoding) {
  std::vector<uint8_t> bytes = fixture("restart.jpg");
  MemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
  JpegDecoder decoder;
  ASSERT_TRUE(decoder.open(reader, nullptr));
  MemoryBitmap bitmap;
  ASSERT_TRUE(decoder.setupBitmap(bitmap));
  EXPECT_EQ(bitmap.width(), 61);
  EXPECT_EQ(bitmap.height(), 45);
  EXPECT_EQ(bitmap.rowBytes(), 244);
  EXPECT_EQ(bitmap.pixelFormat(), PixelFormat::Argb32);
  EXPECT_FALSE(bitmap.hasPixels());
  // The deferred decode follows on the same decoder.
  ASSERT_TRUE(decoder.decode(bitmap, nullptr, 0, 1));
  EXPECT_TRUE(bitmap.hasPixels());
}

TEST(JpegDecoder, DeblockingStrengthCombinesTagAndSegment) {
  std::vector<uint8_t> plainBytes = fixture("blocky.jpg");
  Decoded plain;
  decodeInto(plain, plainBytes);
  ASSERT_TRUE(plain.decoded);

  struct Case {
    const char* name;
    uint16_t segment;  // 0xffff: no segment
    uint16_t parameter;
    uint16_t sameAsParameterWithoutSegment;  // 0: the plain decode
  };
  const Case cases[] = {
      {"segment 0 and parameter 0 do not deblock", 0, 0, 0},
      {"segment 384 alone deblocks at 384", 384, 0, 384},
      {"segment 512 scaled by parameter 128", 512, 128, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded withSegment;
    decodeInto(withSegment, withStrengthSegment(plainBytes, c.segment), c.parameter);
    ASSERT_TRUE(withSegment.decoded);
    if (c.sameAsParameterWithoutSegment == 0) {
      EXPECT_EQ(maxDifference(withSegment.bitmap, plain.bitmap), 0);
      continue;
    }
    Decoded equivalent;
    decodeInto(equivalent, plainBytes, c.sameAsParameterWithoutSegment);
    EXPECT_EQ(maxDifference(withSegment.bitmap, equivalent.bitmap), 0);
    EXPECT_GT(maxDifference(withSegment.bitmap, plain.bitmap), 2);
  }
}

// Sum of absolute steps across vertical 8-pixel block edges, against the same inside blocks.
double edgeToInteriorRatio(const MemoryBitmap& bitmap) {
  double edges = 0, interior = 0;
  int edgeCount = 0, interiorCount = 0;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 1; x < bitmap.width(); ++x) {
      int step = std::abs(int((bitmap.pixel(x, y) >> 8) & 0xff) - int((bitmap.pixel(x - 1, y) >> 8) & 0xff));
      if (x % 8 == 0) {
        edges += step;
        ++edgeCount;
      } else {
        interior += step;
        ++interiorCount;
      }
    }
  return (edges / edgeCount) / (interior / interiorCount + 1e-9);
}

TEST(JpegDecoder, DeblockingSmoothsBlockEdges) {
  std::vector<uint8_t> bytes = fixture("blocky.jpg");
  Decoded plain, smoothed;
  decodeInto(plain, bytes);
  decodeInto(smoothed, bytes, 256);
  ASSERT_TRUE(plain.decoded && smoothed.decoded);
  EXPECT_LT(edgeToInteriorRatio(smoothed.bitmap), edgeToInteriorRatio(plain.bitmap) * 0.8);
}

TEST(JpegDecoder, FlatAreaStaysFlatAndConversionRoundsClose) {
  Decoded plain, smoothed;
  decodeInto(plain, fixture("flat.jpg"));
  decodeInto(smoothed, fixture("flat.jpg"), 0x400);
  ASSERT_TRUE(plain.decoded && smoothed.decoded);
  for (int y = 0; y < smoothed.bitmap.height(); ++y)
    for (int x = 0; x < smoothed.bitmap.width(); ++x)
      ASSERT_EQ(smoothed.bitmap.pixel(x, y), smoothed.bitmap.pixel(0, 0)) << x << "," << y;
  // Only the driver's own colour conversion differs from the library's.
  EXPECT_LE(maxDifference(plain.bitmap, smoothed.bitmap), 1);
}

TEST(JpegDecoder, GreyDeblocksAndCmykNever) {
  Decoded greyPlain, greySmoothed, cmykPlain, cmykAsked;
  decodeInto(greyPlain, fixture("grey.jpg"));
  decodeInto(greySmoothed, fixture("grey.jpg"), 0x800);
  decodeInto(cmykPlain, fixture("cmyk.jpg"));
  decodeInto(cmykAsked, fixture("cmyk.jpg"), 0x800);
  ASSERT_TRUE(greyPlain.decoded && greySmoothed.decoded && cmykPlain.decoded && cmykAsked.decoded);
  EXPECT_GT(maxDifference(greyPlain.bitmap, greySmoothed.bitmap), 0);
  uint32_t p = greySmoothed.bitmap.pixel(5, 5);
  EXPECT_EQ(p & 0xff, (p >> 8) & 0xff);
  EXPECT_EQ(maxDifference(cmykPlain.bitmap, cmykAsked.bitmap), 0);
}

TEST(JpegDecoder, ReaderEndsAfterAppSegmentsFollowingTheImage) {
  std::vector<uint8_t> bytes = fixture("baseline444.jpg");
  const std::size_t imageEnd = bytes.size();
  bytes.insert(bytes.end(), {0xff, 0xe0, 0, 6, 'a', 'b', 'c', 'd', 0xff, 0xe1, 0, 4, 'x', 'y'});
  const std::size_t segmentsEnd = bytes.size();
  bytes.insert(bytes.end(), {0xff, 0xdb, 0, 4, 1, 2, 'z', 'z'});
  MemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
  JpegDecoder decoder;
  ASSERT_TRUE(decoder.open(reader, nullptr));
  MemoryBitmap bitmap;
  ASSERT_TRUE(decoder.decode(bitmap, nullptr, 0, 1));
  EXPECT_EQ(reader.position(), static_cast<int32_t>(segmentsEnd));

  // Without segments behind it the reader stays where buffered reading left it.
  std::vector<uint8_t> plain(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(imageEnd));
  MemoryReader plainReader(plain.data(), static_cast<int32_t>(plain.size()));
  JpegDecoder plainDecoder;
  ASSERT_TRUE(plainDecoder.open(plainReader, nullptr));
  ASSERT_TRUE(plainDecoder.decode(bitmap, nullptr, 0, 1));
  EXPECT_EQ(plainReader.position(), static_cast<int32_t>(plain.size()));
}

TEST(JpegDecoder, DamagedStreamsNeverCrashAndFailuresLeaveNoPixels) {
  std::mt19937 random(102);
  for (const char* name : {"progressive.jpg", "baseline422.jpg", "arithmetic.jpg", "cmyk.jpg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> original = fixture(name);
    for (std::size_t cut = 0; cut < original.size(); cut += 97) {
      Decoded d;
      decodeInto(d, std::vector<uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut)), 256);
    }
    for (int trial = 0; trial < 150; ++trial) {
      std::vector<uint8_t> damaged = original;
      for (int flips = 0; flips < 3; ++flips)
        damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
      Decoded d;
      decodeInto(d, damaged, trial % 2 ? 256 : 0);
      if (d.opened && !d.decoded) {
        EXPECT_LT(d.result, 0);
        EXPECT_FALSE(d.bitmap.hasPixels());
      }
      EXPECT_EQ(d.bitmap.lockCount(), 0);
    }
  }
}

}  // namespace
}  // namespace codecs
