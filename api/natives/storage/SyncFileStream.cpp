#include "api/natives/storage/SyncFileStream.h"

#include "api/natives/storage/FileErrors.h"
#include "player/core/NetworkASyncMessageImpl.h"

#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>

namespace api {

using namespace fileerror;
namespace {

class FlushNotice final : public player::NetworkASyncMessageImpl {
public:
    void deliver(player::NetworkASync* target) override { static_cast<SyncFileStream*>(target)->deliverFlush(); }
};

} // namespace

SyncFileStream::SyncFileStream(FileStreamObject& owner, player::CorePlayer& player, uint32_t mode, std::unique_ptr<FileAccess> files)
    : FileStreamBase(owner, player, mode), files_(std::move(files))
{
}

SyncFileStream::~SyncFileStream()
{
    closeStream();
}

bool SyncFileStream::open(const storage::SkellanFileString& path)
{
    if (!files_)
        return false;
    if (mode_ & FileAccess::kWrite)
        files_->createParentDirectories(path);
    handle_ = files_->open(path, mode_);
    if (!handle_)
        return false;
    handle_->size(&length_);
    if (appending())
        handle_->seek(0, StreamFile::kFromEnd, &position_);
    return true;
}

uint32_t SyncFileStream::bytesAvailable()
{
    if (!handle_)
        return 0;
    if (position_ >= length_)
        handle_->size(&length_);
    if (position_ >= length_)
        return 0;
    return uint32_t(std::min<int64_t>(length_ - position_, UINT32_MAX));
}

void SyncFileStream::read(void* bytes, uint32_t count)
{
    raisePendingFailure();
    if (bytesAvailable() < count)
        throwEOFError();
    auto* destination = static_cast<uint8_t*>(bytes);
    while (count) {
        const uint32_t done = readSome(destination, count);
        if (!done)
            throwEOFError();
        position_ += done;
        destination += done;
        count -= done;
    }
}

uint32_t SyncFileStream::readSome(uint8_t* destination, uint32_t count)
{
    if (dirty_ && !flushBuffer())
        return 0;
    if (cursor_ == limit_) {
        uint32_t done = 0;
        if (count > kBlockSize)
            return handle_->read(destination, count, &done) ? done : 0;
        cursor_ = limit_ = 0;
        if (!handle_->read(buffer_, kBlockSize - uint32_t(position_ % kBlockSize), &done) || !done)
            return 0;
        limit_ = done;
    }
    const uint32_t taken = std::min(count, limit_ - cursor_);
    std::memcpy(destination, buffer_ + cursor_, taken);
    cursor_ += taken;
    return taken;
}

void SyncFileStream::write(const void* bytes, uint32_t count)
{
    raisePendingFailure();
    const auto* source = static_cast<const uint8_t*>(bytes);
    while (count) {
        const uint32_t done = writeSome(source, count);
        if (!done)
            raise(vm::kClassIOError, handle_->lastError() ? handle_->lastError() : kFileIOError);
        position_ += done;
        source += done;
        count -= done;
    }
    length_ = std::max(length_, position_);
}

uint32_t SyncFileStream::writeSome(const uint8_t* source, uint32_t count)
{
    if (count > kBlockSize) {
        if (dirty_)
            flushOrRaise();
        else if (appending())
            handle_->seek(0, StreamFile::kFromEnd, &position_);
        seekToPosition();
        return handle_->write(source, count) ? count : 0;
    }
    if (!dirty_) {
        seekToPosition();
        cursor_ = 0;
        limit_ = kBlockSize - uint32_t(position_ % kBlockSize);
    }
    const uint32_t taken = std::min(limit_ - cursor_, count);
    std::memcpy(buffer_ + cursor_, source, taken);
    cursor_ += taken;
    dirty_ = true;
    if (cursor_ == limit_)
        flushOrRaise();
    if (dirty_ && !flushPosted_) {
        flushPosted_ = true;
        postMessage(new FlushNotice);
    }
    return taken;
}

void SyncFileStream::seekToPosition()
{
    if (!handle_->seek(position_, StreamFile::kFromStart, &position_))
        raise(vm::kClassIOError, handle_->lastError());
}

bool SyncFileStream::flushBuffer()
{
    if (!dirty_)
        return true;
    const uint32_t count = cursor_;
    dirty_ = false;
    cursor_ = limit_ = 0;
    if (appending()) {
        int64_t end = 0;
        handle_->seek(0, StreamFile::kFromEnd, &end);
        position_ = end + count;
    }
    if (count && !handle_->write(buffer_, count)) {
        position_ -= count;
        failedFlush_ = handle_->lastError() ? handle_->lastError() : kFileIOError;
        return false;
    }
    handle_->synchronize();
    return true;
}

void SyncFileStream::flushOrRaise()
{
    if (!flushBuffer())
        raisePendingFailure();
}

void SyncFileStream::raisePendingFailure()
{
    if (!failedFlush_ || !toplevel())
        return;
    const int32_t id = failedFlush_;
    failedFlush_ = 0;
    raise(vm::kClassIOError, id);
}

void SyncFileStream::deliverFlush()
{
    flushPosted_ = false;
    if (handle_)
        flushBuffer();
}

void SyncFileStream::setPosition(uint64_t position)
{
    if (appending())
        raise(vm::kClassIllegalOperationError, 2037);
    raisePendingFailure();
    if (dirty_)
        flushOrRaise();
    const int64_t target = int64_t(std::min<uint64_t>(position, INT64_MAX));
    const int64_t offset = target - (position_ - cursor_);
    if (offset >= 0 && offset < limit_) {
        cursor_ = uint32_t(offset);
        position_ = target;
        return;
    }
    cursor_ = limit_ = 0;
    if (!handle_->seek(target, StreamFile::kFromStart, &position_))
        raise(vm::kClassIOError, handle_->lastError());
    handle_->size(&length_);
}

void SyncFileStream::truncate()
{
    raisePendingFailure();
    flushOrRaise();
    seekToPosition();
    handle_->truncate();
    handle_->size(&length_);
}

// A flush that fails while the owner still listens is raised; once detached (the owner gone,
// another file opened, the player shutting down) there is nobody to raise it to.
void SyncFileStream::closeStream()
{
    const bool flushed = !handle_ || flushBuffer();
    handle_.reset();
    mode_ = 0;
    closed_ = true;
    if (!flushed)
        raisePendingFailure();
}

} // namespace api
