#pragma once

#include "vm/core/Atom.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class StackTrace;
class VMCore;

// A thrown script value with the trace of where it was thrown.
class Exception : public gc::GCFinalizedObject {
public:
    enum Flags : int32_t {
        kUncatchable = 1,
        kOfferedToDebugger = 2,
        kNoTelemetry = 4,
    };

    static Exception* create(VMCore* core, Atom value);
    ~Exception() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    bool isUncatchable() const { return flags & kUncatchable; }

    Atom value = 0;
    StackTrace* stackTrace = nullptr;
    int32_t flags = 0;

private:
    Exception() = default;
};

} // namespace vm
