#pragma once

#include "platform/host/foundation/Error.h"

#include <string>

namespace platform::ns {

// NSSearchPathDirectory values the runtime asks for.
enum class SearchPathDirectory : int { document = 9, desktop = 12, caches = 13, applicationSupport = 14 };

// NSFileManager and the path functions of Foundation, over the host's container.
class FileManager
{
public:
    // First entry of NSSearchPathForDirectoriesInDomains (user domain, expanded).
    static std::string searchPath(SearchPathDirectory directory);
    // NSHomeDirectory: the container root.
    static std::string homeDirectory();
    // The main bundle's path, as the host was configured (empty when none was given).
    static std::string bundlePath();
    // NSTemporaryDirectory: the container's tmp folder, with a trailing "/".
    static std::string temporaryDirectory();

    static bool fileExists(const std::string& path, bool* isDirectory = nullptr);
    // createDirectoryAtPath without intermediate directories.
    static bool createDirectory(const std::string& path, Error* error);
    // removeItemAtPath: files, links and whole trees.
    static bool removeItem(const std::string& path, Error* error);
    // moveItemAtPath: fails when the destination exists.
    static bool moveItem(const std::string& from, const std::string& to, Error* error);
    // copyItemAtPath: files, links and trees, permissions kept; fails when the destination exists.
    static bool copyItem(const std::string& from, const std::string& to, Error* error);

    // NSURLIsExcludedFromBackupKey: a user extended attribute, or an in-process record where
    // the file system refuses them. False for a missing item.
    static bool setExcludedFromBackup(const std::string& path, bool excluded);
    static bool isExcludedFromBackup(const std::string& path);

    // attributesOfFileSystemForPath's free and total sizes in bytes. False when the path's volume
    // cannot be read.
    static bool fileSystemSpace(const std::string& path, double* freeBytes, double* totalBytes);
    // Tests set the sizes every volume reports, so that what depends on free space does not depend on
    // the machine's disk; a negative free size goes back to the system's.
    static void setFileSystemSpaceForTests(double freeBytes, double totalBytes);
};

} // namespace platform::ns
