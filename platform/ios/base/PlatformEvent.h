#pragma once

#include <pthread.h>

#include <cstdint>

namespace platform {

// An auto-reset event: each signal releases one wait.
class PlatformEvent
{
public:
    static constexpr uint32_t kForever = 4294967295u;

    explicit PlatformEvent(void* owner = nullptr);
    ~PlatformEvent();
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    void signal();
    // True on time-out (the flag untouched), false when signalled (the flag cleared).
    bool wait(uint32_t timeoutMs);
    void reset();
    void* owner() const { return owner_; }

private:
    void* owner_;
    pthread_cond_t condition_;
    pthread_mutex_t mutex_;
    bool signalled_ = false;
};

} // namespace platform
