#include "vm/objects/DictionaryClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/types/VTable.h"

namespace vm {

DictionaryClass::DictionaryClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

ClassClosure* DictionaryClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(DictionaryClass), classVTable->traits());
    return ::new (memory) DictionaryClass(classVTable);
}

VMObject* DictionaryClass::createInstance(ClassClosure* classObject)
{
    VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(DictionaryObject), vtable->traits());
    return ::new (memory) DictionaryObject(vtable, classObject->prototype());
}

} // namespace vm
