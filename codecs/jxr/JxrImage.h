#pragma once

#include "codecs/jxr/JxrContainer.h"

#include <cstdint>

namespace codecs {

class JxrImage;

// Per-macroblock output (decoding) or input (encoding) of int32 samples.
using JxrBlockCallback = int32_t (*)(JxrImage* image, int32_t column, int32_t row, int32_t* samples);

// Caller-given margins: [0] 1 when given, then top, left, bottom, right.
using JxrWindow = uint8_t[5];

// Values of the codestream's syntax elements, in the standard's numbering.
enum JxrColorFormat : uint8_t {
  JXR_YONLY = 0,
  JXR_YUV420 = 1,
  JXR_YUV422 = 2,
  JXR_YUV444 = 3,
  JXR_CMYK = 4,
  JXR_YUVK = 4,
  JXR_CMYKDIRECT = 5,
  JXR_NCOMPONENT = 6,
  JXR_RGB = 7,
  JXR_RGBE = 8,
};
enum JxrBitDepth : uint8_t {
  JXR_BD1WHITE1 = 0,
  JXR_BD8 = 1,
  JXR_BD16 = 2,
  JXR_BD16S = 3,
  JXR_BD16F = 4,
  JXR_BD32S = 6,
  JXR_BD32F = 7,
  JXR_BD5 = 8,
  JXR_BD10 = 9,
  JXR_BD565 = 10,
  JXR_BD1BLACK1 = 15,
};

// What a pixel-format index promises about the codestream.
struct JxrPixelFormatInfo {
  uint8_t colorFormat;
  uint8_t bitDepth;
  uint8_t channels;  // alpha included
  bool alpha;
};
const JxrPixelFormatInfo* jxrPixelFormatInfo(JxrPixelFormat format);

// One adaptive code-table record: which of its tables is in use and the discriminants that move it.
struct JxrCodeTable {
  int32_t discriminant1 = 0;
  int32_t discriminant2 = 0;
  int32_t tableIndex = 0;
  int32_t firstChoice = 0;
  int32_t secondChoice = 0;
};

// Model bits of one band: how many low bits of each coefficient are sent raw, for luma and chroma,
// with the states that move them.
struct JxrModelBits {
  int32_t bits[2] = {};
  int32_t state[2] = {};
};

// One image plane of a codestream: its header values, the caller's parameters and the tiling. Every
// operation first looks at the sticky error and returns at once when it is set.
class JxrImage {
 public:
  static JxrImage* newContext();
  static JxrImage* createForDecoding() { return newContext(); }
  static JxrImage* createForEncoding(uint32_t width, uint32_t height, JxrWindow window);
  static void destroy(JxrImage* image);

  int32_t error() const { return error_; }

  // Parameters.
  void setOutputColorFormat(uint32_t format);
  void setOutputBitDepth(uint32_t depth);
  void setBandsPresent(uint32_t bands);
  void setFrequencyMode(uint32_t flag);
  void setAlphaPlane(uint32_t flag);
  void setLongWord(uint32_t flag);
  void setProfile(uint32_t profile);
  void setLevel(uint32_t level);
  void setTrimFlexbits(uint32_t trim);
  void setOverlapMode(uint32_t mode);
  void setHardTiling(int32_t flag);
  void setImageOffset(uint32_t offset);
  void setTileColumnCount(uint32_t count);
  void setTileRowCount(uint32_t count);
  void setTileColumnWidths(uint32_t* widths);
  void setTileRowHeights(uint32_t* heights);
  void setChannelQuantizers(const uint8_t* quantizers);
  void setUniformQuantizer(uint32_t quantizer);
  void setLossless();
  void setContainerParameters(JxrPixelFormat format, uint32_t width, uint32_t height, bool separateAlpha,
                              uint32_t imageBands, uint32_t alphaBands, bool skipColorCheck);
  void setInternalColorFormat(uint32_t format, uint32_t channels);
  void setBlockOutputCallback(JxrBlockCallback callback);
  void setBlockInputCallback(JxrBlockCallback callback);
  void setUserData(void* user);
  void* userData() const;
  void setSelectedTileRow(int32_t row);

  // Getters: 0 when the error is set.
  uint32_t width() const { return error_ ? 0 : widthMinus1_ + 1; }
  uint32_t height() const { return error_ ? 0 : heightMinus1_ + 1; }
  uint32_t extendedWidth() const { return error_ ? 0 : extendedWidth_; }
  uint32_t extendedHeight() const { return error_ ? 0 : extendedHeight_; }
  uint32_t tilingFlag() const { return error_ ? 0 : flags1_ >> 7; }
  uint32_t tileColumnCount() const { return error_ ? 0 : tileColumns_; }
  uint32_t tileRowCount() const { return error_ ? 0 : tileRows_; }
  uint32_t tileColumnWidth(uint32_t i) const;
  uint32_t tileRowHeight(uint32_t i) const;
  uint32_t alphaPlaneFlag() const { return error_ ? 0 : flags2_ & 1; }
  uint32_t outputBitDepth() const { return error_ ? 0 : format_ & 0x0F; }
  uint32_t outputColorFormat() const { return error_ ? 0 : format_ >> 4; }
  uint32_t internalColorFormat() const { return error_ ? 0 : internalFormat_; }
  uint32_t channelCount() const { return error_ ? 0 : channels_; }
  uint32_t overlapMode() const { return error_ ? 0 : flags1_ & 3; }
  uint32_t frequencyMode() const { return error_ ? 0 : (flags1_ >> 6) & 1; }
  uint32_t indexTablePresent() const { return error_ ? 0 : (flags1_ >> 2) & 1; }
  uint32_t bandsPresent() const { return error_ ? 0 : bands_; }
  uint32_t scaledFlag() const { return error_ ? 0 : planeFlags_ & 1; }
  uint32_t trimFlexbits() const { return error_ ? 0 : trim_ & 0x0F; }
  uint32_t profile() const { return error_ ? 0 : profile_; }
  uint32_t level() const { return error_ ? 0 : level_; }
  uint32_t margin(int32_t side) const { return error_ ? 0 : margins_[side]; }
  uint64_t indexEntryCount() const { return error_ ? 0 : indexCount_; }
  uint64_t indexEntry(uint64_t i) const { return error_ || i >= indexCount_ ? 0 : indexTable_[i]; }
  uint8_t dcQuantizer(uint32_t channel) const { return error_ ? 0 : dcQp_[channel & 15]; }
  uint8_t lowpassQuantizer(uint32_t channel, uint32_t set) const { return error_ ? 0 : lpQp_[channel & 15][set & 15]; }
  uint8_t highpassQuantizer(uint32_t channel, uint32_t set) const { return error_ ? 0 : hpQp_[channel & 15][set & 15]; }
  const JxrImage* alphaPlane() const { return alpha_; }

  int32_t checkProfile(bool adjust);
  int32_t checkLevel(bool adjust);
  int32_t quantizerStep(uint32_t index, uint32_t shift) const;

  // Adaptive coding state shared by the decoder and the encoder.
  static constexpr int32_t kCodeTables = 20;
  const JxrCodeTable& codeTable(int32_t k) const { return codeTables_[k]; }
  JxrCodeTable& codeTable(int32_t k) { return codeTables_[k]; }
  int32_t absLevelTable(int32_t kind, bool chroma) const;
  void resetCodeTable(int32_t k);
  void adaptTwoStateTable(int32_t k);
  void adaptMultiStateTable(int32_t k, int32_t largest);
  void adaptLowpassTables();
  void adaptHighpassTables();
  void resetLowpassTables();
  void resetHighpassTables();
  void resetCbpTables();
  void resetLowpassScan();
  void resetHighpassScan();
  void resetLowpassTotals();
  void resetHighpassTotals();
  const uint8_t* lowpassScan() const { return lowpassOrder_; }
  const uint8_t* highpassScan(int32_t which) const { return highpassOrder_[which & 1]; }
  const int32_t* lowpassTotals() const { return lowpassTotals_; }
  void resetLowpassCounters();
  void updateLowpassCounters(int32_t x, int32_t y);
  int32_t lowpassCounter(int32_t i) const { return lowpassCounters_[i & 1]; }
  void resetCbpModel();
  void updateCbpModel(bool chroma, int32_t ones);
  int32_t cbpState(bool chroma) const { return cbpState_[chroma]; }
  int32_t cbpCount(bool chroma, int32_t i) const { return i == 0 ? cbpCount1_[chroma] : cbpCount2_[chroma]; }
  // The real pattern from a decoded symbol, and the symbol of a real pattern. The predictor bit comes
  // from the left macroblock's pattern when there is one, else the top's, else 1.
  uint32_t predictCbpLuma(uint32_t symbol, const uint32_t* left, const uint32_t* top);
  uint32_t predictCbpChroma422(int32_t channel, uint32_t symbol, const uint32_t* left, const uint32_t* top);
  uint32_t predictCbpChroma420(int32_t channel, uint32_t symbol, const uint32_t* left, const uint32_t* top);
  uint32_t encodeCbpLuma(uint32_t pattern, const uint32_t* left, const uint32_t* top);
  uint32_t encodeCbpChroma422(int32_t channel, uint32_t pattern, const uint32_t* left, const uint32_t* top);
  uint32_t encodeCbpChroma420(int32_t channel, uint32_t pattern, const uint32_t* left, const uint32_t* top);
  void initModelBits(JxrModelBits& model, uint32_t band) const;
  void updateModelBits(const int32_t counts[2], JxrModelBits& model, uint32_t band);
  bool isPlainMacroblock(uint32_t a, uint32_t b) const { return error_ == 0 && a == 0 && b == 0; }
  bool isSixteenthMacroblock(uint32_t i) const { return error_ == 0 && i % 16 == 0; }
  bool isTileBoundary(uint32_t tileColumn, uint32_t i);

  // Decodes one codestream held in memory; with headerOnly it stops after the image header.
  int32_t decode(const uint8_t* data, int32_t size, bool headerOnly);
  int32_t readPlaneHeader(JxrStream& stream, bool isAlpha);
  int32_t readDcQuantizer(JxrStream& stream);
  int32_t readLpQuantizers(JxrStream& stream);
  int32_t readHpQuantizers(JxrStream& stream);

 private:
  JxrImage() = default;
  // Shared by the three pattern sizes: bits is 16, 8 or 4.
  uint32_t predictCbp(int32_t model, int32_t bits, uint32_t symbol, const uint32_t* left, const uint32_t* top);
  uint32_t encodeCbp(int32_t model, int32_t bits, uint32_t pattern, const uint32_t* left, const uint32_t* top);
  ~JxrImage();
  void fail(int32_t status) {
    if (error_ == 0)
      error_ = status;
  }
  int32_t readImageHeader(JxrStream& stream);
  int32_t readQuantizerSet(JxrStream& stream, uint8_t* perChannel, uint32_t& componentMode);
  int32_t readIndexTable(JxrStream& stream);
  int32_t readProfileInformation(JxrStream& stream);
  void splitTiles(uint32_t* array, uint32_t count, uint32_t macroblocks);

  int32_t error_ = 0;
  uint32_t widthMinus1_ = 0, heightMinus1_ = 0;
  uint32_t extendedWidth_ = 0, extendedHeight_ = 0;
  uint8_t flags1_ = 0;
  uint8_t flags2_ = 0x80;
  uint8_t format_ = 0;
  uint32_t requestedOutputFormat_ = 0;
  uint8_t internalFormat_ = 0;
  uint32_t imageOffset_ = 0;
  uint8_t trim_ = 0;
  uint8_t bands_ = 0, alphaBands_ = 0;
  uint8_t chromaCenteringX_ = 0, chromaCenteringY_ = 0;
  uint8_t channels_ = 0;
  int32_t hardTiling_ = 0;
  uint32_t tileRows_ = 1, tileColumns_ = 1;
  // Sizes then starts of one direction in one block of 2 x count; owned when the image allocated it.
  uint32_t* tileRowSizes_ = nullptr;
  uint32_t* tileColumnSizes_ = nullptr;
  bool ownsTileArrays_ = false;
  uint64_t* indexTable_ = nullptr;
  uint64_t indexCount_ = 0;
  int32_t selectedTileRow_ = -1;
  uint16_t margins_[4] = {};  // top, left, bottom, right
  uint8_t planeFlags_ = 1;
  uint8_t shiftBits_ = 0, lenMantissa_ = 0, expBias_ = 0;
  uint32_t numLpQps_ = 0, numHpQps_ = 0;
  uint32_t dcMode_ = 0, lpMode_ = 0, hpMode_ = 0;
  uint8_t dcQp_[16] = {};
  uint8_t lpQp_[16][16] = {};
  uint8_t hpQp_[16][16] = {};
  JxrBlockCallback output_ = nullptr;
  JxrBlockCallback input_ = nullptr;
  void* user_ = nullptr;
  JxrImage* alpha_ = nullptr;
  bool isAlphaPlane_ = false;
  uint32_t outputMode_ = 1;
  uint8_t profile_ = 0, level_ = 0;
  JxrCodeTable codeTables_[kCodeTables];
  int32_t lowpassCounters_[2] = {};
  int32_t cbpState_[2] = {};
  int32_t cbpCount1_[2] = {};
  int32_t cbpCount2_[2] = {};
  uint8_t lowpassOrder_[15] = {};
  int32_t lowpassTotals_[15] = {};
  uint8_t highpassOrder_[2][15] = {};
  int32_t highpassTotals_[2][15] = {};
  // Container expectations.
  uint32_t containerWidth_ = 0, containerHeight_ = 0;
  uint8_t containerChannels_ = 0;
  bool containerAlpha_ = false, containerSeparateAlpha_ = false;
  uint32_t containerBitDepth_ = 0, containerColorFormat_ = 0;
  bool skipColorCheck_ = false;
};

}  // namespace codecs
