#pragma once

#include "storage/SkellanFileString.h"

#include <cstdint>
#include <memory>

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

// Opens files for the file streams. Cheap to make; each thread makes its own.
class FileAccess {
public:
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
};

} // namespace api
