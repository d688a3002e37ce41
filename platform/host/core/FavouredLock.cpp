#include "platform/host/core/FavouredLock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::host {

namespace {

bool processBarrierRegistered()
{
    static const bool registered = [] {
        const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return registered;
}

// Once registered the command does not fail.
void processBarrier() { syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0); }

} // namespace

void FavouredLock::favourThisThread()
{
    if (processBarrierRegistered())
        favoured_.store(threadMark(), std::memory_order_relaxed);
}

void FavouredLock::lockSlowly()
{
    spin_.lock();
    const void* favoured = favoured_.load(std::memory_order_relaxed);
    if (!favoured || favoured == threadMark())
        return;
    othersWaiting_.store(true, std::memory_order_relaxed);
    processBarrier();
    while (inside_.load(std::memory_order_acquire))
        darwin::spinPause();
    raisedFlag_ = true;
}

void FavouredLock::unlockSlowly()
{
    if (raisedFlag_) {
        raisedFlag_ = false;
        othersWaiting_.store(false, std::memory_order_release);
    }
    spin_.unlock();
}

} // namespace platform::host
