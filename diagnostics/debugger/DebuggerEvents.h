#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace diag {

// What the socket thread hands to a session's player thread.
struct DebuggerEvent {
    enum Kind : int32_t { kMessage = 0, kClosed = 1, kConnectResult = 2 };

    Kind kind = kMessage;
    // Connect results: 0 connected, anything else failed.
    int32_t status = 0;
    uint32_t type = 0;
    std::vector<uint8_t> payload;
};

// One session's incoming events, in arrival order. Waiting sleeps on a condition, so a halted
// player wakes as soon as the client speaks.
class DebuggerEventQueue
{
public:
    void push(DebuggerEvent event);
    bool pop(DebuggerEvent& out);
    // Waits until an event is queued or the time passes; true when one is queued.
    bool waitFor(uint32_t milliseconds);

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<DebuggerEvent> events_;
};

} // namespace diag
