#pragma once

#include "player/TMutex.h"

#include <pthread.h>

#include <cstdint>

namespace platform {

class ThreadList;

// The runtime's one thread object. Threads are detached and stopped by polling: the body polls
// isStopRequested and calls suspendIfMarked at its safe points. The body runs inside the heap's
// entry protocol, so collections and out-of-memory aborts see it.
class TSafeThread
{
public:
    using Entry = void (*)(void* argument);
    enum Mode : int32_t { kNormal = 0, kAcceptedWithoutEffect = 1, kRaisedPriority = 2 };
    static constexpr uint32_t kStopPollMs = 20;
    static constexpr uint32_t kDestructorStopMs = 2000;

    explicit TSafeThread(int32_t kind);
    // Returns only once the body has ended.
    virtual ~TSafeThread();
    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // No status: success shows in isRunning. reserved is ignored.
    void start(Entry entry, void* argument, int32_t mode, const char* name, int32_t reserved, ThreadList* threadList);
    // True when the thread is not running at return.
    bool stop(uint32_t timeoutMs);
    bool isRunning();
    bool isStopRequested();

    void markForSuspend();
    // Called only by the thread itself: waits while marked.
    void suspendIfMarked();
    void resume();
    void cancel();

    int32_t kind() const { return kind_; }
    const char* name() const { return name_; }
    pthread_t handle() const { return thread_; }

private:
    static void* threadMain(void* self);
    void runBody();

    int32_t kind_;
    char name_[128] = {};
    bool stopRequested_ = false;
    player::TMutex lock_;
    bool running_ = false;
    Entry entry_ = nullptr;
    void* argument_ = nullptr;
    pthread_t thread_{};
    bool hasThread_ = false;
    pthread_mutex_t suspendMutex_;
    pthread_cond_t suspendCondition_;
    int32_t suspendMark_ = 0;
    ThreadList* threadList_ = nullptr;
};

} // namespace platform
