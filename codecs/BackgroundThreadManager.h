#pragma once

#include "codecs/JobPool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace codecs {

// One long-lived worker of the background pool; it runs one job at a time and never queues.
class BackgroundThread
{
public:
    BackgroundThread();
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    void startJob(JobPool::JobBody body, void* data);
    // Returns once the job has run; the thread is available again afterwards.
    void waitDone();

    std::atomic<bool> busy {false};
    std::atomic<bool> available {true};

private:
    void run();

    JobPool::JobBody body_ = nullptr;
    void* data_ = nullptr;
    bool started_ = false;
    bool done_ = false;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable doneSignal_;
    std::thread thread_;
};

// The process's pool of CPU workers, one per processor up to 16; none below 2 processors, so every
// caller then does all its work itself. Callers reserve idle threads, start a job on each, do their
// own band and wait for the reserved threads in order.
class BackgroundThreadManager final : public JobPool
{
public:
    static constexpr int kMaxThreads = 16;

    explicit BackgroundThreadManager(int processorCount);
    ~BackgroundThreadManager() override;
    BackgroundThreadManager(const BackgroundThreadManager&) = delete;
    BackgroundThreadManager& operator=(const BackgroundThreadManager&) = delete;

    // Counts (threads null) or reserves up to wanted idle threads; without includeLast the last
    // thread is never considered.
    int reserveThreads(int wanted, int* threads, bool includeLast) override;
    void startJob(int thread, JobBody body, void* data) override;
    void waitDone(int thread) override;

    bool disabled() const { return disabled_; }
    int threadCount() const { return count_; }
    // Jobs that ran on the pool's threads since it started.
    int jobsRun() const { return jobsRun_.load(); }

private:
    BackgroundThread* threads_[kMaxThreads] = {};
    int count_ = 0;
    bool disabled_ = true;
    std::atomic_flag reserving_ = ATOMIC_FLAG_INIT;
    std::atomic<int> jobsRun_ {0};
};

} // namespace codecs
