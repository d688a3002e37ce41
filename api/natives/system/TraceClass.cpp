#include "api/natives/system/TraceClass.h"

#include "vm/core/VMCore.h"
#include "vm/core/VMDebugger.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

vm::VMDebugger* debuggerOf(vm::ClassClosure* traceClass) { return traceClass->core()->debugger; }

} // namespace

TraceClass::TraceClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* TraceClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TraceClass>(classVTable);
}

vm::Atom TraceClass::setLevel(int32_t level, int32_t target)
{
    if (vm::VMDebugger* debugger = debuggerOf(this))
        debugger->setTraceLevel(target, level);
    return vm::kUndefinedAtom;
}

int32_t TraceClass::getLevel(int32_t target)
{
    vm::VMDebugger* debugger = debuggerOf(this);
    return debugger ? debugger->traceLevel(target) : 0;
}

vm::Atom TraceClass::setListener(vm::Atom listener)
{
    vm::VMDebugger* debugger = debuggerOf(this);
    if (!debugger)
        return vm::kUndefinedAtom;
    if (vm::atomIsNullOrUndefined(listener)) {
        debugger->setTraceListener(nullptr);
        return vm::kUndefinedAtom;
    }
    vm::Toplevel* toplevel = this->toplevel();
    if (!toplevel->atomIsType(listener, toplevel->functionClass()->instanceTraits()))
        toplevel->throwArgumentError(1508, core()->internStringLatin1("Function"));
    debugger->setTraceListener(static_cast<vm::VMObject*>(vm::atomPointer(listener)));
    return vm::kUndefinedAtom;
}

vm::VMObject* TraceClass::getListener()
{
    vm::VMDebugger* debugger = debuggerOf(this);
    return debugger ? debugger->traceListener() : nullptr;
}

} // namespace api
