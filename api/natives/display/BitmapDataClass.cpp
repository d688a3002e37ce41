#include "api/natives/display/BitmapDataClass.h"

#include "api/natives/display/BitmapDataObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

BitmapDataClass::BitmapDataClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* BitmapDataClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(BitmapDataClass), classVTable->traits());
    return ::new (memory) BitmapDataClass(classVTable);
}

vm::VMObject* BitmapDataClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(BitmapDataObject), vtable->traits());
    return ::new (memory) BitmapDataObject(vtable, classObject->prototype());
}

} // namespace api
