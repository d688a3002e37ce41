#include "platform/host/darwin/MachTime.h"

#include "platform/host/core/Clock.h"

namespace platform::darwin {

uint64_t absoluteTime()
{
    return host::Clock::current().monotonicNanoseconds();
}

uint64_t workTime()
{
    return host::Clock::current().workNanoseconds();
}

int timebaseInfo(TimebaseInfo* info)
{
    info->numer = 1;
    info->denom = 1;
    return 0;
}

} // namespace platform::darwin
