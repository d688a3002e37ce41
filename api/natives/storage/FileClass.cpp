#include "api/natives/storage/FileClass.h"

#include "api/natives/net/NetText.h"
#include "api/natives/storage/FileErrors.h"
#include "api/natives/storage/FileObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "net/text/CharsetTable.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

using namespace fileerror;

namespace {

constexpr int32_t kNullReference = 1009;

} // namespace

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

std::unique_ptr<FileAccess> FileClass::fileAccess()
{
    std::unique_ptr<FileAccess> files = PlatformFactory::of(static_cast<player::PlayerQvmCore*>(core())->player()).makeFileAccess();
    if (!files)
        toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return files;
}

std::string FileClass::folderPath(FileAccess::Folder which)
{
    storage::SkellanFileString folder;
    if (!fileAccess()->folder(which, folder) || folder.isEmpty())
        toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return FileObject::normalizePath(folder.text());
}

std::string FileClass::appDataPath()
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    if (!services)
        toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    std::string base = services->storageBaseDirectory();
    if (base.empty())
        base = folderPath(FileAccess::Folder::applicationStorageRoot);
    std::string folder = base + "/" + services->applicationId();
    if (const std::string publisher = services->publisherId(); !publisher.empty())
        folder += "." + publisher;
    return FileObject::normalizePath(folder);
}

std::string FileClass::rootPath(bool storage)
{
    if (storage)
        return FileObject::normalizePath(appDataPath() + "/Local Store");
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    const std::string root = services ? services->applicationDirectory() : std::string();
    if (root.empty())
        toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return FileObject::normalizePath(root);
}

vm::String* FileClass::pathString(const std::string& path)
{
    return NetText::stringOf(core(), path);
}

std::string FileClass::pathText(vm::String* path)
{
    if (!path)
        toplevel()->throwTypeError(kNullReference);
    std::string text = NetText::utf8Of(path);
    if (text.find('\0') != std::string::npos)
        toplevel()->throwArgumentError(kInvalidParameter);
    return text;
}

vm::String* FileClass::get_lineEnding()
{
    return core()->internConstantString("\n");
}

vm::String* FileClass::get_systemCharset()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    static_cast<player::PlayerQvmCore*>(core())->checkPermission(toplevel, "fileRead", toplevel->currentSecurityContext());
    const char* name = net::CharsetTable::instance().nameOf(fileAccess()->systemCodePage());
    if (!name)
        toplevel->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return core()->internConstantString(name);
}

vm::VMObject* FileClass::get_userDirectory()
{
    return FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), folderPath(FileAccess::Folder::user));
}

vm::VMObject* FileClass::get_documentsDirectory()
{
    return FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), folderPath(FileAccess::Folder::documents));
}

vm::VMObject* FileClass::get_desktopDirectory()
{
    return FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), folderPath(FileAccess::Folder::desktop));
}

vm::VMObject* FileClass::get_cacheDirectory()
{
    return FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), folderPath(FileAccess::Folder::caches));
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

vm::VMObject* FileClass::temporary(bool directory)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    static_cast<player::PlayerQvmCore*>(core())->checkPermission(toplevel, "fileWrite", toplevel->currentSecurityContext());
    storage::SkellanFileString path;
    if (!fileAccess()->createTemporary(directory, path))
        toplevel->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    // Through the path a script could have given: programmatic only, no redline.
    return FileObject::create(toplevel, FileObject::normalizePath(path.text()), FileObject::kProgrammatic);
}

vm::ArrayObject* FileClass::getRootDirectories()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    static_cast<player::PlayerQvmCore*>(core())->checkPermission(toplevel, "fileRead", toplevel->currentSecurityContext());
    vm::ArrayObject* roots = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray(1);
    const vm::Atom root = FileObject::create(toplevel, "/", FileObject::kProgrammatic)->toAtom();
    roots->push(&root, 1);
    return roots;
}

bool FileClass::pathIsRelative(vm::String* path)
{
    return FileObject::pathIsRelative(pathText(path));
}

vm::Atom FileClass::pathHasPrefix(vm::String* path, vm::String* prefix)
{
    const std::string pathValue = pathText(path);
    return FileObject::hasPathPrefix(pathValue, pathText(prefix)) ? vm::kTrueAtom : vm::kFalseAtom;
}

vm::String* FileClass::normalizePath(vm::String* path, vm::VMObject* components, bool confined)
{
    const std::string text = pathText(path);
    return NetText::stringOf(core(), FileObject::normalizePath(text, FileObject::componentTexts(toplevel(), components), confined));
}

vm::VMObject* FileClass::getFile(vm::String* path, uint32_t flags, uint32_t redline)
{
    FileObject* file = FileObject::create(static_cast<player::PlayerToplevel*>(toplevel()), std::string());
    file->setFileInfo(path, flags, redline);
    return file;
}

} // namespace api
