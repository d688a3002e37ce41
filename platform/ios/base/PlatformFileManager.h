#pragma once

#include "platform/ios/base/PlatformFile.h"
#include "player/CTFileManager.h"

namespace platform {

// The player core's file system over PlatformFile: the library folder is the container's
// Library, the application folder the bundle.
class PlatformFileManager final : public player::CTFileManager
{
public:
    std::unique_ptr<player::CTFile> openForWrite(const char* path, int mode) override;
    std::unique_ptr<player::CTFile> openForRead(const char* path) override;
    bool exists(const char* path) override;
    bool deleteFile(const char* path) override;
    bool libraryFolder(player::SkellanString& out) override;
    bool applicationFolder(player::SkellanString& out) override;
    bool createFolder(const char* path) override;
    bool diskSpace(const char* path, double* freeBytes, double* totalBytes) override;
    bool resolveLinkStep(const char* path, player::SkellanString& out) override;
    bool redirectStandardError(const char* path, bool truncate) override;

private:
    PlatformFile files_;
};

} // namespace platform
