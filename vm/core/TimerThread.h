#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace vm {

// Target of the periodic timer: its first virtual operation is the tick.
class TimerTarget {
public:
    virtual void tick() = 0;

protected:
    ~TimerTarget() = default;
};

// A thread that calls its target every interval until stopped.
class TimerThread {
public:
    // Intervals below one second, in microseconds.
    static TimerThread* start(uint32_t intervalMicros, TimerTarget* target);
    // Wakes the thread and returns after it has ended; no tick happens afterwards.
    static void stop(TimerThread* timer);

private:
    TimerThread(uint32_t intervalMicros, TimerTarget* target);
    ~TimerThread();
    void run();

    std::atomic<uint32_t> intervalMicros;
    TimerTarget* target;
    // The waits between ticks end early when stop signals.
    pthread_mutex_t mutex;
    pthread_cond_t wake;
    std::thread thread;
};

} // namespace vm
