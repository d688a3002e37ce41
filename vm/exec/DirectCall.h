#pragma once

#include "vm/types/MethodEnv.h"

#include <cstdint>

namespace vm {

class Traits;

// What a call or construct site learnt about entering one compiled body itself, as compiled code
// calls it, instead of through the body's invoke entry (Invoker::learnDirectCall): the declared
// types, the entry the body runs through and how each argument is passed. argc is the argument
// count the site passes, -1 while it knows no body to enter. A body with a rest parameter takes the
// values past its declared parameters as two words after them: where they start and how many.
struct DirectCall {
    // Every argument word travels in a register.
    static constexpr int32_t kMaxArguments = 4;
    enum Form : uint8_t {
        kAtom,      // an untyped parameter: the atom itself
        kInt,       // int: an integer atom's low 32 bits without a call
        kConverted, // any other type, through the general conversion
        kNumber,    // Number: an integer or double atom's value, in a floating-point register
    };

    // The receiver's type first, then the parameters'.
    Traits* types[kMaxArguments + 1] = {};
    Traits* resultType = nullptr;
    InvokeEntry entry = nullptr;
    // A Form per byte, the first argument lowest.
    uint32_t forms = 0;
    int32_t argc = -1;
    // The parameters a body with a rest parameter declares before it; -1 for other bodies.
    int32_t restAfter = -1;
    // A body of rest values alone, without a Number result, whose receiver is passed as its atom:
    // the static functions of the builtin classes, which take the call's atoms as they are.
    bool restOnly = false;
    // A body without a rest parameter or a Number result, whose receiver is passed as its pointer
    // and whose parameters are untyped or int: each word is the argument's atom, an int one's
    // unboxed in place, so a construct enters it without the per-argument loop.
    bool plainWords = false;

    int32_t declaredCount() const { return restAfter < 0 ? argc : restAfter; }
    // The argument words the body takes after the receiver.
    int32_t wordCount() const { return restAfter < 0 ? argc : restAfter + 2; }
};

} // namespace vm
