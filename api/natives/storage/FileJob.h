#pragma once

#include "api/natives/storage/FileAccess.h"

#include "gc/HeldObject.h"
#include "player/core/ASyncOwner.h"
#include "player/core/NetworkASync.h"
#include "storage/SkellanFileString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace api {

class FileObject;

// One asynchronous operation of a File: the work runs on a thread of its own on copies of the
// paths, touching no script object; the outcome returns through the player's message queue and
// reaches the File as one event. Detaching (cancel, the File's end, the end of the movie that
// started it) drops the outcome.
class FileJob final : public player::NetworkASync, private player::ASyncAuxiliary {
public:
    enum class Kind { deleteFile, deleteDirectory, trash, copy, move, listing };

    FileJob(FileObject& file, player::CorePlayer& player, std::unique_ptr<FileAccess> files, Kind kind,
            storage::SkellanFileString path, storage::SkellanFileString destination = {}, bool flag = false);
    ~FileJob() override;

    player::ASyncAuxiliary* auxiliary() override { return this; }

    Kind kind() const { return kind_; }
    void start();
    void detach();
    // Main thread, from the job's message.
    void finish();

    // The work of a job, on any thread; 0 or the error id.
    static int32_t perform(FileAccess& files, Kind kind, const storage::SkellanFileString& path,
                           const storage::SkellanFileString& destination, bool flag, std::vector<FileEntry>* entries);

private:
    void cancel(int reason, int detail) override;
    FileObject* file() const;

    std::unique_ptr<FileAccess> files_;
    const Kind kind_;
    const storage::SkellanFileString path_;
    const storage::SkellanFileString destination_;
    const bool flag_;
    int32_t error_ = 0;
    std::vector<FileEntry> entries_;
    std::thread worker_;
    std::atomic<bool> detached_ {false};
    gc::HeldObject file_;
};

} // namespace api
