#include "platform/host/darwin/ProcessUsage.h"

#include <sys/resource.h>

namespace platform::darwin {

uint64_t processCpuMicroseconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return uint64_t(usage.ru_utime.tv_sec) * 1000000 + uint64_t(usage.ru_utime.tv_usec) +
           uint64_t(usage.ru_stime.tv_sec) * 1000000 + uint64_t(usage.ru_stime.tv_usec);
}

} // namespace platform::darwin
