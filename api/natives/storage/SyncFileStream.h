#pragma once

#include "api/natives/storage/FileAccess.h"
#include "api/natives/storage/FileErrors.h"
#include "api/natives/storage/FileStreamBase.h"

#include <cstdint>
#include <memory>

namespace api {

// The stream behind FileStream.open: every operation runs on the main thread and is done when
// it returns. One 4096-byte buffer, aligned to the file's blocks, serves reading and writing;
// written bytes reach the file when the buffer fills, before any read or move, at close, and at
// the latest on the next drain of the message queue.
class SyncFileStream final : public FileStreamBase {
public:
    static constexpr uint32_t kBlockSize = 4096;

    SyncFileStream(FileStreamObject& owner, player::CorePlayer& player, uint32_t mode, std::unique_ptr<FileAccess> files);
    ~SyncFileStream() override;

    // False when the file cannot be opened; openError tells why.
    bool open(const storage::SkellanFileString& path);
    int32_t openError() const { return files_ ? files_->lastError() : fileerror::kFileIOError; }

    uint32_t bytesAvailable() override;
    void read(void* bytes, uint32_t count) override;
    void write(const void* bytes, uint32_t count) override;
    void setPosition(uint64_t position) override;
    uint64_t getPosition() override { return uint64_t(position_); }
    void truncate() override;
    void closeStream() override;
    void beginShutdown() override { shutDown(); }

    // The deferred flush, from the message queue.
    void deliverFlush();

private:
    uint32_t readSome(uint8_t* destination, uint32_t count);
    uint32_t writeSome(const uint8_t* source, uint32_t count);
    void seekToPosition();
    // False with the handle's error in failedFlush_ when the bytes could not be written.
    bool flushBuffer();
    void flushOrRaise();
    // A deferred flush that failed is raised by the next operation that can raise it.
    void raisePendingFailure();
    bool appending() const { return (mode_ & FileAccess::kAppend) != 0; }

    std::unique_ptr<FileAccess> files_;
    std::unique_ptr<StreamFile> handle_;
    int64_t position_ = 0;
    int64_t length_ = 0;
    uint8_t buffer_[kBlockSize];
    uint32_t cursor_ = 0;
    uint32_t limit_ = 0;
    bool dirty_ = false;
    bool flushPosted_ = false;
    int32_t failedFlush_ = 0;
};

} // namespace api
