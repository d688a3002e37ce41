#pragma once

// The entries compiled script methods call for what their static types do
// not settle: frames, global definitions, dispatch, exceptions and object
// creation. Operators, conversions and property access are AotOperations.h.

#include "vm/core/Atom.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/VMDebugger.h"
#include "vm/types/MethodEnv.h"

#include <cstdint>

namespace vm {

class ArrayObject;
class ClassClosure;
class FunctionObject;
struct InterfaceCallCache;
class PoolObject;
class ScopeTypeList;
class String;
class Toplevel;
class Traits;
class TryFrame;
class VMCore;
class VMObject;
struct CompiledBlockDescriptor;
struct Multiname;

// The method-frame record of a running compiled method, pushed on entry
// and popped on every way out.
struct AotFrame : MethodFrame {
    explicit AotFrame(MethodEnv* env) : core(env->core()) { enter(core, env); }
    ~AotFrame() { exit(core); }
    AotFrame(const AotFrame&) = delete;
    AotFrame& operator=(const AotFrame&) = delete;

    VMCore* core;
};

// One exception handler of a compiled method, as the compiler lays it out.
struct AotExceptionHandler {
    int32_t from;
    int32_t to;
    int32_t variableName;
    // The catch type's multiname index (variable-length), then zero bytes.
    uint8_t entry[12];
};
static_assert(sizeof(AotExceptionHandler) == 24, "handler records are 24 bytes");

// The environment a frame names; none when it names a code context.
MethodEnv* aotEnvOf(const MethodFrame* frame);
// Called at every loop back-edge: a stuck loop ends here when the embedder interrupts it.
void aotCheckInterrupt(AotFrame* frame);
Toplevel* aotToplevelOf(const MethodFrame* frame);

// --- frames and lookups ---
VMObject* aotFillDefinitionSlot(VMObject** slot, MethodFrame* frame);
VMObject* aotFillDefinitionSlotIfEmpty(VMObject** slot, MethodFrame* frame);
// The definition slot of multiname n of the frame's block.
VMObject** aotDefinitionSlot(MethodFrame* frame, uint32_t multinameIndex);
PoolObject* aotFindBlockCache(PoolObject* ownPool, CompiledBlockDescriptor* descriptor);
String* aotPoolString(PoolObject* pool, uint32_t index);
const Multiname* aotMultiname(MethodFrame* frame, uint32_t index);
MethodEnv* aotMethodEnvOfReceiver(MethodFrame* frame, uint32_t dispatchId, Atom receiver);
// The same for a receiver of a class type (TypeError 1009 when null). Where the caller's static types
// match the method's signature it calls the method's compiled body (MethodInfo::compiledCode) with
// machine values, receiver first and the environment last, and goes through the environment's invoke
// only for a method that has none.
MethodEnv* aotMethodEnvOfObject(MethodFrame* frame, uint32_t dispatchId, VMObject* receiver);
// The implementation of an interface method for the receiver's type
// (ReferenceError 1070 when the type does not implement it).
MethodEnv* aotInterfaceMethodEnv(MethodFrame* frame, uintptr_t interfaceMethod, VMObject* receiver);
// The same through the call site's cache (InterfaceCallCache.h): a receiver of a type the site met
// recently reaches the implementation by its dispatch id.
MethodEnv* aotInterfaceMethodEnvCached(MethodFrame* frame, InterfaceCallCache* cache, uintptr_t interfaceMethod,
                                       VMObject* receiver);
MethodEnv* aotStringMethodEnv(MethodFrame* frame, uint32_t dispatchId);
MethodEnv* aotNumberMethodEnv(MethodFrame* frame, uint32_t dispatchId);
MethodEnv* aotNamespaceMethodEnv(MethodFrame* frame, uint32_t dispatchId);

// --- exceptions ---
// After a script exception reached the method's try region: the index of
// the first handler covering the position whose type accepts the value
// (stored through out); otherwise the exception goes on outward. catchTypes
// caches each handler's resolved type.
int32_t aotFindExceptionHandler(MethodEnv* env, TryFrame* tryFrame, int32_t position, int32_t handlerCount,
                                const AotExceptionHandler* handlers, Traits** catchTypes, Atom* out);
// The type of a handler's catch scope: Object's instance type for a handler without variable.
Traits* aotResolveCatchType(MethodEnv* env, const AotExceptionHandler* handler);
Atom aotNewCatchScope(MethodFrame* frame, Traits* catchTraits);
[[noreturn]] void aotThrow(MethodFrame* frame, Atom value);
[[noreturn]] void aotThrowNullPointer(MethodEnv* env);
[[noreturn]] void aotThrowNullOrUndefined(MethodEnv* env, Atom value);

// --- creation ---
FunctionObject* aotNewFunction(MethodEnv* env, uint32_t methodIndex, Traits* const* scopeTypes, int32_t withCount,
                               int32_t scopeCount, const Atom* scopeValues);
ClassClosure* aotNewClass(MethodEnv* env, uint32_t classIndex, Traits* const* scopeTypes, ClassClosure* base,
                          int32_t withCount, int32_t scopeCount, const Atom* scopeValues);
VMObject* aotNewActivation(MethodEnv* env);
VMObject* aotNewObject(MethodFrame* frame, int32_t count, const Atom* pairs);
ArrayObject* aotNewArray(MethodFrame* frame, int32_t count, const Atom* values);
ArrayObject* aotCreateRestArray(MethodEnv* env, const Atom* firstRest, int32_t restCount);
// argv holds the receiver first; argc counts the arguments after it.
ArrayObject* aotCreateArguments(MethodEnv* env, const Atom* argv, int32_t argc);
Atom aotConstructValue(MethodFrame* frame, Atom value, int32_t count, Atom* values);
// values[0] is the factory (TypeError 1127 unless an object), then its type arguments.
Atom aotApplyType(MethodFrame* frame, int32_t count, Atom* values);
// The Vector class specialised for an element class (none: Vector.<*>).
ClassClosure* aotVectorClassFor(MethodFrame* frame, Traits* elementTraits, ClassClosure* elementClass);
Atom aotCallFunctionValue(Toplevel* toplevel, Atom value, int32_t argc, Atom* argv);

// --- the debugger: nothing happens while the core has none ---
// The method's call record, linked at entry under a debugger: locals and localTypes describe the
// frame's variables, position is the variable that holds the current byte-code position (none
// without handlers), and the code starts in the source file named by string fileIndex of the
// method's block (0: none until a file mark). The marks and the exit take the record itself, so
// that a line mark reaches the debugger through the record the frame keeps: a record left unlinked
// (no debugger at entry) makes them do nothing.
inline void aotDebugEnter(MethodEnv* env, ScriptStackNode* node, Atom* locals, const uint8_t* localTypes,
                          const int32_t* position, uint32_t fileIndex)
{
    if (env->core()->debugger)
        env->debugEnter(node, locals, localTypes, position, fileIndex);
}
// Before every return.
inline void aotDebugExit(ScriptStackNode* node) { MethodEnv::debugExit(node); }
inline void aotDebugLine(ScriptStackNode* node, int32_t line)
{
    if (VMDebugger* debugger = node->core ? node->core->debugger : nullptr)
        debugger->debugLine(node, line);
}
// The code continues in the source file named by string stringIndex of the method's block.
void aotDebugFile(ScriptStackNode* node, uint32_t stringIndex);

} // namespace vm
