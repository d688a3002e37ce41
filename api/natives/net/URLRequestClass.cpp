#include "api/natives/net/URLRequestClass.h"

#include "api/natives/net/URLRequestObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

URLRequestClass::URLRequestClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* URLRequestClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<URLRequestClass>(classVTable);
}

vm::VMObject* URLRequestClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<URLRequestObject>(classObject);
}

} // namespace api
