#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/VMDebugger.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class ArrayObject;
class BlockEnv;
class ClassClosure;
class FunctionObject;
class MethodEnv;
class MethodInfo;
class ScopeChain;
class ScopeTypeList;
class Toplevel;
class Traits;
class VMObject;
class VTable;
struct Multiname;

// How every call of a method environment enters its method: the receiver
// and arguments as atoms in argv[0..argc], the result as an atom.
using InvokeEntry = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);

// One method bound to the scope chain it runs in. Calls go through the
// invocation entry, which the execution manager sets and replaces.
class MethodEnv : public gc::GCFinalizedObject {
public:
    static MethodEnv* create(MethodInfo* method, ScopeChain* scope);
    ~MethodEnv() override;

    Atom invoke(int32_t argc, Atom* argv) { return entry(this, argc, argv); }

    MethodInfo* method() const { return method_; }
    ScopeChain* scope() const { return scope_; }
    VTable* vtable() const;
    Toplevel* toplevel() const;
    BlockEnv* blockEnv() const;
    // Asked by every debug hook of every call: the core is found once, then kept.
    VMCore* core() const { return core_ ? core_ : findCore(); }

    // --- calls seen by an attached debugger ---
    // Links the call's stack record (with the frame's locals, its code position and the source file
    // named by string fileIndex of the method's block, if any), tells the debugger and counts the
    // call.
    void debugEnter(ScriptStackNode* record, Atom* locals = nullptr, const uint8_t* localTypes = nullptr,
                    const int32_t* codePosition = nullptr, uint32_t fileIndex = 0);
    // Unlinks the record if debugEnter linked it; the caller's positive line is then marked -1 and
    // reported again, so that the debugger sees the return as a line reached from outside the
    // frame. Inline: every call under a debugger leaves this way.
    static void debugExit(ScriptStackNode* record)
    {
        VMCore* core = record->core;
        if (!record->unlink())
            return;
        ScriptStackNode* caller = core->scriptStackHead;
        if (VMDebugger* debugger = core->debugger; debugger && caller && caller->line > 0)
            debugger->debugReturn(caller);
    }
    uint64_t invocationCount() const;

    // --- run-time creation ---
    // classScopeTypes: the types of the class's scope (outer chain's, then
    // values'), with the class traits as the extra entry.
    ClassClosure* newclass(Traits* classTraits, ClassClosure* base, ScopeChain* outer, const Atom* values,
                           ScopeTypeList* classScopeTypes, int32_t classIndex = -1);
    FunctionObject* newfunction(MethodInfo* method, const Atom* values, ScopeTypeList* scopeTypes);
    VMObject* newcatch(Traits* catchTraits);
    // The vtable of the method's activations; none for a method that needs no activation.
    VTable* getActivationVTable();
    // VerifyError 1107 for a method that needs no activation, has no activation scope, or whose
    // activation type declares methods.
    VMObject* newActivation();
    // A new activation with its declared slot defaults in place.
    VMObject* newActivationAndInit();
    // argv holds the receiver first and argc arguments after it. The arguments object: an Array of
    // the arguments with a not enumerable "callee" (a method closure over the receiver for methods
    // of a type, else the closure's function).
    ArrayObject* createArguments(const Atom* argv, int32_t argc);
    // The arguments after the declared parameters (empty when no more were passed).
    ArrayObject* createRest(const Atom* argv, int32_t argc);
    // The captured scope values, innermost first; none when the chain captures nothing.
    ArrayObject* scopeValuesArray();
    // The method closure already made over a receiver, while it lives (null otherwise).
    VMObject* cachedClosure(Atom receiver) const;
    void cacheClosure(Atom receiver, VMObject* closure);

    // --- instruction operations whose operand types are not known ---
    [[noreturn]] void nullcheckfail(Atom atom);
    Atom getpropertyByInt(Atom object, int32_t index);
    Atom getpropertyByUint(Atom object, uint32_t index);
    Atom getpropertyByDouble(Atom object, double index);
    void setpropertyByInt(Atom object, int32_t index, Atom value);
    void setpropertyByUint(Atom object, uint32_t index, Atom value);
    void initproperty(Atom object, const Multiname* name, Atom value, VTable* vtable);
    Atom deleteproperty(Atom object, const Multiname* name);
    VMObject* newobject(const Atom* pairs, int32_t count);
    Atom nextname(Atom object, int32_t index);
    Atom nextvalue(Atom object, int32_t index);
    int32_t hasnext(Atom object, int32_t index);
    bool hasnext2(Atom& object, int32_t& index);
    Atom callsuper(const Multiname* name, int32_t argc, Atom* argv);
    Atom getsuper(Atom receiver, const Multiname* name);
    void setsuper(Atom receiver, const Multiname* name, Atom value);
    Atom findproperty(const Atom* localScopes, int32_t localDepth, const Multiname* name, bool strict,
                      int32_t withBase);
    Atom findInScopeObject(Atom scope, const Multiname* name);
    Atom findglobalproperty(Atom global, const Multiname* name);
    VMObject* finddef(const Multiname* name);

    InvokeEntry entry = nullptr;

protected:
    MethodEnv(MethodInfo* method, ScopeChain* scope);

private:
    struct ClosureTable;

    VTable* createActivationVTable(Traits* activation);
    VMCore* findCore() const;

    MethodInfo* method_;
    ScopeChain* scope_;
    // 0, or the activation vtable.
    uintptr_t activation_ = 0;
    ClosureTable* closures_ = nullptr;
    mutable VMCore* core_ = nullptr;
};

// The environment of a script initializer, with the script's global object.
class ScriptInitEnv : public MethodEnv {
public:
    static ScriptInitEnv* create(MethodInfo* method, ScopeChain* scope);
    ~ScriptInitEnv() override;

    VMObject* global() const { return global_; }
    void setGlobal(VMObject* global);
    // Links the script's vtable and creates its global object when it has none.
    VMObject* initScript();
    // The global object, running the script's initializer the first time.
    VMObject* ensureRun();
    bool hasRun() const { return ran_; }

private:
    ScriptInitEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}

    VMObject* global_ = nullptr;
    bool ran_ = false;
};

// The environment of a function closure, with the function object.
class FunctionEnv : public MethodEnv {
public:
    static FunctionEnv* create(MethodInfo* method, ScopeChain* scope);
    ~FunctionEnv() override;

    FunctionObject* function() const { return function_; }
    void setFunction(FunctionObject* function);

private:
    FunctionEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}

    FunctionObject* function_ = nullptr;
};

} // namespace vm
