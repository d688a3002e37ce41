#include "api/natives/system/NewObjectSampleClass.h"

#include "api/natives/system/NewObjectSampleObject.h"

#include "vm/objects/NativeAllocation.h"

namespace api {

NewObjectSampleClass::NewObjectSampleClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NewObjectSampleClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NewObjectSampleClass>(classVTable);
}

vm::VMObject* NewObjectSampleClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NewObjectSampleObject>(classObject);
}

} // namespace api
