#include "platform/host/foundation/AbsoluteTime.h"

#include "platform/host/core/Clock.h"

namespace platform::ns {

double absoluteTimeGetCurrent()
{
    return double(host::Clock::current().wallNanoseconds()) / 1e9 - kAbsoluteTimeIntervalSince1970;
}

} // namespace platform::ns
