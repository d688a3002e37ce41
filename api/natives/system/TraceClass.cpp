#include "api/natives/system/TraceClass.h"

#include "player/core/script/PlayerQvmCore.h"

#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

player::PlayerQvmCore* debuggingCore(vm::ClassClosure* traceClass)
{
    auto* core = static_cast<player::PlayerQvmCore*>(traceClass->core());
    return core->debugger ? core : nullptr;
}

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
    if (player::PlayerQvmCore* core = debuggingCore(this))
        (target < kListenerTarget ? core->traceFileLevel : core->traceListenerLevel) = level;
    return vm::kUndefinedAtom;
}

int32_t TraceClass::getLevel(int32_t target)
{
    player::PlayerQvmCore* core = debuggingCore(this);
    if (!core)
        return 0;
    return target < kListenerTarget ? core->traceFileLevel : core->traceListenerLevel;
}

vm::Atom TraceClass::setListener(vm::Atom listener)
{
    player::PlayerQvmCore* core = debuggingCore(this);
    if (!core)
        return vm::kUndefinedAtom;
    if (vm::atomIsNullOrUndefined(listener)) {
        core->setTraceListener(nullptr);
        return vm::kUndefinedAtom;
    }
    vm::Toplevel* toplevel = this->toplevel();
    if (!toplevel->atomIsType(listener, toplevel->functionClass()->instanceTraits()))
        toplevel->throwArgumentError(1508, core->internStringLatin1("Function"));
    core->setTraceListener(static_cast<vm::VMObject*>(vm::atomPointer(listener)));
    return vm::kUndefinedAtom;
}

vm::VMObject* TraceClass::getListener()
{
    player::PlayerQvmCore* core = debuggingCore(this);
    return core ? core->traceListener() : nullptr;
}

} // namespace api
