#include "stage3d/shader/ShaderValidator.h"

#include "stage3d/shader/ShaderErrorReporter.h"

#include <cstring>

namespace stage3d::shader {

namespace {

using Kind = ShaderErrorReporter::Kind;

constexpr uint64_t kSamplerCompareMask = 0xFFF0FFFFFFFFFFFFull;
constexpr int32_t kMaxBlocks = 4;

bool scalarSwizzle(uint8_t swizzle)
{
    return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}

bool internalType(uint32_t type)
{
    return type == kLiteral || type == kInternalTemporary || type == kAddressRegister;
}

inline bool registerIndexOk(uint32_t type, uint32_t index, uint32_t programType, const RegisterLimits& limits,
                            ShaderErrorReporter& reporter);

bool checkSampler(Source operand, uint8_t flags, uint32_t programType, bool internalForm,
                  const RegisterLimits& limits, ShaderErrorReporter& reporter)
{
    if (!registerIndexOk(kSampler, operand.number(), programType, limits, reporter))
        return false;
    if (programType == kVertexProgram)
        return reporter.fail(Kind::kOperand, 3637);
    if (!(flags & kSamplerSource))
        return reporter.fail(Kind::kOperand, 3638);
    if (operand.dimension() == 1 && operand.wrap() != 0)
        return reporter.fail(Kind::kOperand, 3662);
    if (operand.dimension() >= 2)
        return reporter.fail(Kind::kOperand, 3664, operand.dimension());
    if (operand.filter() >= 6)
        return reporter.fail(Kind::kOperand, 3665, operand.filter());
    if (operand.mipmap() >= 3)
        return reporter.fail(Kind::kOperand, 3666, operand.mipmap());
    if (operand.wrap() >= 4)
        return reporter.fail(Kind::kOperand, 3667, operand.wrap());
    const uint32_t allowed = internalForm ? 4u | 8u : 4u;
    if (operand.special() & ~allowed)
        return reporter.fail(Kind::kOperand, 3668, operand.special());
    return true;
}

bool checkTemporaryRead(uint8_t written, uint8_t needed, ShaderErrorReporter& reporter)
{
    if (written == 0)
        return reporter.fail(Kind::kOperand, 3647);
    if (written == kMaskAll || (needed & ~written) == 0)
        return true;
    return reporter.fail(Kind::kOperand, 3648);
}

// Inlined into the token loop, which runs them for every operand of every token.
[[gnu::always_inline]] inline bool registerIndexOk(uint32_t type, uint32_t index, uint32_t programType,
                                                   const RegisterLimits& limits, ShaderErrorReporter& reporter)
{
    const bool fragment = programType == kFragmentProgram;
    switch (type) {
    case kAttribute:
        return index < limits.attributes || reporter.fail(Kind::kOperand, 3658);
    case kConstant:
        return index < (fragment ? limits.fragmentConstants : limits.vertexConstants) ||
               reporter.fail(Kind::kOperand, 3659);
    case kTemporary:
        return index < limits.temporaries || reporter.fail(Kind::kOperand, 3661);
    case kOutput:
        return (fragment ? index < limits.colourOutputs : index == 0) || reporter.fail(Kind::kOperand, 3660);
    case kVarying:
        return index < limits.varyings || reporter.fail(Kind::kOperand, 3657);
    case kSampler:
        return index < limits.samplers || reporter.fail(Kind::kOperand, 3656);
    case kDepthOutput:
        if (!fragment)
            return reporter.fail(Kind::kOperand, 3750);
        return index < limits.depthOutputs || reporter.fail(Kind::kOperand, 3749);
    default:
        return internalType(type) || reporter.fail(Kind::kOperand, 3655);
    }
}

[[gnu::always_inline]] inline bool sourceOperandOk(Source operand, uint8_t flags, uint32_t programType,
                                                   bool internalForm, const uint8_t* temporaryMasks,
                                                   const RegisterLimits& limits, ShaderErrorReporter& reporter)
{
    if (flags == 0)
        return operand.bits == 0 || reporter.fail(Kind::kOperand, 3636);
    const uint32_t type = operand.typeByte();
    if (type == kSampler)
        return checkSampler(operand, flags, programType, internalForm, limits, reporter);
    if (flags & kSamplerSource)
        return reporter.fail(Kind::kOperand, 3693);
    const uint32_t reserved = internalForm ? 0xE0 : 0xF0;
    if (operand.reservedHigh() != 0 || operand.indexSelect() > 3 || ((type | operand.indexType()) & reserved))
        return reporter.fail(Kind::kOperand, 3654);
    const bool fragment = programType == kFragmentProgram;

    if (!operand.indirect()) {
        if (operand.indirectOffset() != 0 || operand.indexType() != 0 || operand.indexSelect() != 0)
            return reporter.fail(Kind::kOperand, 3643);
        const uint32_t rows = flags & kMatrix4 ? 4 : flags & kMatrix3 ? 3 : 1;
        for (uint32_t row = 0; row < rows; ++row) {
            if (!registerIndexOk(type, operand.number() + row, programType, limits, reporter))
                return false;
        }
        if ((flags & kScalarSwizzle) && !scalarSwizzle(operand.swizzle()))
            return reporter.fail(Kind::kOperand, 3703);
        switch (type) {
        case kAttribute:
            return !fragment || reporter.fail(Kind::kOperand, 3645);
        case kConstant:
            return true;
        case kTemporary: {
            const uint8_t written = temporaryMasks[operand.number()];
            if (written == 0)
                return reporter.fail(Kind::kOperand, 3647);
            if (written == kMaskAll || (fragment && internalForm))
                return true;
            return checkTemporaryRead(written, swizzleMask(operand.swizzle()), reporter);
        }
        case kOutput:
            return reporter.fail(Kind::kOperand, 3646);
        case kVarying:
            return fragment || reporter.fail(Kind::kOperand, 3644);
        default:
            return (internalForm && internalType(type)) || reporter.fail(Kind::kOperand, 3655);
        }
    }

    if (fragment)
        return reporter.fail(Kind::kOperand, 3639);
    if (type != kConstant)
        return reporter.fail(Kind::kOperand, 3640);
    if (flags & kNoIndirect)
        return reporter.fail(Kind::kOperand, 3641);
    const uint32_t indexType = operand.indexType();
    if (!registerIndexOk(indexType, operand.number(), kVertexProgram, limits, reporter))
        return false;
    switch (indexType) {
    case kAttribute:
    case kConstant:
        return true;
    case kTemporary:
        return checkTemporaryRead(temporaryMasks[operand.number()], uint8_t(1u << operand.indexSelect()), reporter);
    default:
        return (internalForm && (indexType == kInternalTemporary || indexType == kAddressRegister)) ||
               reporter.fail(Kind::kOperand, 3642);
    }
}

} // namespace

bool checkRegisterIndex(uint32_t type, uint32_t index, uint32_t programType, const RegisterLimits& limits,
                        ShaderErrorReporter& reporter)
{
    return registerIndexOk(type, index, programType, limits, reporter);
}

bool checkSourceOperand(Source operand, uint8_t flags, uint32_t programType, bool internalForm,
                        const uint8_t* temporaryMasks, const RegisterLimits& limits, ShaderErrorReporter& reporter)
{
    return sourceOperandOk(operand, flags, programType, internalForm, temporaryMasks, limits, reporter);
}

bool validateProgram(const uint8_t* code, size_t length, bool internalForm, int32_t level,
                     ShaderErrorReporter& reporter, const char* programKind)
{
    if (!code)
        return false;
    reporter.setProgramKind(programKind);
    if (length <= 30)
        return reporter.fail(Kind::kProgram, 3615);
    if (code[0] != kMagic)
        return reporter.fail(Kind::kProgram, 3616);
    const uint32_t version = readU32(code + 1);
    if (version >= 4)
        return reporter.fail(Kind::kInteger, 3617, 3);
    if (code[5] != kTypeTag)
        return reporter.fail(Kind::kProgram, 3618);
    const uint32_t programType = code[6];
    if (programType >= 2)
        return reporter.fail(Kind::kProgram, 3619);
    if (version == 2 && level <= 1)
        return reporter.fail(Kind::kInteger, 3725, 2);
    if (version == 3 && level <= 3)
        return reporter.fail(Kind::kInteger, 3725, 3);
    const int32_t limitsLevel = limitLevel(version, level);
    const RegisterLimits& limits = registerLimits(limitsLevel);
    const bool fragment = programType == kFragmentProgram;

    struct Block
    {
        bool elseSeen;
        uint8_t thenMasks[kTemporaryCount];
        uint8_t elseMasks[kTemporaryCount];
    };
    uint64_t samplers[16] = {};
    uint8_t baseMasks[kTemporaryCount] = {};
    uint8_t outputMasks[4] = {};
    Block blocks[kMaxBlocks] = {};
    int32_t depth = 0;
    uint8_t* current = baseMasks;
    uint32_t previousOpcode = kOpcodeCount;

    const size_t tokens = tokenCount(length);
    for (size_t index = 0; index < tokens; ++index) {
        const uint32_t number = uint32_t(index + 1);
        reporter.setTokenNumber(number);
        const Token token = Token::read(code + kHeaderSize + index * kTokenSize);
        const uint32_t op = token.opcode;
        if (op >= kOpcodeCount)
            return reporter.fail(Kind::kInteger, 3620, op);
        const ShaderOpcodeInfo& info = opcodeInfo(op);
        if ((op >= 34 && op <= 38) || op == kSgn)
            return reporter.fail(Kind::kOpcode, 3621, 0, &info);
        if (!fragment && (op == kDdx || op == kDdy || op == kKil || op == kTex))
            return reporter.fail(Kind::kOpcode, 3622, 0, &info);
        if (op >= kDdx && op <= kEif && limitsLevel <= 1)
            return reporter.fail(Kind::kOpcode, 3726, 0, &info);

        reporter.setOperandName("source operand 1");
        if (!sourceOperandOk(token.source1, info.source1, programType, internalForm, current, limits, reporter))
            return false;
        reporter.setOperandName("source operand 2");
        if (!sourceOperandOk(token.source2, info.source2, programType, internalForm, current, limits, reporter))
            return false;

        if (!(op >= kEls && op <= 38)) {
            const bool twoSource = isTwoSource(op);
            if (twoSource) {
                if (token.source1.typeByte() == kConstant && token.source2.typeByte() == kConstant && !opensBlock(op))
                    return reporter.fail(Kind::kInteger, 3625, number);
                if ((op == kM33 || op == kM44 || op == kM43) && token.source2.swizzle() != kIdentitySwizzle)
                    return reporter.fail(Kind::kOpcode, 3689, 0, &info);
            } else if (op != kMov && !internalForm && token.source1.typeByte() == kConstant) {
                return reporter.fail(Kind::kInteger, 3625, number);
            }
            if (twoSource && op != kTex && token.source1.indirect() && token.source2.indirect())
                return reporter.fail(Kind::kOpcode, 3626, 0, &info);
        }
        if ((opensBlock(op) || op == kSge || op == kSlt || op == kSeq || op == kSne) && limitsLevel >= 2 &&
            token.source1.bits == token.source2.bits)
            return reporter.fail(Kind::kInteger, 3758, number);

        if (opensBlock(op)) {
            if (depth >= limits.maxNesting)
                return reporter.fail(Kind::kInteger, 3624);
            Block& block = blocks[depth];
            block.elseSeen = false;
            std::memcpy(block.thenMasks, current, kTemporaryCount);
            current = block.thenMasks;
            ++depth;
        } else if (op == kEls) {
            if (depth < 1 || blocks[depth - 1].elseSeen)
                return reporter.fail(Kind::kInteger, 3752);
            Block& block = blocks[depth - 1];
            block.elseSeen = true;
            std::memcpy(block.elseMasks, depth == 1 ? current : blocks[depth - 2].thenMasks, kTemporaryCount);
            current = block.elseMasks;
        } else if (op == kEif) {
            if (depth <= 0)
                return reporter.fail(Kind::kInteger, 3623);
            --depth;
            const Block& closed = blocks[depth];
            uint8_t* parent = baseMasks;
            if (depth > 0) {
                Block& enclosing = blocks[depth - 1];
                parent = enclosing.elseSeen ? enclosing.elseMasks : enclosing.thenMasks;
            }
            if (closed.elseSeen) {
                for (int32_t t = 0; t < kTemporaryCount; ++t)
                    parent[t] |= closed.thenMasks[t] & closed.elseMasks[t];
            }
            if (previousOpcode >= kIfe && previousOpcode <= kEls)
                return reporter.fail(Kind::kInteger, 3748);
            current = parent;
        }

        if (hasNoDestination(op)) {
            if (token.destination.bits != 0)
                return reporter.fail(Kind::kOpcode, 3627, 0, &info);
        } else {
            reporter.setOperandName("destination operand");
            const Destination dest = token.destination;
            const uint32_t type = dest.typeByte();
            if (!registerIndexOk(type, dest.number(), programType, limits, reporter))
                return false;
            if (dest.maskField() > 15 || (type & (internalForm ? 0xE0 : 0xF0)))
                return reporter.fail(Kind::kOperand, 3654);
            const uint8_t mask = dest.mask();
            switch (type) {
            case kAttribute:
                return reporter.fail(Kind::kOperand, 3651);
            case kConstant:
                return reporter.fail(Kind::kOperand, 3652);
            case kTemporary:
                break;
            case kOutput:
                if (fragment && mask != kMaskAll)
                    return reporter.fail(Kind::kOperand, 3701);
                break;
            case kVarying:
                if (fragment)
                    return reporter.fail(Kind::kOperand, 3650);
                break;
            case kSampler:
                return reporter.fail(Kind::kOperand, 3649);
            case kDepthOutput:
                if (fragment && mask != kMaskX)
                    return reporter.fail(Kind::kOperand, 3756);
                break;
            case kInternalTemporary:
            case kAddressRegister:
                if (internalForm)
                    break;
                return reporter.fail(Kind::kOperand, 3655);
            default:
                return reporter.fail(Kind::kOperand, 3655);
            }
            if (mask == 0)
                return reporter.fail(Kind::kOperand, 3653);
            if ((op == kNrm || op == kCrs || op == kM33 || op == kM43) && mask != kMaskXYZ)
                return reporter.fail(Kind::kOpcode, 3628, 0, &info);
            if (type == kOutput) {
                if (depth > 0)
                    return reporter.fail(Kind::kInteger, 3751);
                const uint32_t slot = dest.number() & 3;
                if (fragment && (outputMasks[slot] & mask))
                    return reporter.fail(Kind::kInteger, 3744);
                outputMasks[slot] |= mask;
            } else if (type == kDepthOutput) {
                if (depth > 0)
                    return reporter.fail(Kind::kInteger, 3751);
            } else if (type == kTemporary) {
                current[dest.number()] |= mask;
            }
        }

        if ((op == kDdx || op == kDdy) && depth > 0)
            return reporter.fail(Kind::kInteger, 3742);
        if (op == kTex) {
            if (depth > 0 && token.source1.typeByte() != kVarying)
                return reporter.fail(Kind::kInteger, 3741);
            uint64_t& entry = samplers[token.source2.number() & 15];
            if (((entry >> 32) & 0xFF) == kSampler) {
                if ((entry ^ token.source2.bits) & kSamplerCompareMask)
                    return reporter.fail(Kind::kInteger, 3696);
                entry |= token.source2.bits & (uint64_t(0xF) << 48);
            } else {
                entry = token.source2.bits;
            }
        }
        if (!internalForm && int64_t(number) > limits.maxTokens)
            return reporter.fail(Kind::kInteger, 3629, number);
        previousOpcode = op;
    }
    if (depth != 0)
        return reporter.fail(Kind::kProgram, 3739);
    return true;
}

} // namespace stage3d::shader
