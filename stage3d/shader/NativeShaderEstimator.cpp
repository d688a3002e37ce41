#include "stage3d/shader/NativeShaderEstimator.h"

#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ProgramNormalizer.h"
#include "stage3d/shader/ShaderBytecode.h"
#include "stage3d/shader/ShaderErrorReporter.h"

#include <bitset>
#include <cstring>

namespace stage3d::shader {

namespace {

// Native register types.
enum NativeRegister : uint32_t {
    kNativeTemp = 0,
    kNativeInput = 1,
    kNativeConst = 2,
    kNativeTexture = 3, // texture coordinate (pixel), address (vertex)
    kNativePosition = 4,
    kNativeTexCoordOut = 6,
    kNativeColorOut = 8,
    kNativeDepthOut = 9,
    kNativeSampler = 10,
    kNativePredicate = 19,
};

enum NativeOpcode : uint32_t {
    kNMov = 1, kNAdd = 2, kNMad = 4, kNMul = 5, kNRcp = 6, kNRsq = 7, kNDp3 = 8, kNDp4 = 9, kNMin = 10,
    kNMax = 11, kNSlt = 12, kNSge = 13, kNExp = 14, kNLog = 15, kNFrc = 19, kNM44 = 20, kNM43 = 21,
    kNM33 = 23, kNDcl = 31, kNPow = 32, kNCrs = 33, kNAbs = 35, kNNrm = 36, kNSinCos = 37, kNIf = 41,
    kNElse = 42, kNEndIf = 43, kNMova = 46, kNTexKill = 65, kNTex = 66, kNDef = 81, kNCmp = 88, kNDsx = 91,
    kNDsy = 92, kNSetp = 94,
};

constexpr uint32_t kPositionFixConstant = 254;

uint32_t parameter(uint32_t type, uint32_t number)
{
    return 0x80000000u | (number & 0x7FF) | (type & 7) << 28 | ((type >> 3) & 3) << 11;
}

uint32_t destinationWord(uint32_t type, uint32_t number, uint8_t mask, bool saturate = false)
{
    return parameter(type, number) | uint32_t(mask & 0xF) << 16 | (saturate ? 1u << 20 : 0);
}

uint32_t sourceWord(uint32_t type, uint32_t number, uint8_t swizzle, uint32_t modifier = 0)
{
    return parameter(type, number) | uint32_t(swizzle) << 16 | (modifier & 0xF) << 24;
}

struct Costs
{
    int32_t alu;
    int32_t texture;
};

Costs slotCost(uint32_t op)
{
    if (op <= 17 || op == 19 || op == 28 || op == 34 || op == 35 || op == 42 || op == 43 || op == 44 || op == 46 ||
        (op >= 78 && op <= 80) || op == 88 || op == 94)
        return {1, 0};
    switch (op) {
    case 18: case 24: case 25: case 29: case 33: case 39: return {2, 0};
    case 21: case 23: case 26: case 27: case 32: case 36: case 38: case 40: case 41: case 45: return {3, 0};
    case 20: case 22: return {4, 0};
    case 37: return {8, 0};
    case 89: case 90: case 91: case 92: return {2, 0};
    case 96: return {5, 0};
    case 65: return {0, 2};
    case 93: return {0, 3};
    case 95: return {0, 5};
    default:
        break;
    }
    if (op == 64 || (op >= 66 && op <= 77) || (op >= 82 && op <= 87))
        return {0, 1};
    return {0, 0};
}

// Parameters of an instruction that name registers read or written, by its shape.
int32_t markedParameters(uint32_t op, int32_t length, bool& destination)
{
    destination = true;
    switch (op) {
    case 1: case 6: case 7: case 14: case 15: case 19: case 26: case 34: case 35: case 36: case 46: case 91: case 92:
        return 2;
    case 2: case 3: case 5: case 8: case 9: case 10: case 11: case 12: case 13: case 20: case 21: case 22: case 23:
    case 24: case 32: case 33: case 94:
        return 3;
    case 4: case 18: case 37: case 88: case 90:
        return length >= 4 ? 4 : 3;
    case 25: case 30: case 38: case 40: case 96:
        destination = false;
        return 1;
    case 41: case 45:
        destination = false;
        return 2;
    default:
        return 0;
    }
}

class NativeWriter
{
public:
    NativeWriter(uint32_t programType, bool constrained, const ProgramInfo& info, NativeCodeBuffer& code)
        : fragment_(programType == kFragmentProgram), constrained_(constrained), info_(info), code_(code)
    {
        const RegisterLimits& limits = registerLimits(constrained ? 0 : int32_t(info.version));
        literalBase_ = fragment_ ? limits.fragmentConstants : limits.vertexConstants;
        internalBase_ = limits.temporaries;
        positionRegister_ = internalBase_ + 4;
    }

    void prologue();
    bool token(const Token& token);
    void epilogue();

private:
    void instruction(uint32_t op, std::initializer_list<uint32_t> params, uint32_t comparison = 0, bool predicated = false)
    {
        code_.push_back(op | (comparison & 0xFF) << 16 | uint32_t(params.size() & 0xF) << 24 | (predicated ? 1u << 28 : 0));
        code_.insert(code_.end(), params.begin(), params.end());
    }
    uint32_t destination(Destination dest, bool saturate = false) const;
    // The source's words: its own, and in vertex programs the address register after an indirect one.
    uint32_t source(Source s, uint32_t modifier = 0) const;
    uint32_t temp(uint32_t offset, uint8_t mask = kMaskAll) const
    {
        return destinationWord(kNativeTemp, internalBase_ + offset, mask);
    }
    uint32_t tempSource(uint32_t offset, uint8_t swizzle = kIdentitySwizzle, uint32_t modifier = 0) const
    {
        return sourceWord(kNativeTemp, internalBase_ + offset, swizzle, modifier);
    }
    uint32_t literal(uint32_t row, uint8_t swizzle) const { return sourceWord(kNativeConst, literalBase_ + row, swizzle); }
    void emitWithSources(uint32_t op, Destination dest, std::initializer_list<Source> sources, bool saturate = false,
                         uint32_t negateSecond = 0);
    void trigonometry(const Token& token, bool sine);
    void compare(const Token& token, uint32_t op);

    bool fragment_;
    bool constrained_;
    const ProgramInfo& info_;
    NativeCodeBuffer& code_;
    uint32_t literalBase_;
    uint32_t internalBase_;
    uint32_t positionRegister_;
};

uint32_t NativeWriter::destination(Destination dest, bool saturate) const
{
    const uint32_t n = dest.number();
    const uint8_t mask = dest.mask();
    switch (dest.typeByte()) {
    case kTemporary: return destinationWord(kNativeTemp, n, mask, saturate);
    case kInternalTemporary: return destinationWord(kNativeTemp, internalBase_ + n, mask, saturate);
    case kVarying: return destinationWord(fragment_ ? kNativeTexture : kNativeTexCoordOut, n, mask, saturate);
    case kOutput:
        return fragment_ ? destinationWord(kNativeColorOut, n, mask, saturate)
                         : destinationWord(kNativeTemp, positionRegister_, mask, saturate);
    case kDepthOutput: return destinationWord(kNativeDepthOut, 0, mask, saturate);
    case kAddressRegister: return destinationWord(kNativeTexture, 0, mask, saturate);
    default: return destinationWord(kNativeTemp, n, mask, saturate);
    }
}

uint32_t NativeWriter::source(Source s, uint32_t modifier) const
{
    const uint32_t n = s.number();
    const uint8_t swizzle = s.swizzle();
    if (s.indirect() && s.typeByte() != kSampler)
        return sourceWord(kNativeConst, s.indirectOffset(), swizzle, modifier) | 1u << 13;
    switch (s.typeByte()) {
    case kAttribute: return sourceWord(kNativeInput, n, swizzle, modifier);
    case kConstant: return sourceWord(kNativeConst, n, swizzle, modifier);
    case kTemporary: return sourceWord(kNativeTemp, n, swizzle, modifier);
    case kInternalTemporary: return sourceWord(kNativeTemp, internalBase_ + n, swizzle, modifier);
    case kLiteral: return sourceWord(kNativeConst, literalBase_ + n, swizzle, modifier);
    case kVarying: return sourceWord(kNativeTexture, n, swizzle, modifier);
    case kSampler: return sourceWord(kNativeSampler, n, kIdentitySwizzle);
    case kAddressRegister: return sourceWord(kNativeTexture, 0, swizzle, modifier);
    default: return sourceWord(kNativeTemp, n, swizzle, modifier);
    }
}

void NativeWriter::emitWithSources(uint32_t op, Destination dest, std::initializer_list<Source> sources, bool saturate,
                                   uint32_t negateSecond)
{
    std::vector<uint32_t> params = {destination(dest, saturate)};
    bool indirect = false;
    int32_t index = 0;
    for (const Source& s : sources) {
        params.push_back(source(s, index == 1 ? negateSecond : 0));
        indirect = indirect || (s.indirect() && s.typeByte() != kSampler);
        ++index;
    }
    if (indirect && !fragment_)
        params.push_back(sourceWord(kNativeTexture, 0, 0));
    code_.push_back(op | uint32_t(params.size() & 0xF) << 24);
    code_.insert(code_.end(), params.begin(), params.end());
}

void NativeWriter::prologue()
{
    code_.push_back(fragment_ ? (constrained_ ? 0xFFFF0200u : 0xFFFF0201u) : (constrained_ ? 0xFFFE0200u : 0xFFFE0201u));
    if (fragment_) {
        for (uint32_t v = 0; v < 10; ++v) {
            if (info_.varyingMasks[v])
                instruction(kNDcl, {0x80000000u, destinationWord(kNativeTexture, v, kMaskAll)});
        }
        for (uint32_t s = 0; s < 16; ++s) {
            const Source sampler{info_.samplers[s]};
            if (sampler.typeByte() == kSampler)
                instruction(kNDcl, {0x80000000u | (sampler.dimension() == 1 ? 3u : 2u) << 27,
                                    destinationWord(kNativeSampler, s, kMaskAll)});
        }
    } else {
        for (uint32_t a = 0; a < 16; ++a) {
            if (info_.attributeMasks[a])
                instruction(kNDcl, {0x80000000u | 5u | a << 16, destinationWord(kNativeInput, a, kMaskAll)});
        }
    }
    for (uint32_t row = 0; row < 4; ++row) {
        const bool used = info_.literalMasks[row] || info_.trigonometry || (row == 0 && info_.killOrCompare);
        if (!used)
            continue;
        uint32_t values[4];
        std::memcpy(values, kLiteralRows[row], sizeof values);
        instruction(kNDef, {destinationWord(kNativeConst, literalBase_ + row, kMaskAll), values[0], values[1], values[2], values[3]});
    }
}

void NativeWriter::trigonometry(const Token& token, bool sine)
{
    const Destination dest = token.destination;
    instruction(kNMov, {temp(0, dest.mask()), source(token.source1)});
    instruction(kNMad, {temp(0), tempSource(0), literal(3, 0x00), literal(3, 0x55)});
    instruction(kNFrc, {temp(0), tempSource(0)});
    instruction(kNMad, {temp(0), tempSource(0), literal(3, 0xAA), literal(3, 0xFF)});
    for (int i = 0; i < 4; ++i) {
        if (!(dest.mask() & (1 << i)))
            continue;
        instruction(kNSinCos, {temp(1, sine ? kMaskY : kMaskX), tempSource(0, replicateSelector(uint32_t(i))),
                               literal(1, kIdentitySwizzle), literal(2, kIdentitySwizzle)});
        instruction(kNMov, {destination(Destination::make(dest.typeByte(), dest.number(), uint8_t(1 << i))),
                            tempSource(1, sine ? 0x55 : 0x00)});
    }
}

void NativeWriter::compare(const Token& token, uint32_t op)
{
    const Destination dest = token.destination;
    const Source s1 = token.source1;
    const Source s2 = token.source2;
    const bool equality = op == kSeq || op == kSne;
    if (fragment_ && constrained_) {
        // cmp picks its second source where the first is >= 0.
        const bool greaterPicksOne = op == kSge || op == kSeq;
        const uint32_t pickGE = literal(0, greaterPicksOne ? 0x55 : 0x00);
        const uint32_t pickLT = literal(0, greaterPicksOne ? 0x00 : 0x55);
        if (!equality) {
            instruction(kNAdd, {temp(0, dest.mask()), source(s1), source(s2, 1)});
            instruction(kNCmp, {destination(dest), tempSource(0), pickGE, pickLT});
            return;
        }
        instruction(kNAdd, {temp(0, dest.mask()), source(s1), source(s2, 1)});
        instruction(kNCmp, {temp(0, dest.mask()), tempSource(0), pickGE, pickLT});
        instruction(kNAdd, {temp(1, dest.mask()), source(s2), source(s1, 1)});
        instruction(kNCmp, {temp(1, dest.mask()), tempSource(1), pickGE, pickLT});
        if (op == kSeq)
            instruction(kNMul, {destination(dest), tempSource(0), tempSource(1)});
        else
            instruction(kNAdd, {destination(dest, true), tempSource(0), tempSource(1)});
        return;
    }
    const uint32_t comparison = op == kSge ? 3 : op == kSlt ? 4 : op == kSeq ? 2 : 5;
    instruction(kNSetp, {destinationWord(kNativePredicate, 0, dest.mask()), source(s1), source(s2)}, comparison);
    instruction(kNMov, {destination(dest), sourceWord(kNativePredicate, 0, kIdentitySwizzle, 13), literal(0, 0x00)}, 0, true);
    instruction(kNMov, {destination(dest), sourceWord(kNativePredicate, 0, kIdentitySwizzle), literal(0, 0x55)}, 0, true);
}

bool NativeWriter::token(const Token& token)
{
    const Destination dest = token.destination;
    const Source s1 = token.source1;
    const Source s2 = token.source2;
    switch (token.opcode) {
    case kMov:
        emitWithSources(dest.typeByte() == kAddressRegister ? kNMova : kNMov, dest, {s1});
        return true;
    case kAdd: emitWithSources(kNAdd, dest, {s1, s2}); return true;
    case kSub: emitWithSources(kNAdd, dest, {s1, s2}, false, 1); return true;
    case kMul: emitWithSources(kNMul, dest, {s1, s2}); return true;
    case kRcp: emitWithSources(kNRcp, dest, {s1}); return true;
    case kMin: emitWithSources(kNMin, dest, {s1, s2}); return true;
    case kMax: emitWithSources(kNMax, dest, {s1, s2}); return true;
    case kFrc: emitWithSources(kNFrc, dest, {s1}); return true;
    case kRsq: emitWithSources(kNRsq, dest, {s1}); return true;
    case kPow: emitWithSources(kNPow, dest, {s1, s2}); return true;
    case kLog: emitWithSources(kNLog, dest, {s1}); return true;
    case kExp: emitWithSources(kNExp, dest, {s1}); return true;
    case kNrm: emitWithSources(kNNrm, dest, {s1}); return true;
    case kCrs: emitWithSources(kNCrs, dest, {s1, s2}); return true;
    case kDp3: emitWithSources(kNDp3, dest, {s1, s2}); return true;
    case kDp4: emitWithSources(kNDp4, dest, {s1, s2}); return true;
    case kAbs: emitWithSources(kNAbs, dest, {s1}); return true;
    case kNeg: instruction(kNMov, {destination(dest), source(s1, 1)}); return true;
    case kSat: instruction(kNMov, {destination(dest, true), source(s1)}); return true;
    case kM33: emitWithSources(kNM33, dest, {s1, s2}); return true;
    case kM44: emitWithSources(kNM44, dest, {s1, s2}); return true;
    case kM43: emitWithSources(kNM43, dest, {s1, s2}); return true;
    case kDdx: emitWithSources(kNDsx, dest, {s1}); return true;
    case kDdy: emitWithSources(kNDsy, dest, {s1}); return true;
    case kIfe: case kIne: case kIfg: case kIfl: {
        static const uint32_t kComparisons[] = {2, 5, 1, 4};
        instruction(kNIf, {source(s1), source(s2)}, kComparisons[token.opcode - kIfe]);
        return true;
    }
    case kEls: instruction(kNElse, {}); return true;
    case kEif: instruction(kNEndIf, {}); return true;
    case kKil: instruction(kNTexKill, {destinationWord(kNativeTemp, internalBase_ + s1.number(), kMaskAll)}); return true;
    case kTex: instruction(kNTex, {destination(dest), source(s1), source(s2)}); return true;
    case kSin: trigonometry(token, true); return true;
    case kCos: trigonometry(token, false); return true;
    case kSge: case kSlt:
        if (!fragment_) {
            emitWithSources(token.opcode == kSge ? kNSge : kNSlt, dest, {s1, s2});
            return true;
        }
        compare(token, token.opcode);
        return true;
    case kSeq: case kSne:
        compare(token, token.opcode);
        return true;
    default:
        // "div" and "sqt" are always lowered first; meeting one here means no estimate.
        return false;
    }
}

void NativeWriter::epilogue()
{
    if (fragment_)
        return;
    instruction(kNMad, {destinationWord(kNativePosition, 0, kMaskAll), sourceWord(kNativeTemp, positionRegister_, 0xFF),
                        sourceWord(kNativeConst, kPositionFixConstant, kIdentitySwizzle),
                        sourceWord(kNativeTemp, positionRegister_, kIdentitySwizzle)});
}

uint32_t registerType(uint32_t word)
{
    return ((word >> 28) & 7) | ((word >> 11) & 3) << 3;
}

} // namespace

void countNativeResources(const NativeCodeBuffer& code, NativeShaderStatistics& statistics)
{
    std::bitset<2048> temps, inputs, constants, textureWritten;
    int32_t highest[3] = {-1, -1, -1};
    auto mark = [&](uint32_t word) {
        const uint32_t type = registerType(word);
        const uint32_t number = word & 0x7FF;
        std::bitset<2048>* set = type == kNativeTemp ? &temps : type == kNativeInput ? &inputs
                               : type == kNativeConst ? &constants : nullptr;
        if (!set)
            return;
        set->set(number);
        int32_t& top = highest[type == kNativeTemp ? 0 : type == kNativeInput ? 1 : 2];
        if (int32_t(number) > top)
            top = int32_t(number);
    };
    statistics.instructionSlots = statistics.aluSlots = statistics.textureSlots = 0;
    statistics.dependentReads = 0;
    for (size_t at = 1; at < code.size();) {
        const uint32_t word = code[at];
        const uint32_t op = word & 0xFFFF;
        const int32_t length = int32_t((word >> 24) & 0xF);
        const size_t end = at + 1 + size_t(length);
        if (end > code.size())
            break;
        const uint32_t* params = &code[at + 1];
        if (op <= 96) {
            const Costs costs = slotCost(op);
            statistics.instructionSlots += costs.alu + costs.texture;
            statistics.aluSlots += costs.alu;
            statistics.textureSlots += costs.texture;
        }
        if (op == kNDcl && length >= 2) {
            mark(params[1]);
        } else if (op == kNDef && length >= 1) {
            mark(params[0]);
        } else {
            bool destination = true;
            const int32_t marked = markedParameters(op, length, destination);
            for (int32_t p = 0; p < marked && p < length; ++p)
                mark(params[p]);
        }
        if (op == kNTexKill && length >= 1 && registerType(params[0]) == kNativeTemp) {
            ++statistics.dependentReads;
            textureWritten.set(params[0] & 0x7FF);
        } else if ((op == kNTex || op == 95) && length >= 2) {
            if (registerType(params[1]) == kNativeTemp)
                ++statistics.dependentReads;
            if (registerType(params[0]) == kNativeTemp) {
                const uint32_t dest = params[0] & 0x7FF;
                if (textureWritten.test(dest))
                    ++statistics.dependentReads;
                else
                    textureWritten.set(dest);
            }
        }
        at = end;
    }
    auto below = [](const std::bitset<2048>& set, int32_t top) {
        int32_t count = 0;
        for (int32_t n = 0; n < top; ++n)
            count += set.test(size_t(n));
        return count;
    };
    statistics.temporaries = below(temps, highest[0]);
    statistics.inputs = below(inputs, highest[1]);
    statistics.constants = below(constants, highest[2]);
}

bool NativeShaderEstimator::estimate(uint32_t programType, const uint8_t* code, size_t length, ProgramInfo& info)
{
    const bool fragment = programType == kFragmentProgram;
    uint64_t flags = fragment ? kFragmentFlags : kVertexFlags;
    if (constrained_)
        flags |= fragment ? uint64_t(kNativeSwizzlesOnly) : uint64_t(kEqualityAsComparisons);
    std::vector<uint8_t> normalized;
    if (!normalizeProgram(code, length, flags, normalized, info))
        return false;
    if (!normalized.empty()) {
        code = normalized.data();
        length = normalized.size();
        parseProgramInfo(code, length, info);
    }
    NativeCodeBuffer native;
    native.reserve(16);
    NativeWriter writer(programType, constrained_, info, native);
    writer.prologue();
    for (size_t i = 0; i < tokenCount(length); ++i) {
        if (!writer.token(Token::read(code + kHeaderSize + i * kTokenSize)))
            return false;
    }
    writer.epilogue();
    statistics_ = NativeShaderStatistics();
    countNativeResources(native, statistics_);
    NativeShaderStatistics& s = statistics_;
    if (constrained_) {
        s.maxInstructionSlots = fragment ? 96 : 256;
        s.maxAluSlots = 64;
        s.maxTextureSlots = 32;
        s.maxConstants = fragment ? 32 : 256;
        s.maxInputs = 8;
        s.maxDependentReads = 4;
    } else {
        s.maxInstructionSlots = s.maxAluSlots = s.maxTextureSlots = s.maxDependentReads = 2048;
        s.maxConstants = 1024;
        s.maxInputs = 16;
    }
    s.maxTemporaries = 12;
    return true;
}

bool checkNativeLimits(const NativeShaderStatistics& s, ShaderErrorReporter& reporter, bool vertex)
{
    auto over = [&](int32_t id, int32_t limit, int32_t count) {
        reporter.setNativeLimitFailure(id, limit, count, vertex);
        return false;
    };
    if (s.instructionSlots > s.maxInstructionSlots)
        return over(3715, s.maxInstructionSlots, s.instructionSlots);
    if (!vertex) {
        if (s.aluSlots > s.maxAluSlots)
            return over(3716, s.maxAluSlots, s.aluSlots);
        if (s.textureSlots > s.maxTextureSlots)
            return over(3717, s.maxTextureSlots, s.textureSlots);
    }
    if (s.constants > s.maxConstants)
        return over(3718, s.maxConstants, s.constants);
    if (s.inputs > s.maxInputs)
        return over(3720, s.maxInputs, s.inputs);
    if (s.temporaries > s.maxTemporaries)
        return over(3719, s.maxTemporaries, s.temporaries);
    if (s.dependentReads >= s.maxDependentReads)
        return over(3721, s.maxDependentReads - 1, s.dependentReads);
    return true;
}

bool estimatePair(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength, const ProgramInfo& vertexInfo,
                  const ProgramInfo& fragmentInfo, bool constrained, bool check, ShaderErrorReporter& reporter, PairEstimate& out)
{
    for (uint32_t type : {0u, 1u}) {
        if (type == 1 && !out.built[0])
            break;
        ProgramInfo info = type == 0 ? vertexInfo : fragmentInfo;
        NativeShaderEstimator estimator(constrained);
        out.built[type] = type == 0 ? estimator.estimate(type, vertex, vertexLength, info) : estimator.estimate(type, fragment, fragmentLength, info);
        out.statistics[type] = estimator.statistics();
        if (out.built[type] && check && !checkNativeLimits(out.statistics[type], reporter, type == 0))
            return false;
    }
    return true;
}

} // namespace stage3d::shader
