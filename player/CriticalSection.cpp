#include "player/CriticalSection.h"

#include "gc/GCHeap.h"

namespace player {

namespace {

bool insideEntryFrame()
{
    return gc::GCHeap::instance() && gc::HeapEntryFrame::current();
}

} // namespace

CriticalSection::~CriticalSection()
{
    while (depth_ > 0) {
        uint32_t before = depth_;
        noteUnlock();
        if (depth_ == before)
            break;
    }
}

void CriticalSection::lock()
{
    platformLock();
    if (!insideEntryFrame())
        return;
    if (depth_++ == 0)
        linkIntoCurrentFrame();
}

void CriticalSection::noteUnlock()
{
    if (depth_ == 0 || !insideEntryFrame())
        return;
    if (--depth_ == 0)
        unlinkFromFrame();
}

void CriticalSection::unlock()
{
    // Bookkeeping first: only the owner may touch the links.
    noteUnlock();
    platformUnlock();
}

void CriticalSection::unwind()
{
    while (depth_ > 0) {
        uint32_t before = depth_;
        noteUnlock();
        if (depth_ == before)
            break;
        platformUnlock();
    }
}

} // namespace player
