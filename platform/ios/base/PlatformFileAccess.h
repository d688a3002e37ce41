#pragma once

#include "api/natives/storage/FileAccess.h"
#include "platform/ios/base/PlatformFile.h"

namespace platform {

// The file classes' and streams' door to the file system: PlatformFile and its handles.
class PlatformFileAccess final : public api::FileAccess
{
public:
    std::unique_ptr<api::StreamFile> open(const storage::SkellanFileString& path, uint32_t flags) override;
    bool createParentDirectories(const storage::SkellanFileString& path) override;
    bool exists(const storage::SkellanFileString& path) override { return files_.exists(path); }
    bool isDirectory(const storage::SkellanFileString& path) override { return files_.isDirectory(path); }
    bool createDirectories(const storage::SkellanFileString& path) override { return files_.createDirectories(path); }
    int32_t lastError() const override { return files_.lastError(); }

    bool folder(Folder which, storage::SkellanFileString& out) override;
    bool createTemporary(bool directory, storage::SkellanFileString& out) override;
    bool resolvedPath(const storage::SkellanFileString& path, storage::SkellanFileString& out) override;
    bool canonicalStep(storage::SkellanFileString& path) override { return files_.canonicalPath(path); }
    bool isHidden(const storage::SkellanFileString& path) override { return files_.isHidden(path); }
    bool isSymbolicLink(const storage::SkellanFileString& path) override { return files_.isSymbolicLink(path); }
    bool fileSize(const storage::SkellanFileString& path, int64_t* out) override;
    bool fileTimes(const storage::SkellanFileString& path, double* created, double* modified) override
    {
        return files_.fileTimes(path, created, modified);
    }
    bool deleteFile(const storage::SkellanFileString& path) override;
    bool deleteDirectory(const storage::SkellanFileString& path, bool contents) override;
    bool copy(const storage::SkellanFileString& from, const storage::SkellanFileString& to, bool overwrite) override
    {
        return files_.copy(from, to, overwrite);
    }
    bool move(const storage::SkellanFileString& from, const storage::SkellanFileString& to, bool overwrite) override
    {
        return files_.move(from, to, overwrite);
    }
    bool list(const storage::SkellanFileString& path, std::vector<api::FileEntry>& out) override;
    bool freeSpace(const storage::SkellanFileString& path, double* bytes) override { return files_.freeSpace(path, bytes); }
    bool isExcludedFromBackup(const storage::SkellanFileString& path) override { return platform::isExcludedFromBackup(path); }
    bool setExcludedFromBackup(const storage::SkellanFileString& path, bool excluded) override
    {
        return platform::setExcludedFromBackup(path, excluded);
    }
    int32_t systemCodePage() override;

private:
    // False, with the file layer's error set, unless the path names an existing directory.
    bool existingDirectory(const storage::SkellanFileString& path);

    PlatformFile files_;
};

} // namespace platform
