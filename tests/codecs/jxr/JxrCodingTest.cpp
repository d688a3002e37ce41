#include "codecs/jxr/JxrImage.h"
#include "codecs/jxr/JxrOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace codecs {
namespace {

struct CodingImageDeleter {
  void operator()(JxrImage* image) const { JxrImage::destroy(image); }
};
using CodingImagePtr = std::unique_ptr<JxrImage, CodingImageDeleter>;

CodingImagePtr image(uint32_t format = JXR_YUV444, uint32_t channels = 3) {
  JxrWindow window = {0, 0, 0, 0, 0};
  CodingImagePtr out(JxrImage::createForEncoding(64, 64, window));
  out->setInternalColorFormat(format, channels);
  return out;
}

TEST(JxrCoding, TwoStateTablesMoveOnlyPastTheirThreshold) {
  CodingImagePtr im = image();
  struct Case {
    int32_t index, discriminant, index2, discriminant2;
  } cases[] = {{0, 8, 0, 8}, {0, -8, 0, -8}, {0, 9, 1, 0}, {1, -9, 0, 0}, {1, 100, 1, 64}, {0, -100, 0, -64}};
  for (const Case& c : cases) {
    JxrCodeTable& t = im->codeTable(0);
    t.tableIndex = c.index;
    t.discriminant1 = c.discriminant;
    t.firstChoice = 3;
    im->adaptTwoStateTable(0);
    EXPECT_EQ(t.tableIndex, c.index2) << c.discriminant;
    EXPECT_EQ(t.discriminant1, c.discriminant2) << c.discriminant;
    EXPECT_EQ(t.firstChoice, 0);
  }
}

TEST(JxrCoding, MultiStateTablesMoveAndSetTheirChoices) {
  CodingImagePtr im = image();
  im->resetLowpassTables();
  for (int32_t k : {2, 7, 8, 9, 10, 11})
    im->codeTable(k).discriminant1 = -9;
  im->adaptLowpassTables();
  for (int32_t k : {2, 7, 8, 9, 10, 11}) {
    EXPECT_EQ(im->codeTable(k).tableIndex, 0) << k;
    EXPECT_EQ(im->codeTable(k).firstChoice, 0) << k;
    EXPECT_EQ(im->codeTable(k).secondChoice, 0) << k;
  }
  JxrCodeTable& top = im->codeTable(2);
  top = {0, 9, 3, 0, 0};
  im->adaptMultiStateTable(2, 4);
  EXPECT_EQ(top.tableIndex, 4);
  EXPECT_EQ(top.firstChoice, 3);
  EXPECT_EQ(top.secondChoice, 3);
  EXPECT_EQ(top.discriminant2, 0);
  top.discriminant2 = 70;
  top.discriminant1 = -3;
  im->adaptMultiStateTable(2, 4);
  EXPECT_EQ(top.tableIndex, 4);
  EXPECT_EQ(top.discriminant2, 64);
  top = {0, 9, 1, 0, 0};
  im->adaptMultiStateTable(2, 4);
  EXPECT_EQ(top.tableIndex, 2);
  EXPECT_EQ(top.firstChoice, 1);
  EXPECT_EQ(top.secondChoice, 2);
}

TEST(JxrCoding, CodedBlockPatternsRoundTripAndTheModelStaysInRange) {
  std::mt19937 random(5);
  for (int32_t bits : {16, 8, 4}) {
    CodingImagePtr encoder = image(), decoder = image();
    encoder->resetCbpModel();
    decoder->resetCbpModel();
    uint32_t previous = 0;
    for (int i = 0; i < 400; ++i) {
      // Runs of sparse and dense patterns drive the model through all three states.
      const bool dense = (i / 40) % 2 == 1;
      uint32_t pattern = random() & (dense ? 0xFFFFu : random() & random());
      pattern &= bits == 16 ? 0xFFFF : bits == 8 ? 0xFF : 0xF;
      const uint32_t* left = i % 3 ? &previous : nullptr;
      uint32_t symbol, back;
      if (bits == 16) {
        symbol = encoder->encodeCbpLuma(pattern, left, nullptr);
        back = decoder->predictCbpLuma(symbol, left, nullptr);
      } else if (bits == 8) {
        symbol = encoder->encodeCbpChroma422(1, pattern, nullptr, left);
        back = decoder->predictCbpChroma422(1, symbol, nullptr, left);
      } else {
        symbol = encoder->encodeCbpChroma420(1, pattern, left, left);
        back = decoder->predictCbpChroma420(1, symbol, left, left);
      }
      ASSERT_EQ(back, pattern) << bits << " at " << i;
      previous = pattern;
      for (bool chroma : {false, true})
        for (int32_t which : {0, 1}) {
          EXPECT_GE(decoder->cbpCount(chroma, which), -16);
          EXPECT_LE(decoder->cbpCount(chroma, which), 15);
        }
    }
  }
  CodingImagePtr im = image();
  im->predictCbpChroma420(16, 0, nullptr, nullptr);
  EXPECT_EQ(im->error(), JXR_ERR_ARGUMENT);
  CodingImagePtr enc = image();
  enc->encodeCbpChroma422(16, 0, nullptr, nullptr);
  EXPECT_EQ(enc->error(), JXR_ERR_BITSTREAM);
}

TEST(JxrCoding, ModelBitsAdaptWithinTheirRange) {
  CodingImagePtr im = image(JXR_YUV420);
  JxrModelBits model;
  im->initModelBits(model, 0);
  EXPECT_EQ(model.bits[0], 8);
  im->initModelBits(model, 2);
  EXPECT_EQ(model.bits[1], 0);
  const int32_t large[2] = {1000, 1000}, none[2] = {0, 0};
  for (int i = 0; i < 100; ++i) {
    im->updateModelBits(large, model, 1);
    ASSERT_LE(model.bits[0], 15);
  }
  EXPECT_EQ(model.bits[0], 15);
  EXPECT_EQ(model.bits[1], 15);
  for (int i = 0; i < 100; ++i) {
    im->updateModelBits(none, model, 1);
    ASSERT_GE(model.bits[0], 0);
  }
  EXPECT_EQ(model.bits[0], 0);
  EXPECT_EQ(model.state[0], -8);
  im->updateModelBits(none, model, 3);
  EXPECT_EQ(im->error(), JXR_ERR_BITSTREAM);
}

TEST(JxrCoding, ScanOrdersCountersAndTileBoundaries) {
  CodingImagePtr im = image();
  im->resetLowpassScan();
  EXPECT_EQ(im->lowpassScan()[0], 4);
  EXPECT_EQ(im->lowpassTotals()[14], 4);
  im->resetHighpassScan();
  EXPECT_EQ(im->highpassScan(1)[0], 1);
  im->resetLowpassCounters();
  for (int i = 0; i < 10; ++i)
    im->updateLowpassCounters(0, 0);
  EXPECT_EQ(im->lowpassCounter(0), -8);
  EXPECT_EQ(im->lowpassCounter(1), -8);
  for (int i = 0; i < 20; ++i)
    im->updateLowpassCounters(1, 0);
  EXPECT_EQ(im->lowpassCounter(0), 7);
  EXPECT_EQ(im->lowpassCounter(1), 7);

  im->setTileColumnCount(2);
  uint32_t widths[4] = {};
  im->setTileColumnWidths(widths);
  EXPECT_TRUE(im->isTileBoundary(0, 0));
  EXPECT_TRUE(im->isTileBoundary(1, 1));
  EXPECT_FALSE(im->isTileBoundary(1, 2));
  EXPECT_FALSE(im->isTileBoundary(2, 0));
  EXPECT_EQ(im->error(), JXR_ERR_ARGUMENT);
}

TEST(JxrOutput, ConvertsSamplesToTheOutputDepth) {
  const JxrOutputScale plain = jxrOutputScale(JXR_BD8, false);
  EXPECT_EQ(jxrConvertSample(-128, plain, 0), 0);
  EXPECT_EQ(jxrConvertSample(127, plain, 0), 255);
  EXPECT_EQ(jxrConvertSample(-129, plain, 0), 0);
  EXPECT_EQ(jxrFastBd8(-1024, true), 0);
  EXPECT_EQ(jxrFastBd8(1020, true), 255);
  EXPECT_EQ(jxrFastBd8(0, true), 128);
  const JxrOutputScale wide = jxrOutputScale(JXR_BD16, true);
  EXPECT_EQ(jxrConvertSample(100000, wide, 4), 65535);
  EXPECT_EQ(jxrConvertSample(-100000, wide, 4), 0);
  EXPECT_EQ(jxrToHalf(-5, jxrOutputScale(JXR_BD16F, false)), 0x8005u);
  EXPECT_EQ(jxrToHalf(1 << 20, jxrOutputScale(JXR_BD16F, false)), 0x7FFFu);
  EXPECT_FALSE(jxrOutputScale(11, true).known);

  const int32_t rgb[3] = {300, 10, 0};
  int32_t rgbe[4];
  jxrToRgbe(rgb, jxrOutputScale(JXR_BD8, false), rgbe);
  EXPECT_EQ(rgbe[0], 0xAC);
  EXPECT_EQ(rgbe[1], 5);
  EXPECT_EQ(rgbe[2], 0);
  EXPECT_EQ(rgbe[3], 2);
}

TEST(JxrOutput, UpsamplesChromaByCentering) {
  const int32_t ramp[10] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72};
  int32_t out[16];
  jxrUpsampleLine(ramp, out, 0);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 12);
  EXPECT_EQ(out[15], 68);
  jxrUpsampleLine(ramp, out, 4);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 8);
  jxrUpsampleLine(ramp, out, 2);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 10);
  int32_t untouched[16] = {7};
  jxrUpsampleLine(ramp, untouched, 8);
  EXPECT_EQ(untouched[0], 7);
}

}  // namespace
}  // namespace codecs
