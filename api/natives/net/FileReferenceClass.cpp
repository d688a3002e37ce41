#include "api/natives/net/FileReferenceClass.h"

#include "api/natives/net/FileReferenceObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

FileReferenceClass::FileReferenceClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FileReferenceClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FileReferenceClass>(classVTable);
}

vm::VMObject* FileReferenceClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<FileReferenceObject>(classObject);
}

} // namespace api
