#pragma once

#include "platform/ios/base/ISkellanFile.h"
#include "platform/ios/base/ISkellanFileAppendOnly.h"

namespace platform {

class PlatformFile;

// An open file of PlatformFile. Its position is its own; the descriptor's offset follows it
// lazily (filePosition) before each read or write.
class PlatformFileHandle final : public ISkellanFile, public ISkellanFileAppendOnly
{
public:
    PlatformFileHandle(PlatformFile* owner, int fd, storage::SkellanFileString path, int64_t position);
    ~PlatformFileHandle() override;

    bool position(int64_t* out) override;
    bool size(int64_t* out) override;
    bool seek(int64_t offset, int32_t origin, int64_t* out) override;
    bool read(void* buffer, uint32_t count, uint32_t* done) override;
    const storage::SkellanFileString& path() const override { return path_; }
    int32_t lastError() const override { return lastError_; }
    bool truncate() override;
    bool writeIfSpace(const void* buffer, uint32_t length) override;
    bool flush() override;
    bool appendIfSpace(const void* buffer, uint32_t length) override;
    bool write(const void* buffer, uint32_t length) override;
    bool append(const void* buffer, uint32_t length) override;
    void setDeleteOnClose(bool flag) override { deleteOnClose_ = flag; }

private:
    bool syncFilePosition(bool force);
    bool hasSpace();
    int64_t seekToEnd();

    PlatformFile* owner_;
    int fd_;
    storage::SkellanFileString path_;
    bool deleteOnClose_ = false;
    int64_t position_;
    int64_t filePosition_;
    int64_t size_;
    int32_t lastError_ = 0;
};

} // namespace platform
