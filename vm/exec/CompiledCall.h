#pragma once

#include "vm/abc/BlockRecords.h"

#include <cstdint>

namespace vm {

// The arguments of one call of a compiled body, sorted the way the
// platform's C calling convention passes them: integer-class words (pointers,
// atoms, 32-bit integers widened) in one sequence and doubles in another;
// whatever does not fit in registers goes to the stack in declaration order.
class CompiledArguments {
public:
#if defined(__x86_64__)
    static constexpr int32_t kWordRegisters = 6;
#elif defined(__aarch64__) && !defined(__APPLE__)
    static constexpr int32_t kWordRegisters = 8;
#else
#error "compiled-body calls need the argument layout of this platform"
#endif
    static constexpr int32_t kDoubleRegisters = 8;
    static constexpr int32_t kStackWords = 16;

    // False when the call needs more stack words than are supported. Inline: every call of a
    // compiled body through its environment adds each argument.
    bool addWord(uint64_t value)
    {
        if (wordCount_ < kWordRegisters) {
            words_[wordCount_++] = value;
            return true;
        }
        return addStackWord(value);
    }
    bool addDouble(double value)
    {
        if (doubleCount_ < kDoubleRegisters) {
            doubles_[doubleCount_++] = value;
            return true;
        }
        return addStackDouble(value);
    }

    // Registers and stack words the arguments left unused are passed as zeros.
    uint64_t callWord(CompiledCode code);
    double callDouble(CompiledCode code);

private:
    bool addStackWord(uint64_t value);
    bool addStackDouble(double value);

    void clearUnused();

    // The words are cleared up front, a few register-wide stores; the doubles and stack words are
    // not: every call fills them as far as it needs, and the rest is cleared just before the call.
    uint64_t words_[kWordRegisters] = {};
    double doubles_[kDoubleRegisters];
    uint64_t stack_[kStackWords];
    int32_t wordCount_ = 0;
    int32_t doubleCount_ = 0;
    int32_t stackCount_ = 0;
};

} // namespace vm
