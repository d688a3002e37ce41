#include "player/core/script/ScriptTimeout.h"

#include "platform/host/core/Clock.h"

namespace player {

ScriptTimeout::ScriptTimeout(Expired expired, void* context) : expired_(expired), context_(context) {}

ScriptTimeout::~ScriptTimeout()
{
    stopWatchdog();
}

uint32_t ScriptTimeout::nowMs()
{
    return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000u);
}

void ScriptTimeout::startWatchdog(uint32_t pollMicros)
{
    if (!thread_)
        thread_ = vm::TimerThread::start(pollMicros, this);
}

void ScriptTimeout::stopWatchdog()
{
    if (thread_) {
        vm::TimerThread::stop(thread_);
        thread_ = nullptr;
    }
}

void ScriptTimeout::enterScript(int32_t limitMs)
{
    // The depth is the player thread's own: only the outermost entry takes the lock.
    if (depth_++ != 0)
        return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    deadline_ = nowMs() + uint32_t(limitMs);
    armed_ = true;
    paused_ = false;
}

void ScriptTimeout::leaveScript()
{
    if (depth_ == 0 || --depth_ != 0)
        return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    armed_ = false;
}

void ScriptTimeout::pause()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (paused_)
        return;
    pauseStart_ = nowMs();
    paused_ = true;
}

void ScriptTimeout::resume()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!paused_)
        return;
    const uint32_t now = nowMs();
    if (armed_ && int32_t(now - pauseStart_) > 0)
        deadline_ += now - pauseStart_;
    paused_ = false;
}

void ScriptTimeout::disarm()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    armed_ = false;
}

bool ScriptTimeout::fired()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return fired_;
}

void ScriptTimeout::rearmAfterTimeout(int32_t limitMs)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    fired_ = true;
    deadline_ = nowMs() + uint32_t(limitMs);
    armed_ = true;
    paused_ = false;
}

bool ScriptTimeout::poll()
{
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // Tick counts wrap: the deadline has passed when the difference turns positive.
        if (!armed_ || paused_ || suppressed || int32_t(nowMs() - deadline_) <= 0)
            return false;
        armed_ = false;
    }
    expired_(context_);
    return true;
}

} // namespace player
