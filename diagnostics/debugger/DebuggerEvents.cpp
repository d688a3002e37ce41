#include "diagnostics/debugger/DebuggerEvents.h"

#include <chrono>

namespace diag {

void DebuggerEventQueue::push(DebuggerEvent event)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_all();
}

bool DebuggerEventQueue::pop(DebuggerEvent& out)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (events_.empty())
        return false;
    out = std::move(events_.front());
    events_.pop_front();
    return true;
}

bool DebuggerEventQueue::waitFor(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return !events_.empty(); });
}

} // namespace diag
