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
#define RAVELMOOR_REGISTER_PARAMETERS \
    RAVELMOOR_WORD_PARAMETERS, double, double, double, double, double, double, double, double
#define RAVELMOOR_REGISTER_ARGUMENTS                                                                          \
    RAVELMOOR_WORD_ARGUMENTS(words_), doubles_[0], doubles_[1], doubles_[2], doubles_[3], doubles_[4],     \
        doubles_[5], doubles_[6], doubles_[7]
#define RAVELMOOR_PARAMETERS                                                                                  \
    RAVELMOOR_REGISTER_PARAMETERS, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,      \
        uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t
#define RAVELMOOR_ARGUMENTS                                                                                     \
    RAVELMOOR_REGISTER_ARGUMENTS, stack_[0], stack_[1], stack_[2], stack_[3], stack_[4], stack_[5], stack_[6], \
        stack_[7], stack_[8], stack_[9], stack_[10], stack_[11], stack_[12], stack_[13], stack_[14], stack_[15]

bool CompiledArguments::addStackWord(uint64_t value)
{
    if (stackCount_ == kStackWords)
        return false;
    stack_[stackCount_++] = value;
    return true;
}

bool CompiledArguments::addStackDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return addStackWord(bits);
}

void CompiledArguments::clearUnused()
{
    for (int32_t i = doubleCount_; i < kDoubleRegisters; ++i)
        doubles_[i] = 0;
    if (stackCount_ > 0)
        std::memset(stack_ + stackCount_, 0, sizeof(uint64_t) * size_t(kStackWords - stackCount_));
}

// Most bodies take all their arguments in registers: those calls copy no stack words.
uint64_t CompiledArguments::callWord(CompiledCode code)
{
    // A body of words alone, the usual constructor or method, reads no double register.
    if (doubleCount_ == 0 && stackCount_ == 0)
        return reinterpret_cast<uint64_t (*)(RAVELMOOR_WORD_PARAMETERS)>(code)(RAVELMOOR_WORD_ARGUMENTS(words_));
    clearUnused();
    if (stackCount_ == 0)
        return reinterpret_cast<uint64_t (*)(RAVELMOOR_REGISTER_PARAMETERS)>(code)(RAVELMOOR_REGISTER_ARGUMENTS);
    using Body = uint64_t (*)(RAVELMOOR_PARAMETERS);
    return reinterpret_cast<Body>(code)(RAVELMOOR_ARGUMENTS);
}

double CompiledArguments::callDouble(CompiledCode code)
{
    clearUnused();
    if (stackCount_ == 0)
        return reinterpret_cast<double (*)(RAVELMOOR_REGISTER_PARAMETERS)>(code)(RAVELMOOR_REGISTER_ARGUMENTS);
    using Body = double (*)(RAVELMOOR_PARAMETERS);
    return reinterpret_cast<Body>(code)(RAVELMOOR_ARGUMENTS);
}

} // namespace vm
