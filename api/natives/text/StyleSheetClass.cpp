#include "api/natives/text/StyleSheetClass.h"

#include "api/natives/text/StyleSheetObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

StyleSheetClass::StyleSheetClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StyleSheetClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(StyleSheetClass), classVTable->traits());
    return ::new (memory) StyleSheetClass(classVTable);
}

vm::VMObject* StyleSheetClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(StyleSheetObject), vtable->traits());
    return ::new (memory) StyleSheetObject(vtable, classObject->prototype());
}

} // namespace api
