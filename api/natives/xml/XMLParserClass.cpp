#include "api/natives/xml/XMLParserClass.h"

#include "api/natives/xml/XMLParserObject.h"

#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

XMLParserClass::XMLParserClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* XMLParserClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<XMLParserClass>(classVTable);
}

vm::VMObject* XMLParserClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<XMLParserObject>(classObject);
}

} // namespace api
