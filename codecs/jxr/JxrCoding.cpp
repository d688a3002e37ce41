#include "codecs/jxr/JxrImage.h"

#include <algorithm>
#include <bit>

namespace codecs {

namespace {

constexpr uint8_t kScanA[15] = {4, 1, 5, 8, 2, 9, 6, 12, 3, 10, 13, 7, 14, 11, 15};
constexpr uint8_t kScanB[15] = {1, 2, 5, 4, 3, 6, 9, 8, 7, 12, 15, 13, 10, 11, 14};
constexpr int32_t kInitialTotals[15] = {32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4};

constexpr int32_t kLumaWeight[3] = {240, 12, 1};
constexpr int32_t kChroma420Weight[3] = {120, 37, 2};
constexpr int32_t kChroma422Weight[3] = {120, 18, 1};
constexpr int32_t kChromaWeight[3][16] = {
    {0, 240, 120, 80, 60, 48, 40, 34, 30, 27, 24, 22, 20, 18, 17, 16},
    {0, 12, 6, 4, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1},
    {0, 16, 8, 5, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1},
};

int32_t clampTo(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The neighbour-based prediction steps of one pattern size; each step is its own inverse, so the
// encoder runs them in the opposite order.
struct CbpStep {
  int32_t shift;
  uint32_t mask;
};
constexpr CbpStep kLumaSteps[] = {{1, 0x2}, {3, 0x10}, {1, 0x20}, {2, 0xCC}, {6, 0x3300}, {2, 0xCC00}};
constexpr CbpStep kChroma8Steps[] = {{1, 0x2}, {2, 0xC}, {2, 0x30}, {2, 0xC0}};
constexpr CbpStep kChroma4Steps[] = {{1, 0x2}, {2, 0xC}};

struct CbpShape {
  const CbpStep* steps;
  int32_t count;
  uint32_t all;
  int32_t leftBit, topBit, weight;
};
CbpShape cbpShape(int32_t bits) {
  if (bits == 16)
    return {kLumaSteps, 6, 0xFFFF, 5, 10, 1};
  if (bits == 8)
    return {kChroma8Steps, 4, 0xFF, 1, 6, 2};
  return {kChroma4Steps, 2, 0xF, 1, 2, 4};
}

uint32_t predictorBit(const CbpShape& shape, const uint32_t* left, const uint32_t* top) {
  if (left)
    return (*left >> shape.leftBit) & 1;
  if (top)
    return (*top >> shape.topBit) & 1;
  return 1;
}

}  // namespace

int32_t JxrImage::absLevelTable(int32_t kind, bool chroma) const {
  switch (kind) {
    case 2:
      return chroma ? 6 : 5;
    case 1:
      return chroma ? 4 : 3;
    case 0:
      return chroma ? 1 : 0;
    default:
      return 0;
  }
}

void JxrImage::resetCodeTable(int32_t k) {
  if (error_ || k < 0 || k >= kCodeTables)
    return;
  codeTables_[k].tableIndex = 0;
  codeTables_[k].firstChoice = 0;
  codeTables_[k].discriminant1 = 0;
}

void JxrImage::adaptTwoStateTable(int32_t k) {
  if (error_ || k < 0 || k >= kCodeTables)
    return;
  JxrCodeTable& t = codeTables_[k];
  t.firstChoice = 0;
  int32_t d = t.discriminant1;
  if (d >= -8 && d <= 8)
    return;
  const int32_t target = d < -8 ? 0 : 1;
  if (t.tableIndex != target) {
    t.tableIndex += t.tableIndex < target ? 1 : -1;
    d = 0;
  } else {
    d = clampTo(d, -64, 64);
  }
  t.discriminant1 = d;
}

void JxrImage::adaptMultiStateTable(int32_t k, int32_t largest) {
  if (error_ || k < 0 || k >= kCodeTables)
    return;
  JxrCodeTable& t = codeTables_[k];
  bool changed = false;
  if (t.discriminant1 < -8 && t.tableIndex >= 1) {
    --t.tableIndex;
    changed = true;
  } else if (t.discriminant2 >= 9 && t.tableIndex < largest) {
    ++t.tableIndex;
    changed = true;
  } else {
    t.discriminant1 = clampTo(t.discriminant1, -64, 64);
    t.discriminant2 = clampTo(t.discriminant2, -64, 64);
  }
  if (!changed)
    return;
  t.discriminant1 = t.discriminant2 = 0;
  if (t.tableIndex == largest) {
    t.firstChoice = t.secondChoice = largest - 1;
  } else if (t.tableIndex > 0) {
    t.firstChoice = t.tableIndex - 1;
    t.secondChoice = t.tableIndex;
  } else {
    t.firstChoice = t.secondChoice = 0;
  }
}

void JxrImage::adaptLowpassTables() {
  adaptMultiStateTable(2, 4);
  adaptMultiStateTable(7, 3);
  adaptMultiStateTable(8, 3);
  adaptMultiStateTable(9, 4);
  adaptMultiStateTable(10, 3);
  adaptMultiStateTable(11, 3);
  adaptTwoStateTable(3);
  adaptTwoStateTable(4);
}

void JxrImage::adaptHighpassTables() {
  adaptMultiStateTable(16, 4);
  adaptMultiStateTable(14, 3);
  adaptMultiStateTable(15, 3);
  adaptMultiStateTable(17, 4);
  adaptMultiStateTable(18, 3);
  adaptMultiStateTable(19, 3);
  adaptTwoStateTable(5);
  adaptTwoStateTable(6);
  adaptTwoStateTable(12);
  adaptTwoStateTable(13);
}

void JxrImage::resetLowpassTables() {
  if (error_)
    return;
  for (int32_t k : {2, 7, 8, 9, 10, 11})
    codeTables_[k] = {0, 0, 1, 0, 1};
  resetCodeTable(3);
  resetCodeTable(4);
}

void JxrImage::resetHighpassTables() {
  if (error_)
    return;
  for (int32_t k = 14; k <= 19; ++k)
    codeTables_[k] = {0, 0, 1, 0, 1};
  resetCodeTable(5);
  resetCodeTable(6);
}

void JxrImage::resetCbpTables() {
  resetCodeTable(12);
  resetCodeTable(13);
}

void JxrImage::resetLowpassScan() {
  if (error_)
    return;
  std::copy(kScanA, kScanA + 15, lowpassOrder_);
  std::copy(kInitialTotals, kInitialTotals + 15, lowpassTotals_);
}

void JxrImage::resetHighpassScan() {
  if (error_)
    return;
  std::copy(kScanA, kScanA + 15, highpassOrder_[0]);
  std::copy(kScanB, kScanB + 15, highpassOrder_[1]);
  resetHighpassTotals();
}

void JxrImage::resetLowpassTotals() {
  if (!error_)
    std::copy(kInitialTotals, kInitialTotals + 15, lowpassTotals_);
}

void JxrImage::resetHighpassTotals() {
  if (error_)
    return;
  std::copy(kInitialTotals, kInitialTotals + 15, highpassTotals_[0]);
  std::copy(kInitialTotals, kInitialTotals + 15, highpassTotals_[1]);
}

void JxrImage::resetLowpassCounters() {
  if (!error_)
    lowpassCounters_[0] = lowpassCounters_[1] = 1;
}

void JxrImage::updateLowpassCounters(int32_t x, int32_t y) {
  if (error_)
    return;
  lowpassCounters_[1] = clampTo(lowpassCounters_[1] + (x == 0 ? -3 : 1), -8, 7);
  lowpassCounters_[0] = clampTo(lowpassCounters_[0] + (y == x ? -3 : 1), -8, 7);
}

void JxrImage::resetCbpModel() {
  if (error_)
    return;
  for (int m = 0; m < 2; ++m) {
    cbpState_[m] = 0;
    cbpCount1_[m] = -4;
    cbpCount2_[m] = 4;
  }
}

void JxrImage::updateCbpModel(bool chroma, int32_t ones) {
  if (error_)
    return;
  const int m = chroma ? 1 : 0;
  cbpCount1_[m] = clampTo(cbpCount1_[m] + ones - 3, -16, 15);
  cbpCount2_[m] = clampTo(cbpCount2_[m] - ones + 13, -16, 15);
  if (cbpCount1_[m] < 0)
    cbpState_[m] = cbpCount1_[m] < cbpCount2_[m] ? 1 : 2;
  else
    cbpState_[m] = cbpCount2_[m] < 0 ? 2 : 0;
}

uint32_t JxrImage::predictCbp(int32_t model, int32_t bits, uint32_t symbol, const uint32_t* left, const uint32_t* top) {
  const CbpShape shape = cbpShape(bits);
  uint32_t p = symbol & shape.all;
  switch (cbpState_[model]) {
    case 2:
      p ^= shape.all;
      break;
    case 1:
      break;
    default:
      p ^= predictorBit(shape, left, top);
      for (int32_t i = 0; i < shape.count; ++i)
        p ^= (p << shape.steps[i].shift) & shape.steps[i].mask;
      break;
  }
  updateCbpModel(model != 0, std::popcount(p) * shape.weight);
  return p;
}

uint32_t JxrImage::encodeCbp(int32_t model, int32_t bits, uint32_t pattern, const uint32_t* left, const uint32_t* top) {
  const CbpShape shape = cbpShape(bits);
  const uint32_t real = pattern & shape.all;
  uint32_t p = real;
  switch (cbpState_[model]) {
    case 2:
      p ^= shape.all;
      break;
    case 1:
      break;
    default:
      for (int32_t i = shape.count - 1; i >= 0; --i)
        p ^= (p << shape.steps[i].shift) & shape.steps[i].mask;
      p ^= predictorBit(shape, left, top);
      break;
  }
  updateCbpModel(model != 0, std::popcount(real) * shape.weight);
  return p;
}

uint32_t JxrImage::predictCbpLuma(uint32_t symbol, const uint32_t* left, const uint32_t* top) {
  return error_ ? 0 : predictCbp(0, 16, symbol, left, top);
}

uint32_t JxrImage::predictCbpChroma422(int32_t channel, uint32_t symbol, const uint32_t* left, const uint32_t* top) {
  if (error_)
    return 0;
  if (channel > 15) {
    fail(JXR_ERR_ARGUMENT);
    return 0;
  }
  return predictCbp(1, 8, symbol, left, top);
}

uint32_t JxrImage::predictCbpChroma420(int32_t channel, uint32_t symbol, const uint32_t* left, const uint32_t* top) {
  if (error_)
    return 0;
  if (channel > 15) {
    fail(JXR_ERR_ARGUMENT);
    return 0;
  }
  return predictCbp(1, 4, symbol, left, top);
}

uint32_t JxrImage::encodeCbpLuma(uint32_t pattern, const uint32_t* left, const uint32_t* top) {
  return error_ ? 0 : encodeCbp(0, 16, pattern, left, top);
}

uint32_t JxrImage::encodeCbpChroma422(int32_t channel, uint32_t pattern, const uint32_t* left, const uint32_t* top) {
  if (error_)
    return 0;
  if (channel > 15) {
    fail(JXR_ERR_BITSTREAM);
    return 0;
  }
  return encodeCbp(1, 8, pattern, left, top);
}

uint32_t JxrImage::encodeCbpChroma420(int32_t channel, uint32_t pattern, const uint32_t* left, const uint32_t* top) {
  if (error_)
    return 0;
  if (channel > 15) {
    fail(JXR_ERR_BITSTREAM);
    return 0;
  }
  return encodeCbp(1, 4, pattern, left, top);
}

void JxrImage::initModelBits(JxrModelBits& model, uint32_t band) const {
  if (error_ || band > 2)
    return;
  model.bits[0] = model.bits[1] = static_cast<int32_t>((2 - band) * 4);
  model.state[0] = model.state[1] = 0;
}

void JxrImage::updateModelBits(const int32_t counts[2], JxrModelBits& model, uint32_t band) {
  if (error_)
    return;
  if (band > 2) {
    fail(JXR_ERR_BITSTREAM);
    return;
  }
  int32_t weighted[2];
  weighted[0] = counts[0] * kLumaWeight[band];
  if (internalFormat_ == JXR_YUV420) {
    weighted[1] = counts[1] * kChroma420Weight[band];
  } else if (internalFormat_ == JXR_YUV422) {
    weighted[1] = counts[1] * kChroma422Weight[band];
  } else {
    const int32_t chromaChannels = channels_ >= 1 ? std::min<int32_t>(channels_ - 1, 15) : 0;
    weighted[1] = counts[1] * kChromaWeight[band][chromaChannels];
    if (band == 2)
      weighted[1] >>= 4;
  }
  const int32_t models = internalFormat_ == JXR_YONLY ? 1 : 2;
  for (int32_t j = 0; j < models; ++j) {
    const int32_t c = (weighted[j] - 70) >> 2;
    int32_t& s = model.state[j];
    int32_t& bits = model.bits[j];
    if (c <= -8) {
      s += std::max(c + 4, -16);
      if (s < -8) {
        if (bits > 0) {
          --bits;
          s = 0;
        } else {
          s = -8;
        }
      }
    } else if (c >= 8) {
      s += std::min(c - 4, 15);
      if (s > 8) {
        if (bits < 15) {
          ++bits;
          s = 0;
        } else {
          s = 8;
        }
      }
    }
  }
}

bool JxrImage::isTileBoundary(uint32_t tileColumn, uint32_t i) {
  if (error_)
    return false;
  if (tileColumn >= tileColumns_ || !tileColumnSizes_) {
    fail(JXR_ERR_ARGUMENT);
    return false;
  }
  return i % 16 == 0 || i + 1 == tileColumnSizes_[tileColumn];
}

}  // namespace codecs
