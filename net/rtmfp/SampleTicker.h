#pragma once

#include <atomic>
#include <cstdint>

namespace net {

struct SampleTicker;

// Raises *flag to 1 every periodMs milliseconds from a thread of its own, so the sampler can test
// a flag instead of reading the clock. Never null; a ticker whose thread could not start ticks
// never. The flag must stay valid until stopTicker returns.
SampleTicker* startTicker(uint32_t periodMs, std::atomic<int32_t>* flag);
// Stops and joins the thread (at most one more raising), then frees the ticker.
void stopTicker(SampleTicker* ticker);

} // namespace net
