#include "api/natives/media/MicrophoneEnhancedOptionsClass.h"

#include "api/natives/media/MicrophoneEnhancedOptionsObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MicrophoneEnhancedOptionsClass::MicrophoneEnhancedOptionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MicrophoneEnhancedOptionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MicrophoneEnhancedOptionsClass>(classVTable);
}

vm::VMObject* MicrophoneEnhancedOptionsClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<MicrophoneEnhancedOptionsObject>(classObject);
}

} // namespace api
