#pragma once

#include <cstddef>
#include <cstdint>

namespace stage3d::shader {

class ShaderErrorReporter;
struct Source;

// What a validated program reads and writes, per register and component (bits 1 x, 2 y, 4 z, 8 w),
// and which features it uses. A plain value: copied whole, owned by whoever holds it.
struct ProgramInfo
{
    struct ConstantRange
    {
        uint16_t first;
        uint16_t count;
    };

    uint8_t programType;
    uint32_t version;
    uint32_t tokenCount;
    uint32_t varyingCount;
    uint64_t samplers[16];
    uint8_t attributeMasks[16];
    uint8_t varyingMasks[10];
    uint8_t conditionalVaryingMasks[10];
    uint8_t constantMasks[250];
    uint8_t outputMasks[4];
    uint8_t temporaryMasks[26];
    uint8_t depthMask;
    uint8_t literalMasks[4];
    uint8_t internalTemporaryMasks[4];
    uint8_t addressMask;
    uint8_t indirect;
    uint8_t trigonometry;
    uint8_t killOrCompare;
    uint8_t derivatives;
    uint32_t textureCount;
    uint32_t killCount;
    uint32_t constantRangeCount;
    ConstantRange constantRanges[8];
};

// Fills the record from a program that passed validation; checks nothing.
void parseProgramInfo(const uint8_t* code, size_t length, ProgramInfo& info);
void recordOperandRead(Source operand, ProgramInfo& info, uint32_t rows);
void addConstantRange(ProgramInfo& info, uint32_t first, uint32_t count);
// Whether the pair may be linked; otherwise the error goes to the reporter.
bool checkLinkage(const ProgramInfo& fragment, const ProgramInfo& vertex, ShaderErrorReporter& reporter);

} // namespace stage3d::shader
