#include "platform/host/darwin/HostStatistics.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

namespace platform::darwin {

namespace {
std::atomic<int64_t> injectedFreeBytes {-1};
}

bool hostFreePages(uint64_t& freePages, uint64_t& pageSize)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return false;
    pageSize = uint64_t(page);
    const int64_t injected = injectedFreeBytes.load();
    if (injected >= 0) {
        freePages = uint64_t(injected) / pageSize;
        return true;
    }
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) == 1) {
            freePages = kilobytes * 1024 / pageSize;
            return true;
        }
    }
    return false;
}

void setHostFreeBytes(int64_t bytes)
{
    injectedFreeBytes.store(bytes);
}

} // namespace platform::darwin
