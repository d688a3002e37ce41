#pragma once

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
    // Returns after the thread has ended; no tick happens afterwards.
    static void stop(TimerThread* timer);

private:
    TimerThread(uint32_t intervalMicros, TimerTarget* target);
    void run();

    std::atomic<uint32_t> intervalMicros;
    TimerTarget* target;
    std::thread thread;
};

} // namespace vm
