#include "platform/host/darwin/Sysctl.h"

#include <cstring>
#include <mutex>

namespace platform::darwin {

namespace {

std::mutex releaseMutex;
std::string& osRelease()
{
    static std::string release = "14.0.0";
    return release;
}

} // namespace

bool sysctlString(const char* name, std::string& value)
{
    if (std::strcmp(name, "kern.osrelease") == 0) {
        std::lock_guard<std::mutex> guard(releaseMutex);
        value = osRelease();
        return true;
    }
    return false;
}

void setOsRelease(const std::string& release)
{
    std::lock_guard<std::mutex> guard(releaseMutex);
    osRelease() = release;
}

} // namespace platform::darwin
