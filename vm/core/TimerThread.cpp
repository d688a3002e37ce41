#include "vm/core/TimerThread.h"

#include "platform/host/core/Clock.h"

namespace vm {

TimerThread::TimerThread(uint32_t intervalMicros, TimerTarget* target)
    : intervalMicros(intervalMicros)
    , target(target)
{
}

TimerThread* TimerThread::start(uint32_t intervalMicros, TimerTarget* target)
{
    auto* timer = new TimerThread(intervalMicros, target);
    timer->thread = std::thread([timer] { timer->run(); });
    return timer;
}

void TimerThread::run()
{
    for (;;) {
        uint32_t interval = intervalMicros.load(std::memory_order_acquire);
        if (interval == 0)
            return;
        platform::host::Clock::current().sleepFor(uint64_t(interval % 1000000u) * 1000u);
        if (intervalMicros.load(std::memory_order_acquire) == 0)
            return;
        target->tick();
    }
}

void TimerThread::stop(TimerThread* timer)
{
    timer->intervalMicros.store(0, std::memory_order_release);
    timer->thread.join();
    delete timer;
}

} // namespace vm
