#pragma once

#include "api/natives/net/FileReferenceObject.h"
#include "api/natives/storage/FileAccess.h"
#include "api/natives/storage/FileJob.h"

#include "storage/SkellanFileString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player {
class PlayerToplevel;
}

namespace vm {
class ArrayObject;
}

namespace api {


// The native half of a script File: its path, the flags that say which of the application's
// roots it lies under, and its redline, the length of the path prefix that paths resolved from it
// may not climb above. Paths are plain absolute paths with "/" as separator, held normalised
// ("." and ".." resolved, empty components dropped). "app:" and "app-storage:" URLs map onto
// the application and storage directories, confined to them ("app-storage:/../x" is the storage
// directory's x); a URL that holds a NUL is refused. Nothing reaches the file system outside the
// sandbox's folders. Files the user chose in a browse dialog are programmatic files.
class FileObject : public FileReferenceObject, private net::FileListListener {
public:
    static constexpr uint32_t kProgrammatic = 8;
    static constexpr uint32_t kLocalStore = 16;
    static constexpr uint32_t kTemporary = 32;
    static constexpr uint32_t kAppResource = 64;

    FileObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~FileObject() override;

    // A new script File; an empty path makes one without a path.
    static FileObject* create(player::PlayerToplevel* toplevel, const std::string& path, uint32_t flags = 0, uint32_t redline = 0);
    // "/" with "." and ".." resolved and empty components dropped; ".." at the root stays there.
    static std::string normalizePath(const std::string& path, const std::vector<std::string>& components = {}, bool confined = false);
    static bool hasPathPrefix(const std::string& path, const std::string& prefix);
    static bool pathIsRelative(const std::string& path) { return path.empty() || path[0] != '/'; }

    bool hasPath() const { return !path_.isEmpty(); }
    const storage::SkellanFileString& path() const { return path_; }
    uint32_t flags() const { return flags_; }
    uint32_t redline() const { return redline_; }
    // Flags with an application or storage bit and no redline make the path its own root.
    void setPathInfo(const std::string& path, uint32_t flags, uint32_t redline);

    // The checks before this file is read or written: a path (IllegalOperationError 2037), the
    // caller's file permission, and a place inside the sandbox (IOError 3001).
    void checkReadAccess();
    void checkWriteAccess();
    // The file system, or IOError 2038 where the platform has none.
    std::unique_ptr<FileAccess> fileAccess();
    // The pending job ended with this outcome.
    void jobFinished(FileJob* job, int32_t error, const std::vector<FileEntry>& entries);
    // The job goes without an outcome.
    void jobCancelled(FileJob* job);

    // The texts of an Array of path components; ArgumentError 2004 for one holding a NUL.
    static std::vector<std::string> componentTexts(vm::Toplevel* toplevel, vm::VMObject* components);

    // --- natives of File ---
    void init(vm::String* path);
    vm::String* get_nativePath();
    void set_nativePath(vm::String* value);
    vm::String* get_url();
    void set_url(vm::String* value);
    bool get_exists();
    bool get_isDirectory();
    vm::VMObject* get_parent();
    vm::VMObject* resolvePath(vm::String* path);
    vm::VMObject* resolveComponents(vm::VMObject* components, vm::VMObject* target, bool confined);
    vm::String* getRelativePath(vm::VMObject* ref, bool useDotDot);
    void canonicalize();
    vm::VMObject* clone();
    void setFileInfo(vm::String* path, uint32_t flags, uint32_t redline);
    bool get_isHidden();
    bool get_isPackage() { return false; }
    bool get_isSymbolicLink();
    void cancel();
    bool get_downloaded();
    void set_downloaded(bool value);
    void openWithDefaultApplication();
    void createDirectory();
    void deleteFile();
    void deleteFileAsync();
    void deleteDirectory(bool deleteDirectoryContents);
    void deleteDirectoryAsync(bool deleteDirectoryContents);
    void copyTo(vm::VMObject* newLocation, bool overwrite);
    void copyToAsync(vm::VMObject* newLocation, bool overwrite);
    void moveTo(vm::VMObject* newLocation, bool overwrite);
    void moveToAsync(vm::VMObject* newLocation, bool overwrite);
    void moveToTrash();
    void moveToTrashAsync();
    vm::ArrayObject* getDirectoryListing();
    void getDirectoryListingAsync();
    double get_spaceAvailable();
    // The dialogs; where the platform player refuses them, one "ioError" event (3230) instead.
    void browseForOpen(vm::String* title, vm::VMObject* typeFilter) { browseFor(Browse::open, title, typeFilter); }
    void browseForOpenMultiple(vm::String* title, vm::VMObject* typeFilter) { browseFor(Browse::openMultiple, title, typeFilter); }
    void browseForSave(vm::String* title) { browseFor(Browse::save, title, nullptr); }
    void browseForDirectory(vm::String* title) { browseFor(Browse::directory, title, nullptr); }
    // The file's icon: this device shows files without images, so an Icon without bitmaps.
    vm::VMObject* get_icon();
    bool get_preventBackup();
    void set_preventBackup(bool value);

    // --- the FileReference getters, answered from the path ---
    vm::String* get_name() override;
    double get_size() override;
    vm::String* get_type() override;
    vm::String* get_creator() override;
    vm::VMObject* get_creationDate() override { return pathDate(true); }
    vm::VMObject* get_modificationDate() override { return pathDate(false); }

private:
    enum class Browse { directory = 0, open = 1, save = 3, openMultiple = 4 };
    static constexpr int32_t kBrowsingRefused = 3230;
    static constexpr int32_t kOneBrowse = 2041;

    void browseFor(Browse mode, vm::String* title, vm::VMObject* typeFilter);
    void selected() override;
    void cancelled() override;
    void filesSelected(const std::vector<std::string>& paths) override;
    bool queryInSandbox(bool (FileAccess::*query)(const storage::SkellanFileString&));
    FileObject* resolveFrom(const std::vector<std::string>& components, FileObject* target, bool confined);
    void checkAccess(const char* permission);
    // The calling code's permission to use files at all; the path getters and setters ask it
    // before anything else, so code without it learns nothing from their answers or errors.
    void checkFilePermission();
    // The destination of a copy or move, checked for writing.
    FileObject* destinationOf(vm::VMObject* newLocation);
    // Runs a job at once: IOError with its error id when it fails.
    void runNow(FileJob::Kind kind, const storage::SkellanFileString& destination, bool flag, std::vector<FileEntry>* entries = nullptr);
    void startJob(FileJob::Kind kind, const storage::SkellanFileString& destination = {}, bool flag = false);
    vm::ArrayObject* listingArray(const std::vector<FileEntry>& entries);
    vm::VMObject* pathDate(bool creation);
    // The text of a script string argument; ArgumentError 2007 for null, 2004 when it holds a NUL.
    std::string argumentText(vm::String* value);
    player::PlayerToplevel* fileToplevel() const;

    storage::SkellanFileString path_;
    uint32_t flags_ = 0;
    uint32_t redline_ = 0;
    FileJob* pendingJob_ = nullptr;
    std::unique_ptr<net::FileListDialog> listDialog_;
    bool preventBackup_ = false;
};

} // namespace api
