#include "stage3d/shader/ProgramNormalizer.h"

#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderBytecode.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"

#include <algorithm>
#include <cstring>

namespace stage3d::shader {

const float kLiteralRows[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f},
    {-1.5500992e-06f, -2.1701389e-05f, 0.0026041667f, 0.00026041668f},
    {-0.020833334f, -0.125f, 1.0f, 0.5f},
    {0.15915494f, 0.5f, 6.2831855f, -3.1415927f},
};

namespace {

constexpr uint8_t kNativeSwizzles[] = {0x00, 0x55, 0xAA, 0xFF, 0xE4, 0xC9, 0xD2, 0x1B};
constexpr uint32_t kSplitSamplerMark = 8;

bool nativeSwizzle(uint8_t swizzle)
{
    for (uint8_t native : kNativeSwizzles) {
        if (swizzle == native)
            return true;
    }
    return false;
}

bool scalar(uint8_t swizzle)
{
    return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}

// The swizzle with its w selector replaced by its z selector.
uint8_t wFromZ(uint8_t swizzle)
{
    return uint8_t((swizzle & 0x3F) | ((swizzle >> 4) & 3) << 6);
}

bool isScratchCapable(uint32_t type)
{
    return type == kTemporary || type == kInternalTemporary;
}

bool sameRegister(Destination dest, Source source)
{
    return dest.typeByte() == source.typeByte() && dest.number() == source.number();
}

class Pass
{
public:
    Pass(uint64_t flags, int32_t pass, std::vector<uint8_t>& out)
        : flags_(flags), pass_(uint32_t(pass)), out_(out), used_(out.size())
    {
    }

    void rewrite(const Token& token);
    void emit(uint32_t op, Destination dest, Source s1 = {}, Source s2 = {})
    {
        // The output grows ahead of the tokens and is cut to them in finish(): a resize per token
        // would clear each one before it is written.
        if (used_ + kTokenSize > out_.size())
            out_.resize(std::max(out_.capacity(), used_ + kTokenSize));
        uint8_t* at = out_.data() + used_;
        writeU32(at, op);
        writeU32(at + 4, dest.bits);
        writeU64(at + 8, s1.bits);
        writeU64(at + 16, s2.bits);
        used_ += kTokenSize;
    }
    void emit(const Token& token) { emit(token.opcode, token.destination, token.source1, token.source2); }
    void finish() { out_.resize(used_); }

private:
    bool on(uint64_t flag) const { return (flags_ & flag) != 0; }
    Destination scratch(uint8_t mask = kMaskAll, uint32_t offset = 0) const
    {
        return Destination::make(kInternalTemporary, pass_ + offset, mask);
    }
    Source scratchSource(uint8_t swizzle = kIdentitySwizzle, uint32_t offset = 0) const
    {
        return Source::make(kInternalTemporary, pass_ + offset, swizzle);
    }
    static Source literal(uint8_t swizzle) { return Source::make(kLiteral, 0, swizzle); }

    bool addressRegister(const Token& token);
    bool nativeSwizzles(const Token& token);
    bool matrix(const Token& token);
    bool texture(const Token& token);

    uint64_t flags_;
    uint32_t pass_;
    std::vector<uint8_t>& out_;
    size_t used_;
    bool loaded_ = false;
    Source lastLoad_;
};

bool Pass::addressRegister(const Token& token)
{
    if (loaded_ && !hasNoDestination(token.opcode) && sameRegister(token.destination, lastLoad_) &&
        (token.destination.mask() & (1u << lastLoad_.selector(0))))
        loaded_ = false;
    const bool first = token.source1.indirect();
    if (!first && (token.opcode == kTex || !token.source2.indirect()))
        return false;
    const Source operand = first ? token.source1 : token.source2;
    if (operand.indexType() == kAddressRegister)
        return false;
    const Source load = Source::make(operand.indexType(), operand.number(), replicateSelector(operand.indexSelect()));
    if (!loaded_ || load.bits != lastLoad_.bits) {
        emit(kMov, Destination::make(kAddressRegister, 0, kMaskX), load);
        lastLoad_ = load;
        loaded_ = true;
    }
    // Keep offset, swizzle, type and the indirect flag; the index becomes A.x.
    const uint64_t kept = operand.bits & ((uint64_t(0xFF) << 16) | (uint64_t(0xFF) << 24) | (uint64_t(0xFF) << 32) |
                                          (uint64_t(1) << 63));
    const Source replaced{kept | uint64_t(kAddressRegister) << 40};
    Token rewritten = token;
    (first ? rewritten.source1 : rewritten.source2) = replaced;
    emit(rewritten);
    return true;
}

bool Pass::nativeSwizzles(const Token& token)
{
    const uint32_t op = token.opcode;
    const ShaderOpcodeInfo& info = opcodeInfo(op);
    const bool s2Swizzled = info.source2 != 0 && token.source2.typeByte() != kSampler;
    if (nativeSwizzle(token.source1.swizzle()) && (!s2Swizzled || nativeSwizzle(token.source2.swizzle())))
        return false;
    const bool componentWise = op <= kExp || op == kSin || op == kCos || (op >= kAbs && op <= kSat) ||
                               (op >= kDdx && op <= kEif) || op == kKil || op == kSge || op == kSlt || op == kSeq ||
                               op == kSne;
    const bool threeWide = op == kCrs || op == kDp3 || op == kM33;
    uint8_t matters = kMaskAll;
    if (componentWise)
        matters = token.destination.mask();
    else if (threeWide)
        matters = kMaskXYZ;
    else if (op == kTex)
        matters = token.source2.dimension() == 0 ? kMaskX | kMaskY : kMaskAll;
    uint8_t fitted1 = token.source1.swizzle();
    uint8_t fitted2 = token.source2.swizzle();
    if (componentWise || threeWide) {
        fitted1 = fitNativeSwizzle(matters, fitted1);
        if (s2Swizzled)
            fitted2 = fitNativeSwizzle(matters, fitted2);
    } else if (op == kTex && token.source2.dimension() == 0) {
        fitted1 = fitNativeSwizzle(matters, fitted1);
    }
    Token rewritten = token;
    rewritten.source1 = token.source1.withSwizzle(fitted1);
    if (s2Swizzled)
        rewritten.source2 = token.source2.withSwizzle(fitted2);
    if (nativeSwizzle(fitted1) && (!s2Swizzled || nativeSwizzle(fitted2))) {
        emit(rewritten);
        return true;
    }
    const bool first = !nativeSwizzle(fitted1);
    const Source routed = first ? rewritten.source1 : rewritten.source2;
    for (int i = 0; i < 4; ++i) {
        if (matters & (1 << i))
            emit(kMov, scratch(uint8_t(1 << i)), routed.withSwizzle(replicateSelector(routed.selector(i))));
    }
    (first ? rewritten.source1 : rewritten.source2) = scratchSource();
    emit(rewritten);
    return true;
}

bool Pass::matrix(const Token& token)
{
    const uint32_t op = token.opcode;
    const uint32_t rows = op == kM44 ? 4 : 3;
    const uint8_t full = rows == 4 ? kMaskAll : kMaskXYZ;
    const Destination dest = token.destination;
    if (on(kExpandMatrices) || (on(kExpandPartialMatrices) && dest.mask() != full)) {
        for (uint32_t row = 0; row < rows; ++row) {
            Source s1 = token.source1;
            Source s2 = token.source2;
            if (s2.indirect())
                s2.bits = (s2.bits & ~(uint64_t(0xFF) << 16)) | uint64_t((s2.indirectOffset() + row) & 0xFF) << 16;
            else
                s2 = s2.withNumber(s2.number() + row);
            if (op == kM33) {
                s1 = s1.withSwizzle(wFromZ(s1.swizzle()));
                s2 = s2.withSwizzle(wFromZ(s2.swizzle()));
            }
            emit(op == kM33 ? kDp3 : kDp4, scratch(uint8_t(1 << row)), s1, s2);
        }
        emit(kMov, dest, scratchSource(op == kM44 ? kIdentitySwizzle : uint8_t(0xA4)));
        return true;
    }
    if (on(kMatrixOverSourceThroughScratch)) {
        const Source s2 = token.source2;
        const bool overS2 = dest.typeByte() == s2.typeByte() && dest.number() >= s2.number() &&
                            dest.number() < s2.number() + rows;
        if (sameRegister(dest, token.source1) || overS2) {
            emit(op, scratch(dest.mask()), token.source1, s2);
            emit(kMov, dest, scratchSource());
            return true;
        }
    }
    return false;
}

bool Pass::texture(const Token& token)
{
    const Source sampler = token.source2;
    const Destination dest = token.destination;
    const bool marked = (sampler.special() & kSplitSamplerMark) != 0;
    const uint32_t format = sampler.readFormat();
    const Source markedSampler = sampler.withSpecial(sampler.special() | kSplitSamplerMark);
    if (on(kFillMissingChannels) && (format == 4 || format == 5) && !marked) {
        const uint8_t cleared = format == 5 ? kMaskZ : kMaskY | kMaskZ;
        emit(kTex, dest, token.source1, markedSampler);
        if (dest.mask() & cleared)
            emit(kMov, Destination::make(dest.typeByte(), dest.number(), dest.mask() & cleared), literal(0x00));
        return true;
    }
    if (on(kSplitCompressedAlpha) && format == 2 && !marked) {
        emit(kTex, scratch(), token.source1, markedSampler);
        emit(kMov, scratch(kMaskW), scratchSource(0x55));
        emit(kTex, scratch(kMaskXYZ), token.source1, markedSampler);
        emit(kMov, Destination::make(dest.typeByte(), dest.number(), kMaskAll), scratchSource());
        return true;
    }
    if (on(kOpaqueCompressedAlpha) && format == 1 && !marked) {
        emit(kTex, scratch(), token.source1, markedSampler);
        emit(kMov, scratch(kMaskW), literal(0x55));
        emit(kMov, dest, scratchSource());
        return true;
    }
    if (on(kPartialTexThroughScratch) && dest.mask() != kMaskAll) {
        emit(kTex, scratch(), token.source1, sampler);
        emit(kMov, dest, scratchSource());
        return true;
    }
    if ((on(kSwizzledTexCoordinateThroughScratch) && token.source1.swizzle() != kIdentitySwizzle) ||
        (on(kConstantTexCoordinateThroughScratch) && token.source1.typeByte() == kConstant)) {
        emit(kMov, scratch(), token.source1);
        emit(kTex, dest, scratchSource(), sampler);
        return true;
    }
    return false;
}

void Pass::rewrite(const Token& token)
{
    const uint32_t op = token.opcode;
    const Destination dest = token.destination;
    const Source s1 = token.source1;
    const Source s2 = token.source2;
    const bool twoSource = isTwoSource(op);

    if (on(kIndirectThroughAddress) && addressRegister(token))
        return;
    if (on(kNativeSwizzlesOnly) && nativeSwizzles(token))
        return;
    if (twoSource && ((on(kIndirectSource1ThroughScratch) && s1.indirect()) ||
                      (on(kAttributePairThroughScratch) && s1.typeByte() == kAttribute && s2.typeByte() == kAttribute))) {
        emit(kMov, scratch(), s1);
        emit(op, dest, scratchSource(), s2);
        return;
    }
    if (on(kEqualityAsComparisons) && (op == kSeq || op == kSne)) {
        const uint32_t compare = op == kSeq ? kSge : kSlt;
        emit(compare, scratch(), s1, s2);
        emit(compare, scratch(kMaskAll, 1), s2, s1);
        emit(op == kSeq ? kMin : kMax, dest, scratchSource(), scratchSource(kIdentitySwizzle, 1));
        return;
    }
    if (twoSource && ((on(kVaryingPairThroughScratch) && s1.typeByte() == kVarying && s2.typeByte() == kVarying) ||
                      (on(kConstantPairThroughScratch) && s1.typeByte() == kConstant && s2.typeByte() == kConstant))) {
        emit(kMov, scratch(), s1);
        emit(op, dest, scratchSource(opensBlock(op) ? 0x00 : kIdentitySwizzle), s2);
        return;
    }
    const bool writes = !hasNoDestination(op);
    if (on(kOutputsByPlainMov) && writes && dest.typeByte() == kOutput && !(op == kMov && s1.swizzle() == kIdentitySwizzle)) {
        emit(op, scratch(dest.mask()), s1, s2);
        emit(kMov, dest, scratchSource());
        return;
    }
    if (on(kDepthFromScalarThroughScratch) && writes && dest.typeByte() == kDepthOutput &&
        !(scalar(s1.swizzle()) && (s2.bits == 0 || scalar(s2.swizzle())))) {
        emit(op, scratch(kMaskX), s1, s2);
        emit(kMov, dest, scratchSource(0x00));
        return;
    }
    if (on(kSplitScalarFunctions) && !(scalar(s1.swizzle()) && scalar(s2.swizzle())) &&
        (op == kRcp || op == kSqt || op == kRsq || op == kPow || op == kLog || op == kExp)) {
        for (int i = 0; i < 4; ++i) {
            if (!(dest.mask() & (1 << i)))
                continue;
            const Source a = Source::make(s1.typeByte(), s1.number(), replicateSelector(s1.selector(i)));
            const Source b = s2.bits == 0 ? Source{} : Source::make(s2.typeByte(), s2.number(), replicateSelector(s2.selector(i)));
            emit(op, Destination::make(dest.typeByte(), dest.number(), uint8_t(1 << i)), a, b);
        }
        return;
    }
    switch (op) {
    case kDiv:
        if (!on(kDivAsReciprocal))
            break;
        emit(kRcp, scratch(), s2);
        emit(kMul, dest, s1, scratchSource());
        return;
    case kSqt:
        if (!on(kSqtAsReciprocals))
            break;
        emit(kRcp, scratch(dest.mask()), s1);
        emit(kRsq, dest, scratchSource());
        return;
    case kPow:
        if ((on(kPowCrsToNonTemporaryThroughScratch) && !isScratchCapable(dest.typeByte())) ||
            (on(kPowOverSource2ThroughScratch) && sameRegister(dest, s2))) {
            emit(kPow, scratch(dest.mask()), s1, s2);
            emit(kMov, dest, scratchSource());
            return;
        }
        break;
    case kNrm:
        if (on(kNrmAsDotProducts)) {
            const Source s1z = s1.withSwizzle(wFromZ(s1.swizzle()));
            emit(kDp3, scratch(kMaskX), s1z, s1z);
            emit(kRsq, scratch(kMaskX), scratchSource(0x00));
            emit(kMul, dest, scratchSource(0x00), s1);
            return;
        }
        if (on(kNrmThroughScratch) && (sameRegister(dest, s1) || !isScratchCapable(dest.typeByte()))) {
            emit(kNrm, scratch(kMaskXYZ), s1);
            emit(kMov, dest, scratchSource(0xA4));
            return;
        }
        break;
    case kCrs:
        if (on(kPowCrsToNonTemporaryThroughScratch) && !isScratchCapable(dest.typeByte())) {
            emit(kCrs, scratch(dest.mask()), s1, s2);
            emit(kMov, dest, scratchSource());
            return;
        }
        if (on(kSwizzledCrsSourceThroughScratch) && s1.swizzle() != kIdentitySwizzle) {
            emit(kMov, scratch(), s1);
            emit(kCrs, dest, scratchSource(), s2);
            return;
        }
        if (on(kSwizzledCrsSourceThroughScratch) && s2.swizzle() != kIdentitySwizzle) {
            emit(kMov, scratch(), s2);
            emit(kCrs, dest, s1, scratchSource());
            return;
        }
        if (on(kCrsOverSourceThroughScratch) && (sameRegister(dest, s1) || sameRegister(dest, s2))) {
            emit(kCrs, scratch(dest.mask()), s1, s2);
            emit(kMov, dest, scratchSource());
            return;
        }
        break;
    case kNeg:
        if (!on(kNegAsSubtraction))
            break;
        emit(kSub, dest, literal(0x00), s1);
        return;
    case kSat:
        if (!on(kSatAsMinMax))
            break;
        emit(kMov, scratch(), literal(0x55));
        emit(kMin, scratch(), s1, scratchSource());
        emit(kMax, dest, scratchSource(), literal(0x00));
        return;
    case kM33:
    case kM44:
    case kM43:
        if (matrix(token))
            return;
        break;
    case kTex:
        if (texture(token))
            return;
        break;
    case kKil:
        if (on(kKilThroughScratch) && s1.typeByte() != kInternalTemporary) {
            emit(kMov, scratch(), s1);
            emit(kKil, Destination{}, scratchSource(0x00));
            return;
        }
        break;
    default:
        break;
    }
    emit(token);
}

} // namespace

uint8_t fitNativeSwizzle(uint8_t componentMask, uint8_t swizzle)
{
    for (uint8_t candidate : kNativeSwizzles) {
        uint8_t fitted = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t from = (componentMask & (1 << i)) ? swizzle : candidate;
            fitted |= uint8_t(((from >> (2 * i)) & 3) << (2 * i));
        }
        if (nativeSwizzle(fitted))
            return fitted;
    }
    return swizzle;
}

bool normalizeProgram(const uint8_t* code, size_t length, uint64_t flags, std::vector<uint8_t>& out,
                      ProgramInfo& info, int32_t pass)
{
    out.clear();
    if (pass > kLastNormalizerPass || !code || length < kHeaderSize)
        return false;
    const size_t tokens = tokenCount(length);
    std::vector<uint8_t> output;
    // Most rules emit two or three tokens for one.
    output.reserve(kHeaderSize + (tokens + 10) * kTokenSize * 3);
    output.assign(code, code + kHeaderSize);
    Pass rewriter(flags, pass, output);
    for (uint32_t v = 0; v < 10; ++v) {
        if (info.conditionalVaryingMasks[v] == 0)
            continue;
        rewriter.emit(kMov, Destination::make(kVarying, v, kMaskAll), Source::make(kLiteral, 0, 0x00));
        info.conditionalVaryingMasks[v] = 0;
    }
    for (size_t i = 0; i < tokens; ++i)
        rewriter.rewrite(Token::read(code + kHeaderSize + i * kTokenSize));
    rewriter.finish();
    const size_t used = kHeaderSize + tokens * kTokenSize;
    if (output.size() == used && std::memcmp(output.data(), code, used) == 0)
        return true;
    ShaderErrorReporter quiet;
    if (!validateProgram(output.data(), output.size(), true, 4, quiet, ""))
        return false;
    std::vector<uint8_t> further;
    if (!normalizeProgram(output.data(), output.size(), flags, further, info, pass + 1))
        return false;
    out = further.empty() ? std::move(output) : std::move(further);
    return true;
}

} // namespace stage3d::shader
