#include "platform/host/darwin/PrivateMemory.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform::darwin {

namespace {

constexpr const char* kSmapsRollup = "/proc/self/smaps_rollup";

std::atomic<const char*> source{nullptr};

} // namespace

uint64_t privateResidentBytes()
{
    const char* path = source.load(std::memory_order_acquire);
    FILE* file = std::fopen(path ? path : kSmapsRollup, "r");
    if (!file)
        return 0;
    uint64_t kilobytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long value = 0;
        if (std::sscanf(line, "Private_Clean: %llu kB", &value) == 1
            || std::sscanf(line, "Private_Dirty: %llu kB", &value) == 1)
            kilobytes += value;
    }
    std::fclose(file);
    return kilobytes * 1024;
}

void setPrivateMemorySource(const char* path)
{
    source.store(path, std::memory_order_release);
}

} // namespace platform::darwin
