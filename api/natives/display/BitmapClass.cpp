#include "api/natives/display/BitmapClass.h"

#include "api/natives/display/BitmapObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

BitmapClass::BitmapClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* BitmapClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<BitmapClass>(classVTable);
}

vm::VMObject* BitmapClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<BitmapObject>(classObject);
}

} // namespace api
