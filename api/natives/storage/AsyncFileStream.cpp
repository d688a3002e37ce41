#include "api/natives/storage/AsyncFileStream.h"

#include "api/natives/storage/FileErrors.h"
#include "api/natives/net/NetText.h"
#include "api/natives/storage/FileStreamObject.h"

#include "player/core/NetworkASyncMessageImpl.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>

namespace api {

using namespace fileerror;
namespace {

constexpr size_t kChunkJoinLimit = 8192;
// After this many further reports with the last one still unheard, the worker waits for the
// main thread before each further block.
constexpr int32_t kUnheardReportLimit = 3;
constexpr int32_t kStopNowMs = 1999;

class FileStreamNotice final : public player::NetworkASyncMessageImpl {
public:
    void deliver(player::NetworkASync* target) override { static_cast<AsyncFileStream*>(target)->deliverNotices(); }
};

} // namespace

AsyncFileStream::AsyncFileStream(FileStreamObject& owner, player::CorePlayer& player, storage::SkellanFileString path, uint32_t mode,
                                 std::unique_ptr<FileAccess> files)
    : FileStreamBase(owner, player, mode), path_(std::move(path)), openMode_(mode), files_(std::move(files))
{
}

AsyncFileStream::~AsyncFileStream()
{
    {
        std::lock_guard<std::mutex> hold(monitor_);
        stopNow_ = true;
        closeRequested_ = true;
    }
    condition_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void AsyncFileStream::start()
{
    std::lock_guard<std::mutex> hold(monitor_);
    idle = false;
    finished_ = false;
    opening_ = true;
    if (updating())
        postNotice();
    keepAliveLocked();
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        error_ = kInsufficientResources;
        postNotice();
        finished_ = true;
        idle = true;
    }
}

void AsyncFileStream::postNotice()
{
    if (noticePosted_)
        return;
    noticePosted_ = true;
    postMessage(new FileStreamNotice);
}

void AsyncFileStream::run()
{
    std::unique_ptr<StreamFile> file;
    if (files_) {
        if (writing())
            files_->createParentDirectories(path_);
        file = files_->open(path_, openMode_);
    }
    std::unique_lock<std::mutex> lock(monitor_);
    opening_ = false;
    if (!file) {
        error_ = files_ && files_->lastError() ? files_->lastError() : kFileIOError;
        postNotice();
    } else {
        if (reading()) {
            readingActive_ = !writing();
            file->size(&fileLength_);
        }
        postNotice();
        bool closing = false;
        while (!error_ && !closing) {
            switch (chooseJob(lock)) {
            case Job::stop:
                closing = true;
                break;
            case Job::close:
                closing = true;
                break;
            case Job::write:
                if (!writeStep(*file, lock))
                    closing = true;
                break;
            case Job::read:
                readStep(*file, lock);
                break;
            case Job::wait:
                break;
            }
        }
        lock.unlock();
        file.reset();
        lock.lock();
        if (!aborted_ && !error_)
            closedPending_ = true;
        if (!aborted_)
            postNotice();
    }
    finished_ = true;
    idle = true;
}

AsyncFileStream::Job AsyncFileStream::chooseJob(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        if (stopNow_)
            return Job::stop;
        if (!queue_.empty())
            return Job::write;
        if (closeRequested_ || aborted_)
            return Job::close;
        if (readingActive_ && !readEnded_ && buffered() < readAhead_)
            return Job::read;
        if (writing() && !readingActive_)
            postNotice();
        condition_.wait(lock);
    }
}

void AsyncFileStream::readStep(StreamFile& file, std::unique_lock<std::mutex>& lock)
{
    const int64_t target = position_ + int64_t(buffered());
    lock.unlock();
    int64_t at = 0;
    bool sought = true;
    if (!file.seek(0, 0, &at) || at != target)
        sought = file.seek(target, StreamFile::kFromStart, &at);
    uint8_t block[kReadBlock];
    uint32_t count = 0;
    const bool readOk = sought && file.read(block, kReadBlock, &count);
    const int32_t readError = readOk ? 0 : file.lastError();
    lock.lock();
    if (!sought) {
        readEnded_ = endPending_ = true;
        postNotice();
        return;
    }
    if (!readOk) {
        error_ = readError ? readError : kFileIOError;
        return;
    }
    if (!count) {
        readEnded_ = endPending_ = true;
        postNotice();
        return;
    }
    // What the main thread already holds or has moved past since the read began is dropped.
    const int64_t skip = position_ + int64_t(buffered()) - target;
    if (skip >= 0 && skip < int64_t(count)) {
        readBuffer_.insert(readBuffer_.end(), block + skip, block + count);
        reportProgress(false, lock);
    }
}

bool AsyncFileStream::writeStep(StreamFile& file, std::unique_lock<std::mutex>& lock)
{
    std::unique_ptr<WriteChunk> chunk = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    int64_t at = 0;
    bool sought = true;
    if (appending())
        sought = file.seek(0, StreamFile::kFromEnd, &at);
    else if (!file.seek(0, 0, &at) || at != chunk->offset)
        sought = file.seek(chunk->offset, StreamFile::kFromStart, &at);
    if (!sought) {
        const int32_t seekError = file.lastError();
        lock.lock();
        error_ = seekError ? seekError : kFileIOError;
        return false;
    }
    do {
        const uint32_t pass = uint32_t(std::min<size_t>(chunk->data.size() - chunk->written, kWritePass));
        const bool wrote = !pass || file.writeIfSpace(chunk->data.data() + chunk->written, pass);
        const int32_t writeError = wrote ? 0 : file.lastError();
        if (wrote)
            chunk->written += pass;
        const bool emptied = chunk->written == chunk->data.size();
        if (wrote && emptied && chunk->truncateAfter)
            file.truncate();
        lock.lock();
        readingActive_ = false;
        if (!wrote) {
            error_ = writeError ? writeError : kInsufficientSpace;
            return false;
        }
        pending_ -= pass;
        if (pass && !aborted_)
            reportProgress(true, lock);
        if (emptied)
            return true;
        const bool stop = stopNow_;
        lock.unlock();
        if (stop) {
            lock.lock();
            return true;
        }
    } while (true);
}

void AsyncFileStream::reportProgress(bool output, std::unique_lock<std::mutex>& lock)
{
    bool& pending = output ? outputProgressPending_ : progressPending_;
    if (!pending) {
        pending = true;
        postNotice();
        unheardReports_ = 0;
        return;
    }
    if (unheardReports_++ >= kUnheardReportLimit && !aborted_) {
        workerWaiting_ = true;
        condition_.wait(lock);
        workerWaiting_ = false;
    }
}

void AsyncFileStream::deliverNotices()
{
    FileStreamObject* owner = this->owner();
    std::unique_lock<std::mutex> lock(monitor_);
    noticePosted_ = false;
    if (!owner)
        return;
    if (updating() && !readingActive_ && queue_.empty()) {
        readingActive_ = true;
        condition_.notify_all();
    }
    bool willClose = false;
    int32_t error = 0;
    if (error_) {
        error = error_;
        error_ = 0;
        endPending_ = outputProgressPending_ = progressPending_ = false;
        willClose = true;
    }
    bool progress = false;
    uint64_t bytesLoaded = 0;
    if (progressPending_ || endPending_) {
        bytesLoaded = uint64_t(position_) + buffered();
        progress = buffered() != 0 || (progressPending_ && endPending_);
        progressPending_ = false;
    }
    bool outputProgress = false;
    const uint64_t bytesPending = uint64_t(pending_);
    const uint64_t bytesTotal = uint64_t(totalQueued_);
    if (outputProgressPending_) {
        outputProgressPending_ = false;
        outputProgress = true;
    }
    const bool complete = endPending_;
    endPending_ = false;
    bool closeEvent = false;
    if (closedPending_) {
        closedPending_ = false;
        closeEvent = true;
        willClose = true;
    }
    const uint64_t total = uint64_t(fileLength_);
    lock.unlock();
    if (willClose)
        detach();

    vm::VMCore* core = owner->core();
    if (error)
        owner->dispatchFileIOErrorEvent(core->internStringLatin1("ioError"), false, false, error,
                                        NetText::stringOf(core, path_.text()));
    if (progress)
        owner->dispatchProgressEvent(core->internStringLatin1("progress"), false, false, bytesLoaded, total);
    if (outputProgress)
        owner->dispatchProgressEvent(core->internStringLatin1("outputProgress"), false, false, bytesPending, bytesTotal);
    if (complete)
        owner->dispatchSimpleEvent(core->internStringLatin1("complete"), false, false);
    if (closeEvent)
        owner->dispatchSimpleEvent(core->internStringLatin1("close"), false, false);

    lock.lock();
    if (workerWaiting_)
        condition_.notify_all();
    if (willClose) {
        lock.unlock();
        shutDown();
        return;
    }
    keepAliveLocked();
}

void AsyncFileStream::refreshKeepAlive()
{
    std::lock_guard<std::mutex> hold(monitor_);
    keepAliveLocked();
}

// With the monitor held, on the main thread.
void AsyncFileStream::keepAliveLocked()
{
    FileStreamObject* owner = this->owner();
    bool hold = false;
    if (owner && !closed) {
        hold = noticePosted_ || !queue_.empty() || opening_
               || (owner->listensFor(FileStreamObject::Listener::close) && (closeRequested_ || closedPending_))
               || ((owner->listensFor(FileStreamObject::Listener::ioError) || owner->listensFor(FileStreamObject::Listener::complete)
                    || owner->listensFor(FileStreamObject::Listener::progress))
                   && reading() && !readEnded_ && buffered() < readAhead_);
    }
    holdOwner(hold);
}

uint32_t AsyncFileStream::bytesAvailable()
{
    std::lock_guard<std::mutex> hold(monitor_);
    return uint32_t(std::min<size_t>(buffered(), UINT32_MAX));
}

void AsyncFileStream::read(void* bytes, uint32_t count)
{
    std::unique_lock<std::mutex> lock(monitor_);
    if (buffered() < count) {
        lock.unlock();
        throwEOFError();
    }
    const bool wasFull = buffered() >= readAhead_;
    std::memcpy(bytes, readBuffer_.data() + readOffset_, count);
    dropRead(count);
    position_ += count;
    if (wasFull && buffered() < readAhead_)
        condition_.notify_all();
}

void AsyncFileStream::dropRead(size_t count)
{
    readOffset_ += count;
    if (readOffset_ == readBuffer_.size()) {
        readBuffer_.clear();
        readOffset_ = 0;
    } else if (readOffset_ > readBuffer_.size() / 2) {
        readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + std::ptrdiff_t(readOffset_));
        readOffset_ = 0;
    }
}

void AsyncFileStream::write(const void* bytes, uint32_t count)
{
    if (!count)
        return;
    std::lock_guard<std::mutex> hold(monitor_);
    const bool wasEmpty = queue_.empty();
    if (appending()) {
        queueBytes(static_cast<const uint8_t*>(bytes), count, 0);
    } else {
        dropRead(std::min<size_t>(count, buffered()));
        queueBytes(static_cast<const uint8_t*>(bytes), count, position_);
        position_ += count;
    }
    if (wasEmpty)
        condition_.notify_all();
    keepAliveLocked();
}

void AsyncFileStream::queueBytes(const uint8_t* bytes, uint32_t count, int64_t offset)
{
    WriteChunk* tail = queue_.empty() ? nullptr : queue_.back().get();
    const bool joins = tail && !tail->truncateAfter && tail->data.size() <= kChunkJoinLimit
                       && (appending() || tail->offset + int64_t(tail->data.size()) == offset);
    if (!joins) {
        queue_.push_back(std::make_unique<WriteChunk>());
        queue_.back()->offset = offset;
        tail = queue_.back().get();
    }
    tail->data.insert(tail->data.end(), bytes, bytes + count);
    totalQueued_ += count;
    pending_ += count;
}

void AsyncFileStream::setPosition(uint64_t position)
{
    if (appending())
        raise(vm::kClassIllegalOperationError, 2037);
    std::lock_guard<std::mutex> hold(monitor_);
    const int64_t target = int64_t(std::min<uint64_t>(position, INT64_MAX));
    const int64_t distance = target - position_;
    if (distance >= 1 && distance < int64_t(buffered())) {
        dropRead(size_t(distance));
        progressPending_ = true;
        postNotice();
    } else {
        readBuffer_.clear();
        readOffset_ = 0;
    }
    readEnded_ = endPending_ = false;
    position_ = target;
    condition_.notify_all();
    if (updating())
        postNotice();
    keepAliveLocked();
}

uint64_t AsyncFileStream::getPosition()
{
    std::lock_guard<std::mutex> hold(monitor_);
    return uint64_t(position_);
}

void AsyncFileStream::truncate()
{
    std::lock_guard<std::mutex> hold(monitor_);
    const bool wasEmpty = queue_.empty();
    WriteChunk* tail = wasEmpty ? nullptr : queue_.back().get();
    if (tail && !appending() && tail->offset + int64_t(tail->data.size()) == position_) {
        tail->truncateAfter = true;
    } else {
        queue_.push_back(std::make_unique<WriteChunk>());
        queue_.back()->offset = position_;
        queue_.back()->truncateAfter = true;
    }
    if (wasEmpty)
        condition_.notify_all();
}

void AsyncFileStream::setReadAhead(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(monitor_);
    readAhead_ = bytes;
    condition_.notify_all();
}

void AsyncFileStream::closeStream()
{
    {
        std::lock_guard<std::mutex> hold(monitor_);
        closeRequested_ = true;
        condition_.notify_all();
        keepAliveLocked();
    }
    closed_ = true;
}

// Player shutdown: no more notices; the queued bytes are still written.
void AsyncFileStream::beginShutdown()
{
    shutDown();
    std::lock_guard<std::mutex> hold(monitor_);
    aborted_ = true;
    condition_.notify_all();
}

void AsyncFileStream::waitForShutdown(int32_t remainingMs, int32_t)
{
    std::lock_guard<std::mutex> hold(monitor_);
    aborted_ = true;
    if (remainingMs <= kStopNowMs)
        stopNow_ = true;
    condition_.notify_all();
}

} // namespace api
