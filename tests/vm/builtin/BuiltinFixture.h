#pragma once

#include "vm/core/Atom.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace gc {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}

namespace vm {
class ClassClosure;
class Toplevel;
class TryFrame;
class VMObject;
}

namespace builtintest {

// A core that boots from the builtin block and runs its compiled bodies.
class BuiltinCore : public vm::VMCore {
public:
    explicit BuiltinCore(gc::GC* collector) : vm::VMCore(collector, 0) {}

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

// A toplevel just created over the builtin block.
class BuiltinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs work in a try frame; the text of what was thrown, empty when nothing was.
    std::string thrown(const std::function<void()>& work);
    std::string text(vm::Atom atom);
    vm::Atom str(const char* value);
    // A slot of the main script's global object, by its local name.
    vm::Atom mainGlobal(const char* name);
    vm::Atom get(vm::Atom object, const char* name);
    // Calls a public method of the value with the arguments.
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args);
    vm::VMObject* prototypeOf(int32_t classId);

    gc::GC* collector = nullptr;
    BuiltinCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;
    struct Roots;
    Roots* roots = nullptr;

private:
    vm::TryFrame* outerFrame_ = nullptr;
    gc::HeapEntryFrame* frame_ = nullptr;
    gc::GCEnterScope* scope_ = nullptr;
};

} // namespace builtintest
