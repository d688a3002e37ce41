#include "api/natives/text/StyleSheetClass.h"

#include "api/natives/text/StyleSheetObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

StyleSheetClass::StyleSheetClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StyleSheetClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StyleSheetClass>(classVTable);
}

vm::VMObject* StyleSheetClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StyleSheetObject>(classObject);
}

} // namespace api
