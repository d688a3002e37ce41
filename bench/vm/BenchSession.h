#pragma once

#include "vm/core/VMCore.h"

namespace gc {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}

namespace benchvm {

// The page heap, one collector and the main thread's entry into it, made once and kept for the
// whole run of a benchmark program.
struct BenchSession {
    BenchSession();

    gc::GC* collector;
    gc::HeapEntryFrame* frame;
    gc::GCEnterScope* scope;
};

// A core over the builtin block whose interrupts and stack overflows raise script errors.
class BuiltinBenchCore : public vm::VMCore {
public:
    explicit BuiltinBenchCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    // The newest API, so that workloads reach every builtin definition (JSON among them).
    int32_t defaultApiVersion() override { return vm::VMCore::kApiVersionCount - 1; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override;
    [[noreturn]] void stackOverflow(vm::Toplevel*) override;
    vm::ExecutionManager* createExecutionManager(int32_t) override;
    void loadBuiltinBlock() override;
};

} // namespace benchvm
