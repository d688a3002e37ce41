#include "api/natives/media/MicrophoneEnhancedOptionsClass.h"

#include "api/natives/media/MicrophoneEnhancedOptionsObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

MicrophoneEnhancedOptionsClass::MicrophoneEnhancedOptionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MicrophoneEnhancedOptionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(MicrophoneEnhancedOptionsClass), classVTable->traits());
    return ::new (memory) MicrophoneEnhancedOptionsClass(classVTable);
}

vm::VMObject* MicrophoneEnhancedOptionsClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(MicrophoneEnhancedOptionsObject), vtable->traits());
    return ::new (memory) MicrophoneEnhancedOptionsObject(vtable, classObject->prototype());
}

} // namespace api
