#include "stage3d/shader/ShaderErrorReporter.h"

#include "stage3d/shader/ShaderBytecode.h"

namespace stage3d::shader {

bool ShaderErrorReporter::fail(Kind kind, int32_t id, int64_t integer, const ShaderOpcodeInfo* opcode)
{
    if (!context_ || kind_ != kNone)
        return false;
    kind_ = kind;
    id_ = id;
    integer_ = integer;
    opcode_ = opcode;
    recorded();
    return false;
}

void ShaderErrorReporter::setCompileFailure(int32_t id, const std::string& text)
{
    if (!context_ || kind_ != kNone)
        return;
    kind_ = kText;
    id_ = id;
    token_ = text;
    recorded();
}

void ShaderErrorReporter::setNativeLimitFailure(int32_t id, int32_t limit, int32_t count, bool vertex)
{
    if (!context_ || kind_ != kNone)
        return;
    kind_ = kNativeLimit;
    id_ = id;
    limit_ = limit;
    count_ = count;
    vertex_ = vertex;
    recorded();
}

void ShaderErrorReporter::recorded()
{
    // The texts are taken now: the caller moves on to other tokens and operands before raising.
    saved_ = arguments();
    if (!deferred_)
        raise();
}

std::vector<std::string> ShaderErrorReporter::arguments() const
{
    if (!saved_.empty() || kind_ == kNone)
        return saved_;
    switch (kind_) {
    case kProgram:
        return {programKind_, token_};
    case kInteger:
        return {programKind_, std::to_string(integer_), token_};
    case kOpcode:
        return {programKind_, opcode_ ? opcode_->mnemonic : "", token_};
    case kText:
        return {token_};
    case kOperand:
        return {programKind_, operandName_, token_, std::to_string(integer_)};
    case kNativeLimit:
        return {vertex_ ? "vertex" : "fragment", std::to_string(limit_), std::to_string(count_)};
    default:
        return {};
    }
}

void ShaderErrorReporter::raise()
{
    if (context_ && kind_ != kNone)
        context_->throwShaderError(id_, arguments());
}

} // namespace stage3d::shader
