// Program entry: the application shell's launch on Linux.
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include "platform/host/darwin/Random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr int kLaunchErrorExitCode = 2;

// The page heap as the application controller creates it at launch. The list cookie comes
// from the random source: a clock reading would be easy to guess, and the cookie guards the
// lists' lengths against forged values. Zero would switch the guard off, so it is never used.
gc::HeapSettings launchHeapSettings()
{
    gc::HeapSettings settings;
    settings.initialPages = 256;
    settings.decommitFree = false;
    do {
        settings.cookie = darwin::arc4random();
    } while (settings.cookie == 0);
    return settings;
}

// The program's log output, the heap's messages among them, is standard error: unbuffered, so
// that the out-of-memory text is not lost when the process ends abnormally right after it.
void logToStandardError(const char* text)
{
    std::fputs(text, stderr);
}

// The hard limit comes from the environment. One the heap cannot start under (not
// a whole number, or fewer pages than the heap takes at creation) would end the launch in the
// out-of-memory abort; it is reported on one line instead. False when the launch must stop.
bool heapLimitUsable(const gc::HeapSettings& settings)
{
    const char* text = std::getenv("OVGC_HEAP_LIMIT");
    if (!text)
        return true;
    char* end = nullptr;
    errno = 0;
    long limit = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) {
        std::fprintf(stderr, "ravelmoor: OVGC_HEAP_LIMIT must be a whole number of pages, not \"%s\"\n", text);
        return false;
    }
    // Compared as unsigned, as the heap does: -1 means no limit.
    if (static_cast<uint64_t>(limit) < settings.initialPages) {
        std::fprintf(stderr, "ravelmoor: OVGC_HEAP_LIMIT of %ld pages is below the heap's initial %u pages\n", limit,
                     settings.initialPages);
        return false;
    }
    return true;
}

} // namespace

int applicationMain()
{
    gc::platformSetLogFunction(logToStandardError);
    gc::platformInitEntryLock();
    gc::HeapSettings settings = launchHeapSettings();
    if (!heapLimitUsable(settings))
        return kLaunchErrorExitCode;
    gc::GCHeap::create(settings);
    gc::GCHeap::destroy();
    return 0;
}

} // namespace platform

int main()
{
    return platform::applicationMain();
}
