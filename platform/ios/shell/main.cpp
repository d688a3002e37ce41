// Program entry: the application shell's launch on Linux.
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include "platform/host/darwin/Random.h"

namespace platform {

namespace {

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

} // namespace

int applicationMain()
{
    gc::platformInitEntryLock();
    gc::GCHeap::create(launchHeapSettings());
    gc::GCHeap::destroy();
    return 0;
}

} // namespace platform

int main()
{
    return platform::applicationMain();
}
