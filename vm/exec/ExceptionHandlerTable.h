#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace vm {

class Traits;

// One exception handler of a byte-code method, by code offsets.
struct ExceptionHandler {
    // The exception type; null catches everything.
    Traits* type;
    // The scope of newcatch: a catch traits for a named variable, else Object.
    Traits* scopeTraits;
    int32_t target;
    int32_t from;
    int32_t to;
};

// The handlers of a method, in the order of the block, made by its first
// verification and kept by the method.
class ExceptionHandlerTable : public gc::GCObject {
public:
    static ExceptionHandlerTable* create(gc::GC* collector, int32_t count);

    int32_t count() const { return int32_t(count_); }
    ExceptionHandler& handler(int32_t i) { return handlers()[i]; }
    const ExceptionHandler& handler(int32_t i) const { return handlers()[i]; }

private:
    explicit ExceptionHandlerTable(int32_t count) : count_(count) {}
    ExceptionHandler* handlers() const
    {
        return reinterpret_cast<ExceptionHandler*>(reinterpret_cast<uintptr_t>(this) + sizeof(ExceptionHandlerTable));
    }

    int64_t count_;
};

} // namespace vm
