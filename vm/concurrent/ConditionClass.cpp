#include "vm/concurrent/ConditionClass.h"

#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/ConditionObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace vm {

ConditionClass::ConditionClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

ClassClosure* ConditionClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ConditionClass>(classVTable);
}

VMObject* ConditionClass::createInstance(ClassClosure* classObject)
{
    return vm::allocateInstance<ConditionObject>(classObject);
}

ConditionObject* ConditionClass::newCondition()
{
    return static_cast<ConditionObject*>(createInstance(this));
}

bool ConditionClass::isSupported()
{
    return core()->isolateLink != nullptr;
}

ConditionObject* ConditionClass::objectFor(Toplevel* toplevel, SharedCondition* state)
{
    IsolateLink* link = toplevel->core()->isolateLink;
    if (VMObject* known = link->sharedObjectFor(state->serial()))
        return static_cast<ConditionObject*>(known);
    ConditionObject* condition = static_cast<ConditionClass*>(toplevel->getClass(kClassId))->newCondition();
    condition->bind(state);
    link->enterSharedObject(state->serial(), condition);
    return condition;
}

} // namespace vm
