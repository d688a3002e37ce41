#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage3d::shader {

struct ShaderOpcodeInfo;

// Where the shader errors of an upload go: the script side builds and throws the Error of the id,
// with %1-%4 filled from the arguments. A context that returns instead of throwing lets the caller
// go on failing.
class ShaderErrorContext
{
public:
    virtual ~ShaderErrorContext() = default;
    virtual void throwShaderError(int32_t id, const std::vector<std::string>& arguments) = 0;
};

// Records the first failing check of an upload; throws it at once through the context, or, when
// deferred, leaves it for raise() after the upload has failed. Without a context nothing is recorded.
class ShaderErrorReporter
{
public:
    enum Kind : int32_t {
        kNone = 0,
        kProgram = 1,     // %1 program kind, %2 token
        kInteger = 2,     // %1 program kind, %2 integer, %3 token
        kOpcode = 3,      // %1 program kind, %2 mnemonic, %3 token
        kPlain = 4,       // no arguments
        kText = 5,        // %1 text
        kOperand = 6,     // %1 program kind, %2 operand name, %3 token, %4 integer
        kNativeLimit = 7, // %1 "vertex" or "fragment", %2 limit, %3 count
    };

    explicit ShaderErrorReporter(ShaderErrorContext* context = nullptr, bool deferred = true)
        : context_(context), deferred_(deferred)
    {
    }

    bool hasContext() const { return context_ != nullptr; }
    // Both texts are constants that outlive the reporter: they are kept by address, since the
    // validator names an operand for every one it checks.
    void setProgramKind(const char* kind) { programKind_ = kind ? kind : ""; }
    void setOperandName(const char* name) { operandName_ = name ? name : ""; }
    // Inline: the validator sets it for every token, mostly without a context.
    void setTokenNumber(uint32_t token)
    {
        if (context_)
            token_ = std::to_string(token);
    }
    void setTokenText(std::string text) { token_ = std::move(text); }

    // Records an error (when there is a context and none is recorded yet); throws at once unless
    // deferred. Always returns false, so that a check can end with `return reporter.fail(...)`.
    bool fail(Kind kind, int32_t id, int64_t integer = 0, const ShaderOpcodeInfo* opcode = nullptr);
    void setCompileFailure(int32_t id, const std::string& text);
    void setNativeLimitFailure(int32_t id, int32_t limit, int32_t count, bool vertex);

    // Throws the recorded error; without one, or without a context, returns without effect.
    void raise();

    Kind kind() const { return kind_; }
    int32_t errorId() const { return id_; }
    // %1-%4 of the recorded error.
    std::vector<std::string> arguments() const;

private:
    void recorded();

    ShaderErrorContext* context_;
    bool deferred_;
    const char* programKind_ = "";
    const char* operandName_ = "";
    std::string token_;
    Kind kind_ = kNone;
    int32_t id_ = 0;
    int64_t integer_ = 0;
    const ShaderOpcodeInfo* opcode_ = nullptr;
    int32_t limit_ = 0;
    int32_t count_ = 0;
    bool vertex_ = false;
    std::vector<std::string> saved_;
};

} // namespace stage3d::shader
