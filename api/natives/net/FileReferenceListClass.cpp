#include "api/natives/net/FileReferenceListClass.h"

#include "api/natives/net/FileReferenceListObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

FileReferenceListClass::FileReferenceListClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FileReferenceListClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FileReferenceListClass>(classVTable);
}

vm::VMObject* FileReferenceListClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<FileReferenceListObject>(classObject);
}

} // namespace api
