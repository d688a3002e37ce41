#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace vm {

class Isolate;

// The thread that carries one isolate, with a 2 MiB stack, named
// "Thread-" and a process-wide count. The thread
// detaches itself when the isolate's run ends; join waits for that end.
class VMThread {
public:
    static constexpr size_t kStackSize = 0x200000;

    explicit VMThread(Isolate* runnable);
    ~VMThread();
    VMThread(const VMThread&) = delete;
    VMThread& operator=(const VMThread&) = delete;

    bool start();
    void join();
    bool isCallingThread() const;
    // The VMThread of the calling thread, or null.
    static VMThread* current();

private:
    enum State { kCreated, kRunning, kFinished };

    static void* body(void* thread);

    Isolate* runnable_;
    std::string name_;
    pthread_t handle_ {};
    State state_ = kCreated;
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t joiners_ = 0;
};

} // namespace vm
