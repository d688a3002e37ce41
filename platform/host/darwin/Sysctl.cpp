#include "platform/host/darwin/Sysctl.h"

#include "platform/host/core/DeviceProfile.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace platform::darwin {

namespace {

std::atomic<int32_t> cpuCountOverride{0};

} // namespace

bool sysctlString(const char* name, std::string& value)
{
    if (std::strcmp(name, "kern.osrelease") == 0) {
        value = host::DeviceProfile::current().darwinRelease;
        return true;
    }
    if (std::strcmp(name, "hw.machine") == 0) {
        value = host::DeviceProfile::current().machine;
        return true;
    }
    return false;
}

bool sysctlInt(const char* name, int32_t& value)
{
    if (std::strcmp(name, "hw.ncpu") != 0)
        return false;
    int32_t count = cpuCountOverride.load(std::memory_order_relaxed);
    if (count == 0) {
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? int32_t(online) : 1;
    }
    value = count;
    return count > 0;
}

void setCpuCount(int32_t count)
{
    cpuCountOverride.store(count, std::memory_order_relaxed);
}

} // namespace platform::darwin
