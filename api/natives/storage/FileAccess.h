#pragma once

#include "storage/SkellanFileString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace api {

// An open file as the file streams use it. Its position is its own; failures answer false and
// leave a runtime error id in lastError.
class StreamFile {
public:
    // Origins of seek.
    static constexpr int32_t kFromStart = 1;
    static constexpr int32_t kFromEnd = 2;

    virtual ~StreamFile() = default;
    virtual bool seek(int64_t offset, int32_t origin, int64_t* newPosition) = 0;
    // Reading at or past the end succeeds with done 0.
    virtual bool read(void* buffer, uint32_t count, uint32_t* done) = 0;
    virtual bool write(const void* buffer, uint32_t count) = 0;
    // Writes only while the volume has more than a hundredth of its space free.
    virtual bool writeIfSpace(const void* buffer, uint32_t count) = 0;
    virtual bool size(int64_t* out) = 0;
    // Cuts the file at the position.
    virtual bool truncate() = 0;
    // Hands the written bytes to the storage.
    virtual bool synchronize() = 0;
    virtual int32_t lastError() const = 0;
};

// One entry of a directory listing.
struct FileEntry {
    std::string name;
    bool isDirectory = false;
};

// The file system as the file classes and their streams reach it. Cheap to make; each thread
// makes its own. Failures answer false and leave a runtime error id in lastError.
class FileAccess {
public:
    // The platform's well-known folders.
    enum class Folder { user, documents, desktop, caches, applicationStorageRoot, temporary };

    // Open bits; a stream's mode is a set of them.
    static constexpr uint32_t kRead = 1;
    static constexpr uint32_t kWrite = 2;
    static constexpr uint32_t kCreate = 16;
    static constexpr uint32_t kTruncate = 32;
    static constexpr uint32_t kAppend = 64;

    virtual ~FileAccess() = default;
    // Null on failure, lastError telling why; a directory is not a file (3006).
    virtual std::unique_ptr<StreamFile> open(const storage::SkellanFileString& path, uint32_t flags) = 0;
    virtual bool createParentDirectories(const storage::SkellanFileString& path) = 0;
    virtual bool exists(const storage::SkellanFileString& path) = 0;
    virtual bool isDirectory(const storage::SkellanFileString& path) = 0;
    virtual bool createDirectories(const storage::SkellanFileString& path) = 0;
    virtual int32_t lastError() const = 0;

    virtual bool folder(Folder which, storage::SkellanFileString& out) = 0;
    // A new empty file or directory in the temporary folder.
    virtual bool createTemporary(bool directory, storage::SkellanFileString& out) = 0;
    // The path with every link and "." or ".." resolved, as far as the path exists; the missing
    // rest is appended as it stands. False when nothing of it can be resolved.
    virtual bool resolvedPath(const storage::SkellanFileString& path, storage::SkellanFileString& out) = 0;
    // One step of link resolution (or of restoring the stored letter case).
    virtual bool canonicalStep(storage::SkellanFileString& path) = 0;
    virtual bool isHidden(const storage::SkellanFileString& path) = 0;
    virtual bool isSymbolicLink(const storage::SkellanFileString& path) = 0;
    virtual bool fileSize(const storage::SkellanFileString& path, int64_t* out) = 0;
    // Milliseconds since 1970.
    virtual bool fileTimes(const storage::SkellanFileString& path, double* created, double* modified) = 0;
    virtual bool deleteFile(const storage::SkellanFileString& path) = 0;
    // With contents, the whole tree; without, an empty directory only.
    virtual bool deleteDirectory(const storage::SkellanFileString& path, bool contents) = 0;
    virtual bool copy(const storage::SkellanFileString& from, const storage::SkellanFileString& to, bool overwrite) = 0;
    virtual bool move(const storage::SkellanFileString& from, const storage::SkellanFileString& to, bool overwrite) = 0;
    // The entries of a directory in listing order, without "." and "..".
    virtual bool list(const storage::SkellanFileString& path, std::vector<FileEntry>& out) = 0;
    virtual bool freeSpace(const storage::SkellanFileString& path, double* bytes) = 0;
    virtual bool isExcludedFromBackup(const storage::SkellanFileString& path) = 0;
    virtual bool setExcludedFromBackup(const storage::SkellanFileString& path, bool excluded) = 0;
    // The Windows code page of the system's 8-bit character set.
    virtual int32_t systemCodePage() = 0;
};

} // namespace api
