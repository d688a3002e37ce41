#pragma once

#include <algorithm>
#include <cstdint>

namespace net::stream {

// Over queues of timestamped messages: the earliest head into `start`, the latest tail into
// `end` (each only when it lies beyond what they hold already); false when every queue is empty.
template <typename Queues>
bool widenToQueueSpan(const Queues& queues, uint32_t& start, uint32_t& end)
{
    bool any = false;
    for (const auto& queue : queues) {
        if (queue.empty())
            continue;
        any = true;
        start = std::min(start, queue.front()->timestamp);
        end = std::max(end, queue.back()->timestamp);
    }
    return any;
}

} // namespace net::stream
