#include "platform/ios/base/LocalConnectionArea.h"

#include "platform/host/core/Container.h"
#include "platform/ios/base/PlatformClock.h"
#include "platform/ios/base/SharedMemory.h"

#include <fcntl.h>

#include <cstdio>

namespace platform {

namespace {

// The calling thread's lock depth, one slot per kind of area.
thread_local int32_t lockDepths[2] = {0, 0};

// FNV-1a of the container's root: a short, stable id of the installation.
std::string containerId()
{
    const host::Container* container = host::Container::current();
    if (!container)
        return "0";
    uint32_t hash = 2166136261u;
    for (unsigned char c : container->root())
        hash = (hash ^ c) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

} // namespace

uint32_t LocalConnectionArea::perUserKey(uint32_t u)
{
    uint32_t a = u + ~(u << 15);
    a ^= a >> 10;
    a += a << 3;
    a ^= a >> 6;
    a *= 16389u;
    const uint32_t v = a ^ (a >> 16);
    return v ? v : 1;
}

std::string LocalConnectionArea::systemSemaphoreName(const std::string& name)
{
    return "/" + containerId() + "." + name;
}

LocalConnectionArea::LocalConnectionArea(bool perUser, uint32_t userId) : perUser_(perUser)
{
    const int32_t key = perUser ? static_cast<int32_t>(perUserKey(userId)) : kGlobalKey;
    semaphoreName_ = perUser ? std::to_string(perUserKey(userId)) : kGlobalSemaphore;
    // Owner only, for both kinds: with the name scoped by the container no other user needs it.
    semaphore_ = sem_open(systemSemaphoreName(semaphoreName_).c_str(), O_CREAT, 0600, 1);
    if (semaphore_ == SEM_FAILED) {
        semaphore_ = nullptr;
        return;
    }
    if (sem_wait(semaphore_) == 0) {
        bool wasAttached = false;
        hasSegment_ = shmGetSegment(segmentId_, key, static_cast<int32_t>(kSegmentSize), wasAttached);
        if (hasSegment_)
            memory_ = shmAttach(segmentId_);
        if (memory_ && !attach(memory_, !wasAttached)) {
            shmDetach(memory_);
            memory_ = nullptr;
        }
        sem_post(semaphore_);
    }
    if (!memory_) {
        if (hasSegment_ && shmRemoveIfUnused(segmentId_))
            hasSegment_ = false;
        sem_close(semaphore_);
        semaphore_ = nullptr;
    }
}

LocalConnectionArea::~LocalConnectionArea()
{
    if (!hasSegment_)
        return;
    if (memory_)
        shmDetach(memory_);
    // The last area of the key takes its semaphore's name with the segment: nothing outlives
    // the process's areas.
    if (shmRemoveIfUnused(segmentId_))
        sem_unlink(systemSemaphoreName(semaphoreName_).c_str());
    if (semaphore_)
        sem_close(semaphore_);
}

int32_t& LocalConnectionArea::depth()
{
    return lockDepths[perUser_ ? 1 : 0];
}

int32_t LocalConnectionArea::lock()
{
    if (!memory_ || !hasSegment_)
        return 0;
    int32_t& current = depth();
    if (current <= 0) {
        if (sem_wait(semaphore_) == 0) {
            lockTicks_ = getTickCount60();
            current = 1;
        } else {
            current = 0;
        }
    } else {
        ++current;
    }
    return current;
}

int32_t LocalConnectionArea::unlock()
{
    if (!hasSegment_)
        return 0;
    int32_t& current = depth();
    // Only the outermost unlock posts: an unlock without a lock must not raise the count.
    if (current == 1 && semaphore_)
        sem_post(semaphore_);
    if (current > 0)
        --current;
    return current;
}

int32_t LocalConnectionArea::clock()
{
    return static_cast<int32_t>(getTickCount60());
}

} // namespace platform
