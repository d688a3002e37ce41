#include "api/natives/text/TextFormatClass.h"

#include "api/natives/text/TextFormatObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

TextFormatClass::TextFormatClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextFormatClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TextFormatClass>(classVTable);
}

vm::VMObject* TextFormatClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<TextFormatObject>(classObject);
}

} // namespace api
