#pragma once

#include "player/PlatformCriticalSection.h"

namespace player {

// The record that holds one PlatformCriticalSection and nothing else.
struct TMutex
{
    PlatformCriticalSection section;

    void lock() { section.lock(); }
    void unlock() { section.unlock(); }
};

} // namespace player
