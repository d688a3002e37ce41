#include "api/natives/display/BitmapDataClass.h"

#include "api/natives/display/BitmapDataObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

BitmapDataClass::BitmapDataClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* BitmapDataClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<BitmapDataClass>(classVTable);
}

vm::VMObject* BitmapDataClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<BitmapDataObject>(classObject);
}

} // namespace api
