#include "platform/host/core/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

namespace platform::host {

void exitProcess(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace platform::host
