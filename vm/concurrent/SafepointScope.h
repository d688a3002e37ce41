#pragma once

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/SafepointRecord.h"

namespace vm {

class VMCore;

// Registers the calling thread's entry into a core with the safepoint
// manager of the core's aggregate, for the scope; does nothing for a core
// outside every isolate.
class SafepointScope {
public:
    explicit SafepointScope(VMCore* core);
    ~SafepointScope();
    SafepointScope(const SafepointScope&) = delete;
    SafepointScope& operator=(const SafepointScope&) = delete;

private:
    FixedHeapRef<Aggregate> aggregate_;
    SafepointRecord record_;
};

} // namespace vm
