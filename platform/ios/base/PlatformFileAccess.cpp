#include "platform/ios/base/PlatformFileAccess.h"

#include "platform/host/core/Host.h"
#include "platform/ios/base/FileErrors.h"
#include "platform/ios/base/PlatformFileHandle.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace platform {
namespace {

class HandleStreamFile final : public api::StreamFile
{
public:
    explicit HandleStreamFile(std::unique_ptr<ISkellanFile> handle) : handle_(std::move(handle)) {}

    bool seek(int64_t offset, int32_t origin, int64_t* newPosition) override { return handle_->seek(offset, origin, newPosition); }
    bool read(void* buffer, uint32_t count, uint32_t* done) override { return handle_->read(buffer, count, done); }
    bool write(const void* buffer, uint32_t count) override { return handle_->write(buffer, count); }
    bool writeIfSpace(const void* buffer, uint32_t count) override { return handle_->writeIfSpace(buffer, count); }
    bool size(int64_t* out) override { return handle_->size(out); }
    bool truncate() override { return handle_->truncate(); }
    bool synchronize() override { return handle_->flush(); }
    int32_t lastError() const override { return handle_->lastError(); }

private:
    std::unique_ptr<ISkellanFile> handle_;
};

} // namespace

std::unique_ptr<api::StreamFile> PlatformFileAccess::open(const storage::SkellanFileString& path, uint32_t flags)
{
    std::unique_ptr<ISkellanFile> handle = files_.openFile(path, flags);
    if (!handle)
        return nullptr;
    return std::make_unique<HandleStreamFile>(std::move(handle));
}

bool PlatformFileAccess::createParentDirectories(const storage::SkellanFileString& path)
{
    storage::SkellanFileString parent = path;
    if (!parent.splitLastComponent() || parent.isEmpty())
        return true;
    return files_.createDirectories(parent);
}

bool PlatformFileAccess::folder(Folder which, storage::SkellanFileString& out)
{
    switch (which) {
    case Folder::user: return files_.userDirectory(out);
    case Folder::documents: return files_.documentsDirectory(out);
    case Folder::desktop: return files_.desktopDirectory(out);
    case Folder::caches: return files_.cachesDirectory(out);
    case Folder::applicationStorageRoot: return files_.applicationStorageBase(out);
    case Folder::temporary: return files_.tempDirectory(out);
    }
    return false;
}

bool PlatformFileAccess::createTemporary(bool directory, storage::SkellanFileString& out)
{
    storage::SkellanFileString folder;
    if (!files_.tempDirectory(folder) || !files_.createDirectories(folder))
        return false;
    return directory ? files_.createTempDirectory(out) : files_.createTempFile(out);
}

bool PlatformFileAccess::resolvedPath(const storage::SkellanFileString& path, storage::SkellanFileString& out)
{
    // The longest existing prefix is resolved by the system; what does not exist yet cannot be a
    // link and is kept as written.
    storage::SkellanFileString existing = path;
    std::string missing;
    char resolved[PATH_MAX];
    while (!realpath(existing.utf8(), resolved)) {
        // A link that leads nowhere could still be followed by a later create.
        struct stat info;
        if (lstat(existing.utf8(), &info) == 0)
            return false;
        storage::SkellanFileString last;
        if (existing.isEmpty() || !existing.splitLastComponent(&last))
            return false;
        if (last.text() == ".." || last.text() == ".")
            return false;
        missing = "/" + last.text() + missing;
        if (existing.isEmpty())
            existing = storage::SkellanFileString("/");
    }
    const std::string base = resolved;
    out = storage::SkellanFileString((base == "/" && !missing.empty() ? std::string() : base) + missing);
    return true;
}

bool PlatformFileAccess::fileSize(const storage::SkellanFileString& path, int64_t* out)
{
    if (files_.fileSize(path, out))
        return true;
    files_.setLastError(kDoesNotExist);
    return false;
}

bool PlatformFileAccess::deleteFile(const storage::SkellanFileString& path)
{
    if (files_.isDirectory(path)) {
        files_.setLastError(kNotAFile);
        return false;
    }
    return files_.deleteFile(path);
}

bool PlatformFileAccess::existingDirectory(const storage::SkellanFileString& path)
{
    if (!files_.exists(path)) {
        files_.setLastError(kDoesNotExist);
        return false;
    }
    if (!files_.isDirectory(path)) {
        files_.setLastError(kNotADirectory);
        return false;
    }
    return true;
}

bool PlatformFileAccess::deleteDirectory(const storage::SkellanFileString& path, bool contents)
{
    if (!existingDirectory(path))
        return false;
    return contents ? files_.deleteDirectoryTree(path) : files_.removeDirectory(path);
}

bool PlatformFileAccess::list(const storage::SkellanFileString& path, std::vector<api::FileEntry>& out)
{
    out.clear();
    if (!existingDirectory(path))
        return false;
    DirectoryEntry entry;
    std::unique_ptr<DirectoryListing> listing = files_.openDirectory(path, entry);
    if (!listing)
        return true;
    do
        out.push_back({entry.name.text(), entry.isDirectory == 1});
    while (files_.nextDirectoryEntry(*listing, entry));
    return files_.closeDirectory(std::move(listing));
}

int32_t PlatformFileAccess::systemCodePage()
{
    const host::Host* running = host::Host::current();
    return running ? int32_t(running->config().profile.systemCodePage) : 10000;
}

} // namespace platform
