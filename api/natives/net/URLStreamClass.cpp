#include "api/natives/net/URLStreamClass.h"

#include "api/natives/net/URLStreamObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

URLStreamClass::URLStreamClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* URLStreamClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<URLStreamClass>(classVTable);
}

vm::VMObject* URLStreamClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<URLStreamObject>(classObject);
}

} // namespace api
