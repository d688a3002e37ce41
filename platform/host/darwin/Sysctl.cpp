#include "platform/host/darwin/Sysctl.h"

#include "platform/host/core/DeviceProfile.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace platform::darwin {

namespace {

std::mutex releaseMutex;
std::string& osRelease()
{
    static std::string release = "14.0.0";
    return release;
}

std::atomic<int32_t> cpuCountOverride{0};

} // namespace

bool sysctlString(const char* name, std::string& value)
{
    if (std::strcmp(name, "kern.osrelease") == 0) {
        std::lock_guard<std::mutex> guard(releaseMutex);
        value = osRelease();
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

void setOsRelease(const std::string& release)
{
    std::lock_guard<std::mutex> guard(releaseMutex);
    osRelease() = release;
}

} // namespace platform::darwin
