#include "CodecTestSupport.h"
#include "codecs/MemoryBitmap.h"
#include "codecs/PlayerRules.h"
#include "codecs/jxr/JxrContainer.h"
#include "codecs/jxr/JxrImage.h"
#include "codecs/jxr/JxrImageDecoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace codecs {
namespace {

struct ImageDeleter {
  void operator()(JxrImage* image) const { JxrImage::destroy(image); }
};
using ImagePtr = std::unique_ptr<JxrImage, ImageDeleter>;

ImagePtr encodingImage(uint32_t width, uint32_t height) {
  JxrWindow window = {0, 0, 0, 0, 0};
  return ImagePtr(JxrImage::createForEncoding(width, height, window));
}

TEST(JxrImage, EncodingContextGetsMarginsToWholeMacroblocks) {
  JxrWindow window = {0, 9, 9, 9, 9};
  ImagePtr one(JxrImage::createForEncoding(1, 1, window));
  ASSERT_TRUE(one);
  EXPECT_EQ(window[1], 0);
  EXPECT_EQ(window[2], 0);
  EXPECT_EQ(window[3], 15);
  EXPECT_EQ(window[4], 15);
  EXPECT_EQ(one->extendedWidth(), 16u);
  EXPECT_EQ(one->extendedHeight(), 16u);
  EXPECT_EQ(encodingImage(16, 3)->margin(3), 0u);

  JxrWindow given = {1, 0, 0, 3, 5};
  EXPECT_FALSE(JxrImage::createForEncoding(20, 20, given));
  JxrWindow fits = {1, 2, 4, 2, 8};
  ImagePtr windowed(JxrImage::createForEncoding(20, 28, fits));
  ASSERT_TRUE(windowed);
  EXPECT_EQ(windowed->extendedWidth(), 32u);
  EXPECT_EQ(windowed->extendedHeight(), 32u);
  EXPECT_FALSE(JxrImage::createForEncoding(0, 5, window));
}

TEST(JxrImage, UniformTileSplitAndCountLimits) {
  ImagePtr image = encodingImage(1600, 16);
  image->setTileColumnCount(3);
  uint32_t widths[6] = {};
  image->setTileColumnWidths(widths);
  EXPECT_EQ(widths[0], 33u);
  EXPECT_EQ(widths[1], 33u);
  EXPECT_EQ(widths[2], 34u);
  EXPECT_EQ(widths[4], 33u);
  EXPECT_EQ(widths[5], 66u);
  EXPECT_EQ(image->tilingFlag(), 1u);

  ImagePtr four = encodingImage(1600, 16);
  four->setTileColumnCount(4);
  uint32_t quarters[8] = {};
  four->setTileColumnWidths(quarters);
  EXPECT_EQ(std::vector<uint32_t>(quarters, quarters + 8), (std::vector<uint32_t>{25, 25, 25, 25, 0, 25, 50, 75}));

  for (uint32_t bad : {0u, 4097u}) {
    ImagePtr refused = encodingImage(32, 32);
    refused->setTileColumnCount(bad);
    EXPECT_EQ(refused->error(), JXR_ERR_ARGUMENT);
    EXPECT_EQ(refused->width(), 0u);
  }
}

TEST(JxrImage, QuantizerSettersAndSteps) {
  ImagePtr image = encodingImage(16, 16);
  image->setUniformQuantizer(0);
  EXPECT_EQ(image->scaledFlag(), 0u);
  image->setBandsPresent(2);
  image->setUniformQuantizer(0);
  EXPECT_EQ(image->scaledFlag(), 1u);
  image->setUniformQuantizer(40);
  EXPECT_EQ(image->dcQuantizer(2), 40);
  EXPECT_EQ(image->highpassQuantizer(0, 0), 40);
  // Scaled steps: q < 16 is q << s, above (q mod 16 + 16) << (s + q / 16 - 1).
  EXPECT_EQ(image->quantizerStep(0, 1), 1);
  EXPECT_EQ(image->quantizerStep(5, 1), 10);
  EXPECT_EQ(image->quantizerStep(40, 1), 24 << 2);
  image->setBandsPresent(0);
  image->setUniformQuantizer(0);
  EXPECT_EQ(image->quantizerStep(9, 0), 3);
  EXPECT_EQ(image->quantizerStep(40, 0), 12 << 0);
  EXPECT_EQ(image->quantizerStep(50, 0), 18);
}

TEST(JxrImage, ProfileAndLevelChecks) {
  ImagePtr image = encodingImage(1024, 1024);
  image->setInternalColorFormat(JXR_YUV444, 3);
  image->setOutputColorFormat(JXR_RGB);
  image->setOutputBitDepth(JXR_BD8);
  image->setLevel(4);
  EXPECT_EQ(image->checkLevel(false), 0);
  image->setInternalColorFormat(6, 4);
  EXPECT_EQ(image->checkLevel(false), JXR_ERR_ARGUMENT);
  image->setLevel(8);
  EXPECT_EQ(image->checkLevel(false), 0);
  image->setLevel(100);
  EXPECT_EQ(image->checkLevel(false), JXR_ERR_ARGUMENT);
  EXPECT_EQ(image->checkLevel(true), 0);
  EXPECT_EQ(image->error(), 0);

  ImagePtr profiled = encodingImage(16, 16);
  profiled->setInternalColorFormat(JXR_YUV444, 3);
  profiled->setOutputColorFormat(JXR_RGB);
  profiled->setOutputBitDepth(JXR_BD8);
  profiled->setProfile(50);
  EXPECT_EQ(profiled->checkProfile(false), JXR_ERR_ARGUMENT);
  EXPECT_EQ(profiled->checkProfile(true), 0);
  EXPECT_EQ(profiled->profile(), 50u);
  profiled->setOutputBitDepth(JXR_BD32F);
  EXPECT_EQ(profiled->checkProfile(true), JXR_ERR_ARGUMENT);
  profiled->setProfile(112);
  EXPECT_EQ(profiled->checkProfile(true), JXR_ERR_ARGUMENT);
}

// A bare codestream header: signature, flags, an RGB BD8 format and a short-header size.
std::vector<uint8_t> codestreamHeader(uint32_t width, uint32_t height, uint8_t flags1 = 0, uint8_t flags2 = 0x80) {
  std::vector<uint8_t> out = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0, 0x10, flags1, flags2, 0x71};
  out.push_back(static_cast<uint8_t>((width - 1) >> 8));
  out.push_back(static_cast<uint8_t>(width - 1));
  out.push_back(static_cast<uint8_t>((height - 1) >> 8));
  out.push_back(static_cast<uint8_t>(height - 1));
  return out;
}

ImagePtr decodingImage(JxrPixelFormat format, uint32_t width, uint32_t height, bool separateAlpha = false) {
  ImagePtr image(JxrImage::createForDecoding());
  image->setContainerParameters(format, width, height, separateAlpha, 255, 255, false);
  return image;
}

TEST(JxrImage, ImageHeaderChecksSignatureSizeAndContainer) {
  std::vector<uint8_t> header = codestreamHeader(100, 50);
  ImagePtr image = decodingImage(1, 100, 50);
  ASSERT_EQ(image->decode(header.data(), static_cast<int32_t>(header.size()), true), 0);
  EXPECT_EQ(image->margin(0), 0u);
  EXPECT_EQ(image->margin(1), 0u);
  EXPECT_EQ(image->margin(2), 14u);
  EXPECT_EQ(image->margin(3), 12u);
  EXPECT_EQ(image->extendedWidth(), 112u);
  EXPECT_EQ(image->extendedHeight(), 64u);

  std::vector<uint8_t> unsigned_ = header;
  unsigned_[0] = 'X';
  ImagePtr wrong = decodingImage(1, 100, 50);
  EXPECT_EQ(wrong->decode(unsigned_.data(), static_cast<int32_t>(unsigned_.size()), true), JXR_ERR_SIGNATURE);
  EXPECT_EQ(wrong->error(), 0);

  ImagePtr otherSize = decodingImage(1, 100, 51);
  EXPECT_EQ(otherSize->decode(header.data(), static_cast<int32_t>(header.size()), true), JXR_ERR_ARGUMENT);

  // 32bppBGRA promises an alpha plane in the codestream unless the container keeps it apart.
  ImagePtr withAlpha = decodingImage(11, 100, 50);
  EXPECT_EQ(withAlpha->decode(header.data(), static_cast<int32_t>(header.size()), true), JXR_ERR_ARGUMENT);
  ImagePtr separate = decodingImage(11, 100, 50, true);
  EXPECT_EQ(separate->decode(header.data(), static_cast<int32_t>(header.size()), true), 0);
}

TEST(JxrImage, TileColumnsMustEndInsideTheImage) {
  // Two tile columns whose first is wider than the image's 7 macroblock columns.
  std::vector<uint8_t> header = codestreamHeader(100, 50, 0x80);
  header.push_back(0x00);  // 12 bits columns - 1 = 1, 12 bits rows - 1 = 0
  header.push_back(0x10);
  header.push_back(0x00);
  header.push_back(9);  // first column width
  ImagePtr image = decodingImage(1, 100, 50);
  EXPECT_EQ(image->decode(header.data(), static_cast<int32_t>(header.size()), true), JXR_ERR_ARGUMENT);
  header[header.size() - 1] = 7;  // leaves nothing for the last column
  ImagePtr empty = decodingImage(1, 100, 50);
  EXPECT_EQ(empty->decode(header.data(), static_cast<int32_t>(header.size()), true), JXR_ERR_ARGUMENT);
  header[header.size() - 1] = 3;
  ImagePtr split = decodingImage(1, 100, 50);
  ASSERT_EQ(split->decode(header.data(), static_cast<int32_t>(header.size()), true), 0);
  EXPECT_EQ(split->tileColumnCount(), 2u);
  EXPECT_EQ(split->tileColumnWidth(0), 3u);
  EXPECT_EQ(split->tileColumnWidth(1), 4u);
}

TEST(JxrImage, IndexTableLongerThanTheDataIsRefusedBeforeAllocating) {
  // 256 x 256 tiles of one macroblock each announce 65536 entries in a stream of a few bytes.
  std::vector<uint8_t> stream = codestreamHeader(4096, 4096, 0x84);
  stream.push_back(0x0F);  // 12 bits 255 columns - 1, 12 bits 255 rows - 1
  stream.push_back(0xF0);
  stream.push_back(0xFF);
  stream.insert(stream.end(), 2 * 255, 1);
  // YUV444 plane, uniform DC quantizer 0 reused by both other bands.
  const uint8_t plane[] = {0x60, 0x00, 0x80, 0x18, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  stream.insert(stream.end(), plane, plane + sizeof plane);
  ImagePtr image = decodingImage(1, 4096, 4096);
  EXPECT_EQ(image->decode(stream.data(), static_cast<int32_t>(stream.size()), false), JXR_ERR_MEMORY);
  EXPECT_EQ(image->error(), JXR_ERR_MEMORY);
  EXPECT_EQ(image->indexEntryCount(), 0u);

  ImagePtr badStart = decodingImage(1, 4096, 4096);
  stream[stream.size() - 5] = 0x02;
  EXPECT_EQ(badStart->decode(stream.data(), static_cast<int32_t>(stream.size()), false), JXR_ERR_BITSTREAM);
}

struct JxrFixture {
  std::string name;
  int width = 0, height = 0;
  std::string arguments;
};

std::vector<JxrFixture> jxrFixtures() {
  std::ifstream in(testing::fixturePath("jxr/manifest.tsv"));
  std::vector<JxrFixture> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    JxrFixture f;
    std::string width, height;
    std::getline(fields, f.name, '\t');
    std::getline(fields, width, '\t');
    std::getline(fields, height, '\t');
    std::getline(fields, f.arguments);
    f.width = std::stoi(width);
    f.height = std::stoi(height);
    out.push_back(f);
  }
  return out;
}

TEST(JxrImageDecoder, ReadsTheHeadersOfReferenceEncodedFiles) {
  std::vector<JxrFixture> fixtures = jxrFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const JxrFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes = testing::readFile(testing::fixturePath("jxr/" + f.name + ".jxr"));
    PlayerRules player(13);
    JxrImageDecoder decoder(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, player);
    bool separate = true;
    ASSERT_TRUE(decoder.readHeader(&separate));
    EXPECT_EQ(decoder.width(), f.width);
    EXPECT_EQ(decoder.height(), f.height);
    const bool alpha = f.name.find("bgra") != std::string::npos;
    EXPECT_EQ(decoder.hasAlpha(), alpha);

    // The codestream's own header agrees with the container and the encoder's settings.
    JxrContainer* container = JxrContainer::create();
    ASSERT_EQ(container->read(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    ImagePtr image(JxrImage::createForDecoding());
    image->setContainerParameters(container->pixelFormat(0), container->width(0), container->height(0),
                                  container->alphaOffset(0) != 0, 255, 255, false);
    ASSERT_EQ(image->decode(bytes.data() + container->imageOffset(0),
                            static_cast<int32_t>(container->imageByteCount(0)), true),
              0);
    JxrContainer::destroy(container);
    const bool tiled = f.arguments.find("-U 2 3") != std::string::npos;
    EXPECT_EQ(image->tileColumnCount(), tiled ? 3u : 1u);
    EXPECT_EQ(image->tileRowCount(), tiled ? 2u : 1u);
    EXPECT_EQ(image->frequencyMode(), f.arguments.find("-f") == std::string::npos ? 1u : 0u);
    EXPECT_EQ(image->extendedWidth() % 16, 0u);
    uint32_t columns = 0;
    for (uint32_t i = 0; i < image->tileColumnCount(); ++i)
      columns += image->tileColumnWidth(i);
    EXPECT_EQ(columns, image->extendedWidth() / 16);
  }
}

TEST(JxrImageDecoder, RefusesSizesThePlayerRefusesAndRangesPastTheData) {
  // A container announcing 9000 pixels across, which content version 10 refuses.
  JxrContainer* writer = JxrContainer::create();
  writer->beginWrite();
  writer->addImage();
  writer->setPixelFormat(1);
  writer->setSize(9000, 16);
  writer->writeDirectory();
  std::vector<uint8_t> header = codestreamHeader(9000, 16);
  writer->stream().write(header.data(), static_cast<int32_t>(header.size()));
  ASSERT_EQ(writer->finishWrite(), 0);
  std::vector<uint8_t> wide(writer->stream().data(), writer->stream().data() + writer->stream().size());
  JxrContainer::destroy(writer);
  PlayerRules version10(10), version13(13);
  JxrImageDecoder refused(wide.data(), static_cast<int32_t>(wide.size()), nullptr, version10);
  EXPECT_FALSE(refused.readHeader());
  JxrImageDecoder accepted(wide.data(), static_cast<int32_t>(wide.size()), nullptr, version13);
  EXPECT_TRUE(accepted.readHeader());
  EXPECT_EQ(accepted.width(), 9000);

  // The alpha flag of a codestream is read only when its whole range lies inside the data: one
  // byte short refuses the range.
  std::vector<uint8_t> bytes = testing::readFile(testing::fixturePath("jxr/bgra_interleaved.jxr"));
  PlayerRules player(13);
  JxrImageDecoder whole(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, player);
  ASSERT_TRUE(whole.readHeader());
  EXPECT_TRUE(whole.hasAlpha());
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  JxrImageDecoder shortened(cut.data(), static_cast<int32_t>(cut.size()), nullptr, player);
  ASSERT_TRUE(shortened.readHeader());
  EXPECT_FALSE(shortened.hasAlpha());
  MemoryBitmap bitmap;
  JxrImageDecoder decoder(cut.data(), static_cast<int32_t>(cut.size()), &bitmap, player);
  ASSERT_TRUE(decoder.readHeader());
  EXPECT_FALSE(decoder.decode());
  EXPECT_EQ(bitmap.lockCount(), 0);
}

}  // namespace
}  // namespace codecs
