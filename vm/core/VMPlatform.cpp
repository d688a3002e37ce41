#include "vm/core/VMPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace vm {

namespace {
ConsolePrintHook printHook = nullptr;
} // namespace

double platformDateMillis()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return double(int64_t((double(now.tv_sec) + double(now.tv_usec) / 1e6) * 1000));
}

int64_t platformTimeMillis()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

double platformLocalTimeOffset()
{
    time_t now = time(nullptr);
    tm local {};
    tm utc {};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // The UTC fields read back as local standard time (gmtime clears the DST
    // flag), so the difference is the standard offset in any season.
    return (double(mktime(&local)) - double(mktime(&utc))) * 1000;
}

double platformDaylightSavingOffset(double timeMillis)
{
    time_t seconds = time_t(timeMillis / 1000);
    tm local {};
    if (!localtime_r(&seconds, &local))
        return 0;
    return local.tm_isdst > 0 ? 3600000 : 0;
}

uint64_t platformGetTicks()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void setConsolePrintHook(ConsolePrintHook hook)
{
    printHook = hook;
}

void vmConsoleWrite(const char* text)
{
    if (printHook)
        printHook(text);
    else
        std::printf("%s", text);
}

const char* vmGetEnv(const char* name)
{
    return std::getenv(name);
}

void* platformAlloc(size_t size)
{
    return std::malloc(size);
}

void platformFree(void* pointer)
{
    std::free(pointer);
}

} // namespace vm
