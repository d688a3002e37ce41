#pragma once

#include "player/core/FrameService.h"
#include "vm/core/RCList.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace gc {
class GC;
class GCRoot;
}

namespace render {
struct ShaderProgramData;
}

namespace vm {
class VMObject;
}

namespace api {

class ShaderJobObject;

// What the workers of a started job compute: the program's output over the job's size, kept apart from
// the script objects so that no worker touches the collected heap.
struct ShaderJobWork {
    enum Target : uint8_t { Bitmap, Bytes, Numbers };

    std::shared_ptr<const render::ShaderProgramData> program;
    Target target = Bitmap;
    int32_t width = 0;
    int32_t height = 0;
    // Bytes per output row; channels per pixel for number targets.
    int32_t stride = 0;
    int32_t channels = 4;
    std::unique_ptr<uint8_t[]> output;
    // One bit per worker that finished its band; guarded by the manager's lock.
    uint32_t doneMask = 0;
    std::atomic<bool> cancelled {false};
};

// The player's shader job workers: started jobs queue in start order, every worker computes its band of
// rows of each, and the player's thread finishes a job (output copied to its target, "complete") once
// every band is done: from the frame step, or at once for a job that waits for completion.
class ShaderJobManager final : public player::FrameService {
public:
    static constexpr int32_t maxWorkers = 16;

    explicit ShaderJobManager(gc::GC* collector, int32_t workers = defaultWorkerCount());
    ~ShaderJobManager();
    ShaderJobManager(const ShaderJobManager&) = delete;
    ShaderJobManager& operator=(const ShaderJobManager&) = delete;

    // The processors, at most 16.
    static int32_t defaultWorkerCount();
    // Rows [first, end) of a job of the height that worker index of workers computes.
    static std::pair<int32_t, int32_t> band(int32_t height, int32_t workers, int32_t index);

    int32_t workerCount() const { return workers_; }
    void enqueue(ShaderJobObject* job);
    // Finishes, with their events, the jobs at the head of the queue whose bands are all done.
    void poll();
    void serviceFrame() override { poll(); }
    // Waits for every queued job's bands, then finishes them all without events.
    void waitAll();
    // Drops the queue and ends the workers.
    void shutdown();

private:
    void startWorkers();
    void workerMain(int32_t index);
    // Under the lock: the first queued job the worker has not done.
    std::shared_ptr<ShaderJobWork> nextJobForWorker(uint32_t bit) const;
    void finishCurrentJob(bool dispatch);
    static void runBand(ShaderJobWork& work, int32_t first, int32_t end);

    const int32_t workers_;
    const uint32_t fullMask_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    // The queue, head first: the script objects (kept alive while queued) and their work at the same index.
    vm::RCList<vm::VMObject> jobs_;
    std::unique_ptr<gc::GCRoot> jobsRoot_;
    std::vector<std::shared_ptr<ShaderJobWork>> work_;
};

} // namespace api
