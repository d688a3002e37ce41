#include "api/natives/storage/FileClass.h"

#include "api/natives/storage/FileErrors.h"
#include "api/natives/storage/FileObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

using namespace fileerror;

FileClass::FileClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FileClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FileClass>(classVTable);
}

vm::VMObject* FileClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<FileObject>(classObject);
}

std::string FileClass::rootPath(bool storage)
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    const std::string root = !services ? std::string()
                             : storage ? services->applicationStorageDirectory()
                                       : services->applicationDirectory();
    if (root.empty())
        toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return FileObject::normalizePath(root);
}

vm::VMObject* FileClass::get_applicationDirectory()
{
    return FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), rootPath(false), FileObject::kAppResource);
}

vm::VMObject* FileClass::get_applicationStorageDirectory()
{
    FileObject* directory = FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), rootPath(true), FileObject::kLocalStore);
    if (!storageMade_) {
        directory->createDirectory();
        storageMade_ = true;
    }
    return directory;
}

} // namespace api
