#include "platform/host/quartz/MediaTime.h"

#include "platform/host/core/Clock.h"

namespace platform::ca {

double currentMediaTime()
{
    return double(host::Clock::current().monotonicNanoseconds()) / 1e9;
}

} // namespace platform::ca
