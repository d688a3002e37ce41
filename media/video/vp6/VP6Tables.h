#pragma once

#include <cstdint>

// Fixed tables of the VP6 bitstream, shared by the decoder and the tests' stream writer.
namespace media::vp6 {

extern const uint8_t kZigzag[64];
extern const uint8_t kDcQuant[64];
extern const uint8_t kAcQuant[64];

extern const uint8_t kDcUpdateProbs[2][11];
extern const uint8_t kScanUpdateProbs[64];
extern const uint8_t kRunUpdateProbs[2][14];
extern const uint8_t kAcUpdateProbs[3][2][6][11];
extern const uint8_t kDefaultRunProbs[2][14];
extern const uint8_t kDefaultPositionBand[64];
extern const int16_t kDcContextWeights[3][5][2];
extern const uint8_t kBoolBandOfIndex[65];
extern const uint8_t kHuffmanBandOfIndex[65];
// Base values of tokens ONE..category 6 (leaves 1..10) and extra-bit counts of categories 1..6.
extern const int16_t kTokenBase[11];
extern const uint8_t kCategoryBits[6];
extern const uint8_t kCategoryProbs[6][11];

extern const uint8_t kVectorUpdateProbs[2][17];
extern const uint8_t kDefaultVectorProbs[2][17];
extern const uint8_t kDefaultTypeCounts[3][10][2];
extern const uint8_t kPresetTypeCounts[3][16][10][2];
extern const uint8_t kReferenceOfMode[10];
extern const int8_t kNeighbourOffsets[12][2];

extern const uint8_t kEdgeThreshold[64];
extern const int16_t kFourTapFilters[17][8][4];

} // namespace media::vp6
