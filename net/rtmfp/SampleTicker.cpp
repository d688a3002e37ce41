#include "net/rtmfp/SampleTicker.h"

#include "net/rtmfp/RtmfpMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace net {

struct SampleTicker {
    uint32_t periodMicros;
    pthread_t thread;
    bool started;
    std::atomic<std::atomic<int32_t>*> flag;
};

namespace {

void* tick(void* argument)
{
    auto* ticker = static_cast<SampleTicker*>(argument);
    while (std::atomic<int32_t>* flag = ticker->flag.load()) {
        ::usleep(ticker->periodMicros);
        if ((flag = ticker->flag.load()))
            flag->store(1);
    }
    return nullptr;
}

} // namespace

SampleTicker* startTicker(uint32_t periodMs, std::atomic<int32_t>* flag)
{
    void* memory = rtmfpAllocateZeroed(sizeof(SampleTicker));
    if (!memory)
        std::abort();
    auto* ticker = new (memory) SampleTicker{periodMs * 1000, {}, false, {}};
    ticker->flag.store(flag);
    ticker->started = flag && pthread_create(&ticker->thread, nullptr, tick, ticker) == 0;
    return ticker;
}

void stopTicker(SampleTicker* ticker)
{
    if (!ticker)
        return;
    ticker->flag.store(nullptr);
    if (ticker->started)
        pthread_join(ticker->thread, nullptr);
    ticker->~SampleTicker();
    rtmfpFree(ticker);
}

} // namespace net
