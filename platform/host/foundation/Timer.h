#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ns {

class RunLoop;

// NSTimer / CFRunLoopTimer. Repeating fire dates stay on their grid (first fire date + k x
// interval); a timer late by several periods fires once and resumes on the grid. Timers of equal
// fire dates fire in the order they were made. invalidate() works inside the callback.
class Timer : public std::enable_shared_from_this<Timer>
{
public:
    using Callback = std::function<void(Timer&)>;

    // First fire date now + interval; not yet in any loop.
    static std::shared_ptr<Timer> create(double seconds, bool repeats, Callback callback);
    // The same timer added to the calling thread's loop in the default mode.
    static std::shared_ptr<Timer> scheduled(double seconds, bool repeats, Callback callback);
    // A timer on the grid k x interval of the host clock (display links).
    static std::shared_ptr<Timer> onGrid(uint64_t intervalNanoseconds, Callback callback);

    void invalidate();
    bool isValid() const;
    // Monotonic nanoseconds of the host clock.
    uint64_t fireDate() const;
    void setFireDate(uint64_t monotonicNanoseconds);
    uint64_t intervalNanoseconds() const { return interval_; }
    bool repeats() const { return repeats_; }

private:
    friend class RunLoop;
    struct Made;
    Timer(uint64_t interval, bool repeats, Callback callback);

    uint64_t interval_;
    bool repeats_;
    Callback callback_;
    uint64_t order_;
    uint64_t fireDate_ = 0;
    bool valid_ = true;
    bool inLoop_ = false;
    RunLoop* loop_ = nullptr;
    uint64_t modes_ = 0;
};

} // namespace platform::ns
