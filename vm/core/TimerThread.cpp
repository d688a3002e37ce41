#include "vm/core/TimerThread.h"

#include "platform/host/core/Clock.h"

#include <cerrno>
#include <ctime>

namespace vm {

TimerThread::TimerThread(uint32_t intervalMicros, TimerTarget* target)
    : intervalMicros(intervalMicros)
    , target(target)
{
    pthread_mutex_init(&mutex, nullptr);
    // Clock waits count on the monotonic clock.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&wake, &attributes);
    pthread_condattr_destroy(&attributes);
}

TimerThread::~TimerThread()
{
    pthread_cond_destroy(&wake);
    pthread_mutex_destroy(&mutex);
}

TimerThread* TimerThread::start(uint32_t intervalMicros, TimerTarget* target)
{
    auto* timer = new TimerThread(intervalMicros, target);
    timer->thread = std::thread([timer] { timer->run(); });
    return timer;
}

void TimerThread::run()
{
    platform::host::Clock& clock = platform::host::Clock::current();
    for (;;) {
        pthread_mutex_lock(&mutex);
        uint32_t interval = intervalMicros.load(std::memory_order_acquire);
        const uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(interval % 1000000u) * 1000u;
        while (interval != 0 && clock.waitUntil(&wake, &mutex, deadline) != ETIMEDOUT)
            interval = intervalMicros.load(std::memory_order_acquire);
        interval = intervalMicros.load(std::memory_order_acquire);
        pthread_mutex_unlock(&mutex);
        if (interval == 0)
            return;
        target->tick();
    }
}

void TimerThread::stop(TimerThread* timer)
{
    pthread_mutex_lock(&timer->mutex);
    timer->intervalMicros.store(0, std::memory_order_release);
    pthread_cond_signal(&timer->wake);
    pthread_mutex_unlock(&timer->mutex);
    timer->thread.join();
    delete timer;
}

} // namespace vm
