#include "api/natives/text/TextFormatClass.h"

#include "api/natives/text/TextFormatObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TextFormatClass::TextFormatClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextFormatClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TextFormatClass), classVTable->traits());
    return ::new (memory) TextFormatClass(classVTable);
}

vm::VMObject* TextFormatClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TextFormatObject), vtable->traits());
    return ::new (memory) TextFormatObject(vtable, classObject->prototype());
}

} // namespace api
