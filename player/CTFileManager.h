#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace player {

class CTFile;
class SkellanString;

// The platform file system as the player core sees it. The platform supplies the primitive
// operations; the whole-file reads, text decoding, folder helpers and link resolution are
// shared by every implementation.
class CTFileManager {
public:
    enum WriteMode { kAppend = 0, kCreateOrTruncate = 1 };

    CTFileManager() = default;
    CTFileManager(const CTFileManager&) = delete;
    CTFileManager& operator=(const CTFileManager&) = delete;
    virtual ~CTFileManager() = default;

    virtual std::unique_ptr<CTFile> openForWrite(const char* path, int mode) = 0;
    virtual std::unique_ptr<CTFile> openForRead(const char* path) = 0;
    virtual bool exists(const char* path) = 0;
    virtual bool deleteFile(const char* path) = 0;
    virtual bool libraryFolder(SkellanString& out) = 0;
    virtual bool applicationFolder(SkellanString& out) = 0;
    virtual bool createFolder(const char* path) = 0;
    virtual bool diskSpace(const char* path, double* freeBytes, double* totalBytes) = 0;
    // Resolves one level of links; false when the path cannot be resolved.
    virtual bool resolveLinkStep(const char* path, SkellanString& out) = 0;
    // Reopens the process's standard error stream on the file.
    virtual bool redirectStandardError(const char* path, bool truncate) = 0;

    // The library folder plus "Logs", created on the way; false without a library folder.
    bool getLogsFolder(SkellanString& out);
    bool createParentFolders(const char* path);
    // The file's bytes followed by two zero bytes, or null; the caller frees with systemFree.
    char* readWholeFile(const char* path, std::size_t* length);
    // The file as NUL-terminated UTF-8, decoded by its byte-order mark; the caller frees it.
    char* readTextFile(const char* path, std::size_t* length);
    bool readExactly(const char* path, void* buffer, std::size_t length);
    std::size_t writeFile(const char* path, const void* bytes, std::size_t length, int mode);
    bool resolveLinks(SkellanString& path);
    bool copyPath(const SkellanString& in, SkellanString& out);
    static bool isValidOpenMode(std::uint32_t flags);
};

// Decodes raw file bytes by their byte-order mark into a new NUL-terminated UTF-8 text.
char* decodeTextBytes(const char* bytes, std::size_t size, std::size_t* length);

}  // namespace player
