#include "api/natives/text/TextFieldClass.h"

#include "api/natives/text/TextFieldObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TextFieldClass::TextFieldClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextFieldClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TextFieldClass), classVTable->traits());
    return ::new (memory) TextFieldClass(classVTable);
}

vm::VMObject* TextFieldClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TextFieldObject), vtable->traits());
    return ::new (memory) TextFieldObject(vtable, classObject->prototype());
}

} // namespace api
