#include "platform/ios/base/PlatformFileManager.h"

#include "platform/ios/base/PlatformFileHandle.h"
#include "player/CTFile.h"
#include "player/SkellanString.h"

#include <algorithm>

namespace platform {

namespace {

using Path = PlatformFile::Path;

class HandleFile final : public player::CTFile
{
public:
    HandleFile(player::CTFileManager& owner, std::unique_ptr<PlatformFileHandle> handle)
        : CTFile(owner), handle_(std::move(handle))
    {
    }

    std::size_t write(const void* bytes, std::size_t count) override
    {
        std::size_t written = 0;
        while (handle_ && written < count) {
            uint32_t chunk = uint32_t(std::min<std::size_t>(count - written, 1u << 30));
            if (!handle_->write(static_cast<const char*>(bytes) + written, chunk))
                break;
            written += chunk;
        }
        return written;
    }
    void close() override { handle_.reset(); }
    std::int64_t size() override
    {
        int64_t bytes = -1;
        return handle_ && handle_->size(&bytes) ? bytes : -1;
    }
    bool read(void* buffer, std::size_t length, std::size_t* bytesRead) override
    {
        *bytesRead = 0;
        while (handle_ && *bytesRead < length) {
            uint32_t done = 0;
            uint32_t chunk = uint32_t(std::min<std::size_t>(length - *bytesRead, 1u << 30));
            if (!handle_->read(static_cast<char*>(buffer) + *bytesRead, chunk, &done))
                return false;
            if (done == 0)
                break;
            *bytesRead += done;
        }
        return handle_ != nullptr;
    }
    const char* path() const override { return handle_ ? handle_->path().utf8() : ""; }

private:
    std::unique_ptr<PlatformFileHandle> handle_;
};

} // namespace

std::unique_ptr<player::CTFile> PlatformFileManager::openForWrite(const char* path, int mode)
{
    uint32_t flags = PlatformFile::kWrite | PlatformFile::kCreate
        | (mode == kCreateOrTruncate ? uint32_t(PlatformFile::kTruncate) : uint32_t(PlatformFile::kAtEnd));
    std::unique_ptr<PlatformFileHandle> handle = files_.open(Path(path), flags);
    if (!handle)
        return nullptr;
    return std::make_unique<HandleFile>(*this, std::move(handle));
}

std::unique_ptr<player::CTFile> PlatformFileManager::openForRead(const char* path)
{
    std::unique_ptr<PlatformFileHandle> handle = files_.open(Path(path), PlatformFile::kRead);
    if (!handle)
        return nullptr;
    return std::make_unique<HandleFile>(*this, std::move(handle));
}

bool PlatformFileManager::exists(const char* path)
{
    return files_.exists(Path(path));
}

bool PlatformFileManager::deleteFile(const char* path)
{
    return files_.deleteFile(Path(path));
}

bool PlatformFileManager::libraryFolder(player::SkellanString& out)
{
    Path home;
    files_.homeDirectory(home);
    home.appendComponent(Path("Library"));
    out.assignCString(home.utf8());
    return true;
}

bool PlatformFileManager::applicationFolder(player::SkellanString& out)
{
    Path bundle;
    if (!getBundlePath(bundle) || bundle.isEmpty())
        return false;
    out.assignCString(bundle.utf8());
    return true;
}

bool PlatformFileManager::createFolder(const char* path)
{
    return files_.createDirectories(Path(path));
}

bool PlatformFileManager::diskSpace(const char* path, double* freeBytes, double* totalBytes)
{
    return files_.volumeSpace(Path(path), freeBytes, totalBytes);
}

bool PlatformFileManager::resolveLinkStep(const char* path, player::SkellanString& out)
{
    Path resolved(path);
    if (files_.isSymbolicLink(resolved)) {
        if (!files_.canonicalPath(resolved))
            return false;
    } else if (!files_.exists(resolved)) {
        return false;
    }
    out.assignCString(resolved.utf8());
    return true;
}

bool PlatformFileManager::redirectStandardError(const char* path, bool truncate)
{
    return files_.redirectStandardError(Path(path), truncate);
}

} // namespace platform
