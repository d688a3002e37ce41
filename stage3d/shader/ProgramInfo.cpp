#include "stage3d/shader/ProgramInfo.h"

#include "stage3d/shader/ShaderBytecode.h"
#include "stage3d/shader/ShaderErrorReporter.h"

#include <cstring>
#include <string>

namespace stage3d::shader {

namespace {

void orInto(uint8_t* masks, size_t size, uint32_t first, uint32_t rows, uint8_t mask)
{
    for (uint32_t row = 0; row < rows; ++row) {
        if (first + row < size)
            masks[first + row] |= mask;
    }
}

// Inlined into the token loop, which runs it for every source of every token.
[[gnu::always_inline]] inline void recordRead(Source operand, ProgramInfo& info, uint32_t rows)
{
    uint32_t type = operand.typeByte();
    uint32_t number = operand.number();
    uint8_t mask = swizzleMask(operand.swizzle());
    if (operand.indirect() && type != kSampler) {
        type = operand.indexType();
        mask = uint8_t(1u << (operand.indexSelect() & 3));
        rows = 1;
        info.indirect = 1;
    }
    switch (type) {
    case kAttribute:
        orInto(info.attributeMasks, sizeof info.attributeMasks, number, rows, mask);
        break;
    case kConstant:
        orInto(info.constantMasks, sizeof info.constantMasks, number, rows, mask);
        break;
    case kTemporary:
        orInto(info.temporaryMasks, sizeof info.temporaryMasks, number, rows, mask);
        break;
    case kVarying:
        orInto(info.varyingMasks, sizeof info.varyingMasks, number, rows, mask);
        break;
    case kLiteral:
        orInto(info.literalMasks, sizeof info.literalMasks, number, rows, mask);
        break;
    case kInternalTemporary:
        orInto(info.internalTemporaryMasks, sizeof info.internalTemporaryMasks, number, rows, mask);
        break;
    case kAddressRegister:
        info.addressMask |= mask;
        break;
    default:
        break;
    }
}

} // namespace

void recordOperandRead(Source operand, ProgramInfo& info, uint32_t rows)
{
    recordRead(operand, info, rows);
}

void addConstantRange(ProgramInfo& info, uint32_t first, uint32_t count)
{
    if (info.constantRangeCount < 8) {
        info.constantRanges[info.constantRangeCount++] = {uint16_t(first), uint16_t(count)};
        return;
    }
    ProgramInfo::ConstantRange& last = info.constantRanges[7];
    last.count = uint16_t(first + count - last.first);
}

void parseProgramInfo(const uint8_t* code, size_t length, ProgramInfo& info)
{
    std::memset(&info, 0, sizeof info);
    if (!code || length < kHeaderSize)
        return;
    info.programType = code[6];
    info.version = readU32(code + 1);
    int32_t depth = 0;
    const size_t tokens = tokenCount(length);
    for (size_t index = 0; index < tokens; ++index) {
        const Token token = Token::read(code + kHeaderSize + index * kTokenSize);
        const uint32_t op = token.opcode;
        if (!(op >= kEls && op <= 38))
            recordRead(token.source1, info, 1);
        if (isTwoSource(op))
            recordRead(token.source2, info, op == kM44 ? 4 : (op == kM33 || op == kM43) ? 3 : 1);
        if (opensBlock(op))
            ++depth;
        else if (op == kEif)
            --depth;
        if (!hasNoDestination(op)) {
            const uint8_t mask = token.destination.mask();
            const uint32_t number = token.destination.number();
            switch (token.destination.typeByte()) {
            case kTemporary:
                orInto(info.temporaryMasks, sizeof info.temporaryMasks, number, 1, mask);
                break;
            case kOutput:
                orInto(info.outputMasks, sizeof info.outputMasks, number, 1, mask);
                break;
            case kVarying:
                if (depth > 0)
                    orInto(info.conditionalVaryingMasks, sizeof info.conditionalVaryingMasks, number, 1, mask);
                else
                    orInto(info.varyingMasks, sizeof info.varyingMasks, number, 1, mask);
                break;
            case kDepthOutput:
                info.depthMask |= mask;
                break;
            case kInternalTemporary:
                orInto(info.internalTemporaryMasks, sizeof info.internalTemporaryMasks, number, 1, mask);
                break;
            case kAddressRegister:
                info.addressMask |= mask;
                break;
            default:
                break;
            }
        }
        switch (op) {
        case kSin:
        case kCos:
            info.trigonometry = 1;
            break;
        case kDdx:
        case kDdy:
            info.derivatives = 1;
            break;
        case kTex:
        case kTed:
            ++info.textureCount;
            info.samplers[token.source2.number() & 15] = token.source2.bits;
            break;
        case kKil:
            ++info.killCount;
            info.killOrCompare = 1;
            break;
        case kSge:
        case kSlt:
        case kSgn:
        case kSeq:
        case kSne:
            info.killOrCompare = 1;
            break;
        default:
            break;
        }
        ++info.tokenCount;
    }
    for (int32_t v = 0; v < 10; ++v) {
        const uint8_t conditional = info.conditionalVaryingMasks[v];
        if (conditional == 0)
            continue;
        if ((info.varyingMasks[v] & conditional) == conditional)
            info.conditionalVaryingMasks[v] = 0;
        else
            info.varyingMasks[v] |= conditional;
    }
    if (info.indirect)
        std::memset(info.constantMasks, kMaskAll, sizeof info.constantMasks);
    const uint32_t constants = info.programType == kFragmentProgram ? 200 : 250;
    for (uint32_t c = 0; c < constants;) {
        if (info.constantMasks[c] == 0) {
            ++c;
            continue;
        }
        const uint32_t first = c;
        while (c < constants && info.constantMasks[c] != 0)
            ++c;
        addConstantRange(info, first, c - first);
    }
    for (uint8_t mask : info.varyingMasks)
        info.varyingCount += mask != 0;
}

bool checkLinkage(const ProgramInfo& fragment, const ProgramInfo& vertex, ShaderErrorReporter& reporter)
{
    using Kind = ShaderErrorReporter::Kind;
    if (fragment.programType != kFragmentProgram)
        return reporter.fail(Kind::kPlain, 3630);
    if (vertex.programType != kVertexProgram)
        return reporter.fail(Kind::kPlain, 3631);
    for (int32_t v = 0; v < 10; ++v) {
        const uint8_t written = vertex.varyingMasks[v];
        if (fragment.varyingMasks[v] & ~written) {
            reporter.setCompileFailure(3632, std::to_string(v));
            return false;
        }
        if (written != 0 && written != kMaskAll) {
            reporter.setCompileFailure(3633, std::to_string(v));
            return false;
        }
    }
    if (fragment.outputMasks[0] != kMaskAll)
        return reporter.fail(Kind::kPlain, 3634);
    bool gap = false;
    for (int32_t output = 1; output < 4; ++output) {
        const uint8_t mask = fragment.outputMasks[output];
        if (mask == 0)
            gap = true;
        else if (mask != kMaskAll)
            return reporter.fail(Kind::kPlain, 3634);
        else if (gap)
            return reporter.fail(Kind::kPlain, 3775);
    }
    if (vertex.outputMasks[0] != kMaskAll)
        return reporter.fail(Kind::kPlain, 3635);
    if (fragment.version != vertex.version)
        return reporter.fail(Kind::kPlain, 3757);
    return true;
}

} // namespace stage3d::shader
