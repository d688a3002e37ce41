#include "api/natives/system/NativeProcessClass.h"

#include "api/natives/storage/FileObject.h"
#include "api/natives/system/NativeProcessObject.h"

#include "vm/objects/NativeAllocation.h"

namespace api {

NativeProcessClass::NativeProcessClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NativeProcessClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NativeProcessClass>(classVTable);
}

vm::VMObject* NativeProcessClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NativeProcessObject>(classObject);
}

bool NativeProcessClass::isValidExecutable(vm::VMObject* file)
{
    return file && NativeProcessObject::isExecutableHandled(static_cast<FileObject*>(file)->path().text());
}

} // namespace api
