#include "api/natives/events/MouseCursorDataClass.h"

#include "api/natives/events/MouseCursorDataObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MouseCursorDataClass::MouseCursorDataClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MouseCursorDataClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MouseCursorDataClass>(classVTable);
}

vm::VMObject* MouseCursorDataClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<MouseCursorDataObject>(classObject);
}

MouseCursorDataObject::~MouseCursorDataObject()
{
    gc::RCObject::clearSlot(&data_);
    gc::RCObject::clearSlot(&hotSpot_);
}

void MouseCursorDataObject::set_data(vm::VMObject* frames)
{
    gc::GC::writeBarrierRC(collector(), this, &data_, frames);
}

void MouseCursorDataObject::set_hotSpot(vm::VMObject* point)
{
    gc::GC::writeBarrierRC(collector(), this, &hotSpot_, point);
}

} // namespace api
