#pragma once

#include "player/CriticalSection.h"

namespace player {

// Holds a CriticalSection for the length of a block.
class ScopedLock
{
public:
    explicit ScopedLock(CriticalSection* section) : section_(section) { section_->lock(); }
    explicit ScopedLock(CriticalSection& section) : ScopedLock(&section) {}
    ~ScopedLock() { section_->unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* section_;
};

} // namespace player
