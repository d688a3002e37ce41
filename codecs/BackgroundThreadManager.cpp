#include "codecs/BackgroundThreadManager.h"

#include <algorithm>

namespace codecs {

BackgroundThread::BackgroundThread() : thread_([this] { run(); }) {}

BackgroundThread::~BackgroundThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    start_.notify_one();
    thread_.join();
}

void BackgroundThread::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [this] { return started_ || stop_; });
        if (stop_)
            return;
        started_ = false;
        busy.store(true);
        JobPool::JobBody body = body_;
        void* data = data_;
        lock.unlock();
        body(data);
        lock.lock();
        busy.store(false);
        done_ = true;
        doneSignal_.notify_all();
    }
}

void BackgroundThread::startJob(JobPool::JobBody body, void* data)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = body;
        data_ = data;
        done_ = false;
        started_ = true;
    }
    start_.notify_one();
}

void BackgroundThread::waitDone()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        doneSignal_.wait(lock, [this] { return done_ || stop_; });
        done_ = false;
    }
    busy.store(false);
    available.store(true);
}

BackgroundThreadManager::BackgroundThreadManager(int processorCount)
{
    if (processorCount < 2)
        return;
    count_ = std::min(processorCount, kMaxThreads);
    for (int i = 0; i < count_; ++i)
        threads_[i] = new BackgroundThread;
    disabled_ = false;
}

BackgroundThreadManager::~BackgroundThreadManager()
{
    for (BackgroundThread*& thread : threads_) {
        delete thread;
        thread = nullptr;
    }
}

int BackgroundThreadManager::reserveThreads(int wanted, int* out, bool includeLast)
{
    if (disabled_)
        return 0;
    while (reserving_.test_and_set(std::memory_order_acquire)) {
    }
    wanted = std::min(wanted, count_);
    const int candidates = includeLast ? count_ : count_ - 1;
    int found = 0;
    for (int i = 0; i < candidates && found < wanted; ++i) {
        BackgroundThread& thread = *threads_[i];
        if (thread.busy.load() || !thread.available.load())
            continue;
        if (out) {
            thread.available.store(false);
            thread.busy.store(true);
            out[found] = i;
        }
        ++found;
    }
    reserving_.clear(std::memory_order_release);
    return found;
}

void BackgroundThreadManager::startJob(int thread, JobBody body, void* data)
{
    ++jobsRun_;
    threads_[thread]->startJob(body, data);
}

void BackgroundThreadManager::waitDone(int thread)
{
    threads_[thread]->waitDone();
}

} // namespace codecs
