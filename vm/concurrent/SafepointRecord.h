#pragma once

#include "vm/core/AtomicWord.h"

#include <atomic>
#include <cstdint>

namespace vm {

class SafepointManager;

// One active entry of a thread into a VM core, on that thread's stack while
// it is registered. In a safe region the thread runs no script and touches no
// collected memory; its last stack position is published for the collector.
struct SafepointRecord {
    std::atomic<int32_t> inSafeRegion {0};
    std::atomic<const void*> stackPosition {nullptr};
    SafepointRecord* previous = nullptr;
    SafepointRecord* listPrevious = nullptr;
    SafepointRecord* listNext = nullptr;
    SafepointManager* manager = nullptr;
    // The entered core's interrupt word; a safepoint request swaps 0 for 3.
    AtomicWord* interruptWord = nullptr;
    // The core's reason held back while a safepoint request was pending.
    AtomicWord* heldInterruptWord = nullptr;
    // The id of that core's isolate.
    int32_t owner = 0;

    // The calling thread's innermost registered record, or null.
    static SafepointRecord* current();
};

} // namespace vm
