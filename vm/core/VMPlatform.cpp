#include "vm/core/VMPlatform.h"

#include "platform/host/core/Clock.h"
#include "platform/host/core/TimeZone.h"
#include "platform/host/darwin/MachTime.h"

#include <cstdio>
#include <cstdlib>

namespace vm {

namespace {
ConsolePrintHook printHook = nullptr;
} // namespace

double platformDateMillis()
{
    return double(platformTimeMillis());
}

int64_t platformTimeMillis()
{
    int64_t nanoseconds = platform::host::Clock::current().wallNanoseconds();
    return nanoseconds / 1000000 - (nanoseconds % 1000000 < 0 ? 1 : 0);
}

double platformLocalTimeOffset()
{
    return platform::host::TimeZone::standardOffsetMs(platformDateMillis());
}

double platformDaylightSavingOffset(double timeMillis)
{
    return platform::host::TimeZone::daylightSavingOffsetMs(timeMillis);
}

uint64_t platformGetTicks()
{
    return platform::darwin::absoluteTime();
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
