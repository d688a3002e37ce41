#include "api/natives/xml/XMLTagClass.h"

#include "api/natives/xml/XMLTagObject.h"

#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

XMLTagClass::XMLTagClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* XMLTagClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<XMLTagClass>(classVTable);
}

vm::VMObject* XMLTagClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<XMLTagObject>(classObject);
}

} // namespace api
