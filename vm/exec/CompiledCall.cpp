#include "vm/exec/CompiledCall.h"

#include <cstring>

namespace vm {

// A compiled body is called through a function type that has every integer
// and floating-point argument register as a parameter, followed by the stack
// words: the callee reads the registers and stack slots its own signature
// assigns, and ignores the rest. This works because every parameter of a
// compiled body is one integer-class word or one double.

#if defined(__x86_64__)
#define RAVELMOOR_WORD_PARAMETERS uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t
#define RAVELMOOR_WORD_ARGUMENTS(w) w[0], w[1], w[2], w[3], w[4], w[5]
#else
#define RAVELMOOR_WORD_PARAMETERS uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t
#define RAVELMOOR_WORD_ARGUMENTS(w) w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]
#endif
#define RAVELMOOR_PARAMETERS                                                                                  \
    RAVELMOOR_WORD_PARAMETERS, double, double, double, double, double, double, double, double, uint64_t,     \
        uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, \
        uint64_t, uint64_t, uint64_t, uint64_t, uint64_t
#define RAVELMOOR_ARGUMENTS                                                                                     \
    RAVELMOOR_WORD_ARGUMENTS(words_), doubles_[0], doubles_[1], doubles_[2], doubles_[3], doubles_[4],         \
        doubles_[5], doubles_[6], doubles_[7], stack_[0], stack_[1], stack_[2], stack_[3], stack_[4], stack_[5], \
        stack_[6], stack_[7], stack_[8], stack_[9], stack_[10], stack_[11], stack_[12], stack_[13], stack_[14],  \
        stack_[15]

bool CompiledArguments::addWord(uint64_t value)
{
    if (wordCount_ < kWordRegisters) {
        words_[wordCount_++] = value;
        return true;
    }
    if (stackCount_ == kStackWords)
        return false;
    stack_[stackCount_++] = value;
    return true;
}

bool CompiledArguments::addDouble(double value)
{
    if (doubleCount_ < kDoubleRegisters) {
        doubles_[doubleCount_++] = value;
        return true;
    }
    if (stackCount_ == kStackWords)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    stack_[stackCount_++] = bits;
    return true;
}

uint64_t CompiledArguments::callWord(CompiledCode code) const
{
    using Body = uint64_t (*)(RAVELMOOR_PARAMETERS);
    return reinterpret_cast<Body>(code)(RAVELMOOR_ARGUMENTS);
}

double CompiledArguments::callDouble(CompiledCode code) const
{
    using Body = double (*)(RAVELMOOR_PARAMETERS);
    return reinterpret_cast<Body>(code)(RAVELMOOR_ARGUMENTS);
}

} // namespace vm
