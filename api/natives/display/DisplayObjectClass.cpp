#include "api/natives/display/DisplayObjectClass.h"

#include "api/natives/display/DisplayObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

DisplayObjectClass::DisplayObjectClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* DisplayObjectClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<DisplayObjectClass>(classVTable);
}

vm::VMObject* DisplayObjectClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<DisplayObject>(classObject);
}

} // namespace api
