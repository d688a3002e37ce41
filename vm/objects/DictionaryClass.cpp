#include "vm/objects/DictionaryClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

DictionaryClass::DictionaryClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
    // Property operations hand object names to a dictionary as they are; subclasses inherit the mark.
    instanceVTable()->traits()->setFlag(Traits::kTableByPointer, true);
}

ClassClosure* DictionaryClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<DictionaryClass>(classVTable);
}

VMObject* DictionaryClass::createInstance(ClassClosure* classObject)
{
    return vm::allocateInstance<DictionaryObject>(classObject);
}

} // namespace vm
