#pragma once

#include "vm/core/Atom.h"
#include "vm/types/MethodEnv.h"

#include <cstdint>

namespace vm {

class BlockEnv;
class CodeWriter;
class MethodInfo;
class MethodSignature;
class Toplevel;

// Runs the byte code of methods that have neither a native nor a compiled
// body, after the verifier has passed them: the verifier guarantees operand,
// stack, scope and register bounds, so nothing here checks them again.
class Interpreter {
public:
    // One call: argv holds the receiver and argc arguments, already checked and coerced.
    static Atom interpret(MethodEnv* env, int32_t argc, Atom* argv);

    // Verifies a byte-code method for the env and answers its interpreter entry; the
    // method keeps its first-call entries when verification fails.
    static InvokeEntry prepare(MethodEnv* env);
    // chain: the writers in front of the chain's end (none: the verifier's output is discarded).
    static void verifyMethod(MethodInfo* method, Toplevel* toplevel, BlockEnv* blockEnv, CodeWriter* chain = nullptr);
    // The trampoline for the method: initializers first give the receiver its slot
    // values, methods with typed parameters coerce their arguments.
    static InvokeEntry entryFor(MethodInfo* method);

    static Atom interpretInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom interpretInvokeCoerce(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom interpretInvokeInit(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom interpretInvokeInitCoerce(MethodEnv* env, int32_t argc, Atom* argv);
};

} // namespace vm
