#include "api/natives/display/GraphicsClass.h"

#include "api/natives/display/GraphicsObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

GraphicsClass::GraphicsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* GraphicsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<GraphicsClass>(classVTable);
}

vm::VMObject* GraphicsClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<GraphicsObject>(classObject);
}

} // namespace api
