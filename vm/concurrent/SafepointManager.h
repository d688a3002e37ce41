#pragma once

#include "vm/concurrent/RecursiveMonitor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gc {
struct RegisterSpill;
}

namespace vm {

struct SafepointRecord;
class SafepointTask;

// Stops every other registered thread at a known point for a task. A thread
// stops either in a safe region (blocked in a lock or wait) or by taking the
// safepoint request (interrupt 3) of its core. The requester holds the
// monitor for the whole task, so threads leaving a safe region wait for it.
class SafepointManager {
public:
    static constexpr int32_t kSafepointRequest = 3;

    SafepointManager() = default;
    SafepointManager(const SafepointManager&) = delete;
    SafepointManager& operator=(const SafepointManager&) = delete;

    void enter(SafepointRecord* record);
    void leave(SafepointRecord* record);
    void requestSafepoint(SafepointTask& task);
    bool taskRunning() const { return requester_.load() != nullptr; }

    // Runs a blocking call; when the calling thread is registered and not
    // yet in a safe region, inside one.
    static void blockInSafeRegion(void (*block)(void*), void* argument);
    // Taken by a core that found a safepoint request: waits for the running
    // task, if any, to finish.
    static void awaitRunningTask();

private:
    struct SafeRegionCall;
    struct ArrivalWait;
    static void* safeRegionThunk(void* stackAddress, void* argument, gc::RegisterSpill& spill);
    static void noBlock(void*) {}
    void arrived();
    static void waitForArrival(void* wait);
    bool allInSafeRegions() const;

    SafepointRecord* head_ = nullptr;
    RecursiveMonitor monitor_;
    std::atomic<SafepointRecord*> requester_ {nullptr};
    // Arrivals in safe regions and departures wake a waiting requester.
    std::mutex arrivalsMutex_;
    std::condition_variable arrivals_;
    uint64_t arrivalEpoch_ = 0;
};

} // namespace vm
