#pragma once

#include "api/natives/storage/FileAccess.h"
#include "api/natives/storage/FileStreamBase.h"

#include "storage/SkellanFileString.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace api {

// The stream behind FileStream.openAsync. A worker thread of its own opens the file, reads ahead
// into memory and writes the queued bytes, while script on the main thread reads what has
// arrived, queues writes and moves the position without waiting on the file. The worker tells
// the main thread through one notice at a time on the player's message queue, which turns the
// owed news into "progress", "outputProgress", "complete", "close" and "ioError". The stream
// keeps its owner alive while events are still due and writes every queued byte even when the
// owner has gone.
class AsyncFileStream final : public FileStreamBase {
public:
    static constexpr uint32_t kReadBlock = 8192;
    static constexpr uint32_t kWritePass = 65536;
    static constexpr uint64_t kUnbounded = UINT64_MAX;

    AsyncFileStream(FileStreamObject& owner, player::CorePlayer& player, storage::SkellanFileString path, uint32_t mode,
                    std::unique_ptr<FileAccess> files);
    ~AsyncFileStream() override;

    void start();
    // Main thread, from the notice.
    void deliverNotices();

    uint32_t bytesAvailable() override;
    void read(void* bytes, uint32_t count) override;
    void write(const void* bytes, uint32_t count) override;
    void setPosition(uint64_t position) override;
    uint64_t getPosition() override;
    void truncate() override;
    void refreshKeepAlive() override;
    void closeStream() override;
    void setReadAhead(uint64_t bytes) override;
    void beginShutdown() override;
    void waitForShutdown(int32_t remainingMs, int32_t limitMs) override;

private:
    struct WriteChunk {
        int64_t offset = 0;
        std::vector<uint8_t> data;
        size_t written = 0;
        bool truncateAfter = false;
    };
    enum class Job { stop, write, close, read, wait };

    void run();
    Job chooseJob(std::unique_lock<std::mutex>& lock);
    void readStep(StreamFile& file, std::unique_lock<std::mutex>& lock);
    // False when the worker must stop.
    bool writeStep(StreamFile& file, std::unique_lock<std::mutex>& lock);
    void reportProgress(bool output, std::unique_lock<std::mutex>& lock);
    void postNotice();
    void keepAliveLocked();
    void queueBytes(const uint8_t* bytes, uint32_t count, int64_t offset);
    void dropRead(size_t count);
    size_t buffered() const { return readBuffer_.size() - readOffset_; }
    bool reading() const { return (openMode_ & FileAccess::kRead) != 0; }
    bool writing() const { return (openMode_ & FileAccess::kWrite) != 0; }
    bool appending() const { return (openMode_ & FileAccess::kAppend) != 0; }
    bool updating() const { return reading() && writing(); }

    const storage::SkellanFileString path_;
    const uint32_t openMode_;
    std::unique_ptr<FileAccess> files_;

    std::mutex monitor_;
    std::condition_variable condition_;
    std::vector<uint8_t> readBuffer_;
    size_t readOffset_ = 0;
    std::deque<std::unique_ptr<WriteChunk>> queue_;
    int64_t totalQueued_ = 0;
    int64_t pending_ = 0;
    bool closeRequested_ = false;
    bool readEnded_ = false;
    bool readingActive_ = false;
    bool opening_ = false;
    int64_t position_ = 0;
    uint64_t readAhead_ = kUnbounded;
    bool noticePosted_ = false;
    bool workerWaiting_ = false;
    bool aborted_ = false;
    bool stopNow_ = false;
    bool progressPending_ = false;
    bool closedPending_ = false;
    bool endPending_ = false;
    bool outputProgressPending_ = false;
    int32_t error_ = 0;
    int32_t unheardReports_ = 0;
    int64_t fileLength_ = 0;
    bool finished_ = true;
    std::thread worker_;
};

} // namespace api
