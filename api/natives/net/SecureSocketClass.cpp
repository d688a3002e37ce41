#include "api/natives/net/SecureSocketClass.h"

#include "vm/types/Toplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SecureSocketClass::SecureSocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SecureSocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SecureSocketClass>(classVTable);
}

// This platform offers no script TLS socket: construction is refused before anything is made,
// so content written for platforms with one degrades the same way.
vm::VMObject* SecureSocketClass::createInstance(vm::ClassClosure* classObject)
{
    constexpr int32_t kNotAvailable = 2014;
    classObject->toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
}

bool SecureSocketClass::get_isSupported()
{
    return false;
}

} // namespace api
