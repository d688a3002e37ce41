#include "api/natives/display/BitmapClass.h"

#include "api/natives/display/BitmapObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

BitmapClass::BitmapClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* BitmapClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(BitmapClass), classVTable->traits());
    return ::new (memory) BitmapClass(classVTable);
}

vm::VMObject* BitmapClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(BitmapObject), vtable->traits());
    return ::new (memory) BitmapObject(vtable, classObject->prototype());
}

} // namespace api
