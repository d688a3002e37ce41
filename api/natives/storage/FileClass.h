#pragma once

#include "api/natives/storage/FileAccess.h"

#include "vm/objects/ClassClosure.h"

#include <string>

namespace vm {
class ArrayObject;
}

namespace api {

// The class object of File: the well-known folders as paths and Files, temporary files, and
// the path rules that need no instance.
class FileClass : public vm::ClassClosure {
public:
    explicit FileClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    vm::String* get_lineEnding();
    // The name of the system's 8-bit character set.
    vm::String* get_systemCharset();
    vm::VMObject* get_userDirectory();
    vm::VMObject* get_documentsDirectory();
    vm::VMObject* get_desktopDirectory();
    vm::VMObject* get_cacheDirectory();
    // The folder the application was installed in (IllegalOperationError 2014 when unknown).
    vm::VMObject* get_applicationDirectory();
    // The application's private storage folder, made on the first read.
    vm::VMObject* get_applicationStorageDirectory();
    vm::String* get_userDirectoryPath() { return pathString(folderPath(FileAccess::Folder::user)); }
    vm::String* get_documentsDirectoryPath() { return pathString(folderPath(FileAccess::Folder::documents)); }
    vm::String* get_desktopDirectoryPath() { return pathString(folderPath(FileAccess::Folder::desktop)); }
    vm::String* get_cacheDirectoryPath() { return pathString(folderPath(FileAccess::Folder::caches)); }
    vm::String* get_appDataDirectoryPath() { return pathString(appDataPath()); }
    vm::String* get_appStorageDirectoryPath() { return pathString(rootPath(true)); }
    vm::String* get_appResourceDirectoryPath() { return pathString(rootPath(false)); }
    vm::VMObject* createTempFile() { return temporary(false); }
    vm::VMObject* createTempDirectory() { return temporary(true); }
    vm::ArrayObject* getRootDirectories();
    bool pathIsRelative(vm::String* path);
    vm::Atom pathHasPrefix(vm::String* path, vm::String* prefix);
    vm::String* normalizePath(vm::String* path, vm::VMObject* components, bool confined);
    vm::VMObject* getFile(vm::String* path, uint32_t flags, uint32_t redline);

private:
    // IllegalOperationError 2014 where the platform has no such folder.
    std::string folderPath(FileAccess::Folder which);
    std::string appDataPath();
    std::string rootPath(bool storage);
    vm::String* pathString(const std::string& path);
    vm::VMObject* temporary(bool directory);
    std::unique_ptr<FileAccess> fileAccess();
    // The text of a path argument: the null-reference error for null, ArgumentError 2004 for a NUL.
    std::string pathText(vm::String* path);

    bool storageMade_ = false;
};

} // namespace api
