#pragma once

#include "platform/ios/base/PlatformFile.h"
#include "storage/SharedObjectFileSystem.h"

namespace platform {

// The shared-object store's files, through the runtime's file object.
class PlatformSharedObjectFiles final : public storage::SharedObjectFileSystem
{
public:
    bool documentsDirectory(std::string& out) override;
    bool applicationSupportDirectory(std::string& out) override;
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) override;
    bool writeSyncedFile(const std::string& path, const uint8_t* bytes, size_t count) override;
    bool replaceFile(const std::string& from, const std::string& to) override;
    bool deleteFile(const std::string& path) override;
    bool removeDirectory(const std::string& path) override;
    bool createDirectories(const std::string& path) override;
    bool listDirectory(const std::string& path, std::vector<Entry>& out) override;
    bool fileSize(const std::string& path, int64_t& out) override;
    bool randomBytes(uint8_t* out, size_t count) override;
    void linkLegacyMovieDirectory(const std::string& filePath) override;

private:
    PlatformFile file_;
};

} // namespace platform
