#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stage3d::shader {

// The byte code's layout: a 7-byte header, then 24-byte tokens (opcode, destination, two 64-bit
// sources), all little-endian.
constexpr size_t kHeaderSize = 7;
constexpr size_t kTokenSize = 24;
constexpr uint8_t kMagic = 0xA0;
constexpr uint8_t kTypeTag = 0xA1;

enum ProgramType : uint8_t { kVertexProgram = 0, kFragmentProgram = 1 };

enum ShaderRegisterType : uint32_t {
    kAttribute = 0,
    kConstant = 1,
    kTemporary = 2,
    kOutput = 3,
    kVarying = 4,
    kSampler = 5,
    kDepthOutput = 6,
    kLiteral = 17,
    kInternalTemporary = 18,
    kAddressRegister = 22,
};

enum Opcode : uint32_t {
    kMov = 0, kAdd, kSub, kMul, kDiv, kRcp, kMin, kMax, kFrc, kSqt, kRsq, kPow, kLog, kExp, kNrm, kSin,
    kCos, kCrs, kDp3, kDp4, kAbs, kNeg, kSat, kM33, kM44, kM43, kDdx, kDdy, kIfe, kIne, kIfg, kIfl,
    kEls, kEif, kTed = 38, kKil = 39, kTex = 40, kSge = 41, kSlt = 42, kSgn = 43, kSeq = 44, kSne = 45,
    kOpcodeCount = 46,
};

// Source flag bits of the opcode table.
enum SourceFlags : uint8_t {
    kScalarSwizzle = 0x01,
    kRead = 0x02,
    kSamplerSource = 0x08,
    kMatrix3 = 0x10,
    kMatrix4 = 0x20,
    kNoIndirect = 0x40,
};

struct ShaderOpcodeInfo
{
    const char* mnemonic;
    uint8_t source1;
    uint8_t source2;
};

const ShaderOpcodeInfo& opcodeInfo(uint32_t opcode);
// Inline: every pass over a program asks it for every token.
inline bool isTwoSource(uint32_t opcode)
{
    constexpr uint64_t kTwoSource = 1ull << kAdd | 1ull << kSub | 1ull << kMul | 1ull << kDiv | 1ull << kMin |
                                    1ull << kMax | 1ull << kPow | 1ull << kCrs | 1ull << kDp3 | 1ull << kDp4 |
                                    1ull << kM33 | 1ull << kM44 | 1ull << kM43 | 1ull << kIfe | 1ull << kIne |
                                    1ull << kIfg | 1ull << kIfl | 1ull << kTex | 1ull << kSge | 1ull << kSlt |
                                    1ull << kSeq | 1ull << kSne;
    return opcode < 64 && ((kTwoSource >> opcode) & 1) != 0;
}
// "ife", "ine", "ifg", "ifl".
inline bool opensBlock(uint32_t opcode) { return opcode >= kIfe && opcode <= kIfl; }
// Every opcode without a destination operand.
inline bool hasNoDestination(uint32_t opcode) { return (opcode >= kIfe && opcode <= kKil) || opcode == kSgn; }

constexpr uint8_t kIdentitySwizzle = 0xE4;
constexpr uint8_t kMaskX = 1, kMaskY = 2, kMaskZ = 4, kMaskW = 8, kMaskXYZ = 7, kMaskAll = 15;

// Whole-word copies on a little-endian host: a token is written and read back at once, and
// byte-wise stores read back as words stall.
inline uint32_t readU32(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t readU64(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint64_t(readU32(p)) | uint64_t(readU32(p + 4)) << 32;
}
inline void writeU32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void writeU64(uint8_t* p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    writeU32(p, uint32_t(v));
    writeU32(p + 4, uint32_t(v >> 32));
}

// Field access of a destination operand.
struct Destination
{
    uint32_t bits = 0;

    uint32_t number() const { return bits & 0xFFFF; }
    uint32_t maskField() const { return (bits >> 16) & 0xFF; }
    uint8_t mask() const { return uint8_t((bits >> 16) & 0xF); }
    uint32_t typeByte() const { return bits >> 24; }

    static Destination make(uint32_t type, uint32_t number, uint8_t mask)
    {
        return {(number & 0xFFFF) | uint32_t(mask & 0xF) << 16 | (type & 0xFF) << 24};
    }
};

// Field access of a source operand (and of the sampler operand of "tex").
struct Source
{
    uint64_t bits = 0;

    uint32_t number() const { return uint32_t(bits & 0xFFFF); }
    uint32_t indirectOffset() const { return uint32_t(bits >> 16) & 0xFF; }
    uint8_t swizzle() const { return uint8_t(bits >> 24); }
    uint32_t selector(int component) const { return (swizzle() >> (2 * component)) & 3; }
    uint32_t typeByte() const { return uint32_t(bits >> 32) & 0xFF; }
    uint32_t indexType() const { return uint32_t(bits >> 40) & 0xFF; }
    uint32_t indexSelect() const { return uint32_t(bits >> 48) & 0xFF; }
    uint32_t reservedHigh() const { return uint32_t(bits >> 56) & 0x7F; }
    bool indirect() const { return (bits >> 63) != 0; }

    // Sampler operand fields.
    int8_t lodBias() const { return int8_t(bits >> 16); }
    uint32_t readFormat() const { return uint32_t(bits >> 40) & 0xF; }
    uint32_t dimension() const { return uint32_t(bits >> 44) & 0xF; }
    uint32_t special() const { return uint32_t(bits >> 48) & 0xF; }
    uint32_t wrap() const { return uint32_t(bits >> 52) & 0xF; }
    uint32_t mipmap() const { return uint32_t(bits >> 56) & 0xF; }
    uint32_t filter() const { return uint32_t(bits >> 60) & 0xF; }

    static Source make(uint32_t type, uint32_t number, uint8_t swizzle = kIdentitySwizzle)
    {
        return {uint64_t(number & 0xFFFF) | uint64_t(swizzle) << 24 | uint64_t(type & 0xFF) << 32};
    }
    Source withSwizzle(uint8_t s) const { return {(bits & ~(uint64_t(0xFF) << 24)) | uint64_t(s) << 24}; }
    Source withNumber(uint32_t n) const { return {(bits & ~uint64_t(0xFFFF)) | (n & 0xFFFF)}; }
    Source withSpecial(uint32_t s) const { return {(bits & ~(uint64_t(0xF) << 48)) | uint64_t(s & 0xF) << 48}; }
};

// The components that a swizzle's four selectors name.
inline uint8_t swizzleMask(uint8_t swizzle)
{
    uint8_t mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= uint8_t(1u << ((swizzle >> (2 * i)) & 3));
    return mask;
}

struct Token
{
    uint32_t opcode = 0;
    Destination destination;
    Source source1;
    Source source2;

    static Token read(const uint8_t* p)
    {
        return {readU32(p), {readU32(p + 4)}, {readU64(p + 8)}, {readU64(p + 16)}};
    }
    void write(uint8_t* p) const
    {
        writeU32(p, opcode);
        writeU32(p + 4, destination.bits);
        writeU64(p + 8, source1.bits);
        writeU64(p + 16, source2.bits);
    }
};

// Whole tokens in a program of the length (trailing bytes that do not fill one are not counted).
inline size_t tokenCount(size_t length) { return length < kHeaderSize ? 0 : (length - kHeaderSize) / kTokenSize; }

// The per-level register counts and limits of a program.
struct RegisterLimits
{
    uint16_t attributes;
    uint16_t vertexConstants;
    uint16_t fragmentConstants;
    uint16_t temporaries;
    uint16_t varyings;
    uint16_t samplers;
    uint16_t colourOutputs;
    uint16_t depthOutputs;
    int32_t maxTokens;
    int32_t maxNesting;
};

const RegisterLimits& registerLimits(int32_t limitLevel);
// The level of a context profile code (0 baselineConstrained ... 5 standardExtended).
int32_t profileLevel(int32_t profile);
// The limit level of a program of the version on the profile level.
int32_t limitLevel(uint32_t version, int32_t profileLevel);

} // namespace stage3d::shader
