#pragma once

#include "vm/core/VMCore.h"

namespace vmtest {

// A core that boots from the builtin block and runs compiled bodies through the default execution manager.
class BootCore : public vm::VMCore {
public:
    explicit BootCore(gc::GC* collector) : vm::VMCore(collector, 0) {}

    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t kind) override
    {
        throwErrorOfType(vm::BuiltinErrorClass::Error, kind == 2 ? 1503 : 1502);
    }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
    vm::ExecutionManager* createExecutionManager(int32_t) override;
    void loadBuiltinBlock() override;
};

} // namespace vmtest
