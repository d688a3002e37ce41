#pragma once

#include "api/natives/storage/FileAccess.h"
#include "platform/ios/base/PlatformFile.h"

namespace platform {

// The file streams' door to the file system: PlatformFile and its handles.
class PlatformFileAccess final : public api::FileAccess
{
public:
    std::unique_ptr<api::StreamFile> open(const storage::SkellanFileString& path, uint32_t flags) override;
    bool createParentDirectories(const storage::SkellanFileString& path) override;
    bool exists(const storage::SkellanFileString& path) override { return files_.exists(path); }
    bool isDirectory(const storage::SkellanFileString& path) override { return files_.isDirectory(path); }
    bool createDirectories(const storage::SkellanFileString& path) override { return files_.createDirectories(path); }
    int32_t lastError() const override { return files_.lastError(); }

private:
    PlatformFile files_;
};

} // namespace platform
