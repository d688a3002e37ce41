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

    // False when the call needs more stack words than are supported.
    bool addWord(uint64_t value);
    bool addDouble(double value);

    uint64_t callWord(CompiledCode code) const;
    double callDouble(CompiledCode code) const;

private:
    uint64_t words_[kWordRegisters] = {};
    double doubles_[kDoubleRegisters] = {};
    uint64_t stack_[kStackWords] = {};
    int32_t wordCount_ = 0;
    int32_t doubleCount_ = 0;
    int32_t stackCount_ = 0;
};

} // namespace vm
