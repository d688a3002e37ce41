#pragma once

#include "platform/ios/base/DirectoryListing.h"
#include "platform/ios/base/ISkellanFile.h"
#include "platform/ios/base/ISkellanFileAppendOnly.h"
#include "storage/SkellanFileString.h"

#include <cstdint>
#include <memory>

namespace platform {

class PlatformFileHandle;

// The runtime's one door to the file system. Cheap to create; failures are recorded as runtime
// error ids in lastError, never raised.
class PlatformFile
{
public:
    using Path = storage::SkellanFileString;

    enum OpenFlags : uint32_t {
        kRead = 1,
        kWrite = 2,
        kCreate = 16,
        kTruncate = 32,
        kAtEnd = 64,
        kFreshTemporary = 128,
    };

    virtual ~PlatformFile() = default;

    // ---- Files
    std::unique_ptr<ISkellanFile> openTemporaryFile();
    std::unique_ptr<ISkellanFileAppendOnly> openForAppend(const Path& path, int32_t truncate);
    std::unique_ptr<ISkellanFileReadOnly> openForRead(const Path& path);
    // Refuses directories (3006).
    std::unique_ptr<ISkellanFile> openFile(const Path& path, uint32_t flags);
    std::unique_ptr<PlatformFileHandle> open(Path path, uint32_t flags);
    bool exists(const Path& path);
    bool isDirectory(const Path& path);
    bool fileSize(const Path& path, int64_t* out);
    bool lengthOf(const Path& path, int64_t* out);
    // Milliseconds since 1970.
    bool fileTimes(const Path& path, double* created, double* modified);
    uint32_t creatorCode(const Path& path);
    // 0 missing, 3 readable and writable, 2 readable only, 1 otherwise.
    int32_t accessLevel(const Path& path);
    bool deleteFile(const Path& path);
    bool deleteDirectoryTree(const Path& path);
    bool deleteItem(const Path& path);
    // A bare from is taken in to's folder.
    bool rename(const Path& from, const Path& to);
    // Puts from in to's place in one step; a file already at to is replaced, never lost first.
    bool replace(const Path& from, const Path& to);
    bool copy(const Path& from, const Path& to, bool overwrite);
    bool move(const Path& from, const Path& to, bool overwrite);
    bool mapPath(const Path& in, Path& out);
    bool mapNativePath(const Path& in, Path& out);
    int32_t lastError() const { return lastError_; }
    void setLastError(int32_t id) { lastError_ = id; }

    // ---- Folders
    bool logsDirectory(Path& out);
    bool documentsDirectory(Path& out);
    bool userDocumentsDirectory(Path& out);
    bool desktopDirectory(Path& out);
    bool cachesDirectory(Path& out);
    bool applicationStorageBase(Path& out);
    bool homeDirectory(Path& out);
    bool userDirectory(Path& out);
    bool currentDirectory(Path& out);
    bool tempDirectory(Path& out);
    bool playerTempDirectory(Path& out);

    // ---- Directories
    bool createDirectories(const Path& path);
    bool removeDirectory(const Path& path);
    std::unique_ptr<DirectoryListing> openDirectory(const Path& path, DirectoryEntry& first);
    bool nextDirectoryEntry(DirectoryListing& listing, DirectoryEntry& entry);
    bool closeDirectory(std::unique_ptr<DirectoryListing> listing);
    std::unique_ptr<DirectoryListing> openRootList(DirectoryEntry& first);
    bool isHidden(const Path& path);

    // ---- Temporary items ("SkellanTmp.XXXXXX": files 0644, directories 0755)
    bool createTempFile(Path& out);
    bool createTempDirectory(Path& out);
    bool createTempFileIn(const Path& folder, Path& out);
    bool createTempDirectoryIn(const Path& folder, Path& out);
    bool makeTempFilePath(Path& out);

    // ---- Links and paths
    bool isSymbolicLink(const Path& path);
    bool createSymbolicLink(const Path& target, const Path& link);
    bool readSymbolicLink(const Path& path, Path& out);
    // A shared-object file's missing folder named after the application's initial movie becomes
    // a link to its sibling named after the executable with ".swf", where an older runtime kept
    // the movie's objects. True when the link was made.
    bool linkLegacyMovieDirectory(const Path& sharedObjectFile);
    // Resolves a link, or restores the stored letter case of every component.
    bool canonicalPath(Path& path);
    bool pathToUrl(const Path& path, Path& out);
    bool pathToFileUrl(const Path& path, Path& out);
    bool urlToPath(const Path& url, Path& out);
    bool escapedUrlToPath(const Path& url, Path& out);

    // ---- Volumes and diagnostics
    bool volumeSpace(const Path& path, double* freeBytes, double* totalBytes);
    bool freeSpace(const Path& path, double* freeBytes);
    bool redirectStandardError(const Path& path, bool overwrite);

private:
    bool clearDestination(const Path& to, bool overwrite);
    bool transfer(const Path& from, const Path& to, bool overwrite, bool moving);
    bool makeTempItem(const std::string& folder, bool directory, Path& out);

    int32_t lastError_ = 0;
};

bool getBundlePath(PlatformFile::Path& out);
bool setExcludedFromBackup(const PlatformFile::Path& path, bool flag);
bool isExcludedFromBackup(const PlatformFile::Path& path);

} // namespace platform
