#include "vm/objects/MethodClosure.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"

namespace vm {

MethodClosure::MethodClosure(VTable* vtable, MethodEnv* callEnv, Atom receiver) : FunctionObject(vtable, callEnv)
{
    atomInitBarrierRC(collector(), this, &receiver_, receiver);
}

MethodClosure::~MethodClosure()
{
    atomClearRC(&receiver_);
}

MethodClosure* MethodClosure::create(Toplevel* toplevel, MethodEnv* env, Atom receiver)
{
    if (VMObject* cached = env->cachedClosure(receiver))
        return static_cast<MethodClosure*>(cached);
    ClassClosure* closureClass = toplevel->getClass(kClassMethodClosure);
    VTable* vtable = closureClass->instanceVTable();
    // Its destructor drops the receiver's count; the method's closure cache holds it weakly.
    void* memory = allocateFinalizedLazily(toplevel->core()->collector(), sizeof(MethodClosure), vtable->traits());
    MethodClosure* closure = ::new (memory) MethodClosure(vtable, env, receiver);
    closure->markRuntimeMade();
    closure->setDelegate(closureClass->prototype());
    env->cacheClosure(receiver, closure);
    return closure;
}

Atom MethodClosure::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(1064, core()->formatMethodName(callEnv()->method()));
}

void MethodClosure::writeDebugText(TextWriter& writer)
{
    writer.writeCString("MC{").writeAtom(receiver_).writeCString(" ");
    core()->writeMethodName(writer, callEnv()->method());
    writer.writeCString("}@").writeHex(toAtom());
}

} // namespace vm
