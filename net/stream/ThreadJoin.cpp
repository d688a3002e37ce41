#include "net/stream/ThreadJoin.h"

#include "platform/host/core/Clock.h"
#include "player/LogFiles.h"

namespace net::stream {

int32_t joinStopped(std::initializer_list<std::thread*> threads, const char* what)
{
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t start = clock.monotonicNanoseconds();
    for (std::thread* thread : threads) {
        if (thread->joinable())
            thread->join();
    }
    const auto waited = int32_t((clock.monotonicNanoseconds() - start) / 1000000);
    if (waited > kSlowJoinMs)
        player::writeLogMessage(player::kLogPlayerLifeEvents, "%s took %d ms to stop\n", what, waited);
    return waited;
}

} // namespace net::stream
