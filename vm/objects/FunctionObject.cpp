#include "vm/objects/FunctionObject.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

namespace vm {

FunctionObject::FunctionObject(VTable* vtable, MethodEnv* callEnv)
    : ClassClosure(vtable, createPlainInstance, false), callEntry_(callEntry), callEnv_(callEnv)
{
}

FunctionObject::~FunctionObject()
{
    callEnv_ = nullptr;
}

FunctionObject* FunctionObject::create(VTable* vtable, MethodEnv* callEnv, VMObject* delegate)
{
    // Its destructors drop the counts of its prototype and delegate.
    void* memory = allocateFinalizedLazily(vtable->core()->collector(), sizeof(FunctionObject), vtable->traits());
    FunctionObject* f = ::new (memory) FunctionObject(vtable, callEnv);
    f->markRuntimeMade();
    f->setDelegate(delegate);
    return f;
}

Atom FunctionObject::receiverFor(Atom receiver)
{
    MethodEnv* env = callEnv();
    MethodSignature* signature = env->method()->getSignature();
    return receiverOfType(env, receiver, signature ? signature->paramType(0) : nullptr);
}

Atom FunctionObject::receiverOfType(MethodEnv* env, Atom receiver, Traits* type)
{
    if (atomIsNullOrUndefined(receiver) && env->scope()->size() > 0)
        receiver = env->scope()->scopeAt(0);
    if (!type)
        return receiver;
    // Any object is an Object, and an object of exactly that type is its own coercion.
    if (atomKind(receiver) == kObjectTag && !atomIsNull(receiver) &&
        (type->builtinType() == kBuiltinObject || static_cast<VMObject*>(atomPointer(receiver))->traits() == type))
        return receiver;
    return toplevel()->coerce(receiver, type);
}

Atom FunctionObject::callEntry(FunctionObject* function, int32_t argc, Atom* argv)
{
    argv[0] = function->receiverFor(argv[0]);
    return function->callEnv()->invoke(argc, argv);
}

Atom FunctionObject::runtimeCallEntry(FunctionObject* function, int32_t argc, Atom* argv)
{
    return callEntry(function, argc, argv);
}

Atom FunctionObject::construct(int32_t argc, Atom* argv)
{
    if (!prototype())
        setPrototype(toplevel()->objectPrototype());
    VMObject* object = VMObject::create(instanceVTable(), prototype());
    argv[0] = object->toAtom();
    Atom result = callEnv()->invoke(argc, argv);
    if (atomIsNull(result) || atomKind(result) == kObjectTag)
        return result;
    return object->toAtom();
}

String* FunctionObject::objectTypeText()
{
    VMCore* c = core();
    String* id = c->intToString(callEnv() ? callEnv()->method()->methodId() : -1);
    return c->concatStrings(c->concatStrings(c->internConstantString("[object Function-"), id), c->oneCharString(']'));
}

CodeContext* FunctionObject::functionCodeContext()
{
    MethodEnv* env = callEnv();
    return env ? env->blockEnv()->codeContext() : nullptr;
}

} // namespace vm
