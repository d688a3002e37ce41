#include "platform/ios/base/PlatformFileAccess.h"

#include "platform/ios/base/PlatformFileHandle.h"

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

} // namespace platform
