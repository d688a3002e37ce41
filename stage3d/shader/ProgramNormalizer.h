#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stage3d::shader {

struct ProgramInfo;

// Rewrite rules of the normaliser, one bit each; every consumer asks for the lowering it needs.
enum NormalizerFlags : uint64_t {
    kExpandMatrices = 0x1,
    kNrmAsDotProducts = 0x2,
    kDivAsReciprocal = 0x10,
    kSatAsMinMax = 0x20,
    kNrmThroughScratch = 0x40,
    kIndirectThroughAddress = 0x100,
    kSqtAsReciprocals = 0x200,
    kNegAsSubtraction = 0x400,
    kPartialTexThroughScratch = 0x1000,
    kKilThroughScratch = 0x2000,
    kAttributePairThroughScratch = 0x4000,
    kPowCrsToNonTemporaryThroughScratch = 0x8000,
    kSplitScalarFunctions = 0x10000,
    kVaryingPairThroughScratch = 0x40000,
    kSwizzledTexCoordinateThroughScratch = 0x80000,
    kSwizzledCrsSourceThroughScratch = 0x100000,
    kIndirectSource1ThroughScratch = 0x200000,
    kOutputsByPlainMov = 0x400000,
    kPowOverSource2ThroughScratch = 0x800000,
    kCrsOverSourceThroughScratch = 0x1000000,
    kMatrixOverSourceThroughScratch = 0x2000000,
    kExpandPartialMatrices = 0x4000000,
    kNativeSwizzlesOnly = 0x8000000,
    kOpaqueCompressedAlpha = 0x10000000,
    kConstantTexCoordinateThroughScratch = 0x20000000,
    kSplitCompressedAlpha = 0x40000000,
    kEqualityAsComparisons = 0x80000000,
    kFillMissingChannels = 0x100000000,
    kDepthFromScalarThroughScratch = 0x800000000,
    kConstantPairThroughScratch = 0x1000000000,
};

constexpr int32_t kLastNormalizerPass = 25;
// The literal table's rows; the normaliser itself reads only row 0.
extern const float kLiteralRows[4][4];

// Rewrites a validated program by the rules of the flag word, repeating on its own output until
// nothing changes. True on success: `out` is then empty when nothing changed, else the new program
// (whose parse the caller puts in place of `info`). Clears the conditional varying masks of `info`,
// whose varyings the output first sets to 0.0.
bool normalizeProgram(const uint8_t* code, size_t length, uint64_t flags, std::vector<uint8_t>& out,
                      ProgramInfo& info, int32_t pass = 0);

uint8_t fitNativeSwizzle(uint8_t componentMask, uint8_t swizzle);
inline uint8_t replicateSelector(uint32_t selector) { return uint8_t((selector & 3) * 0x55); }

} // namespace stage3d::shader
