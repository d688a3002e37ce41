#pragma once

#include "vm/core/Atom.h"
#include "vm/core/VMCore.h"

#include "gc/CollectorSettings.h"

#include <gtest/gtest.h>

#include <functional>

namespace gc {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}

namespace vm {
class ScriptInitEnv;
class TryFrame;
class Toplevel;
class VMObject;
struct Multiname;
}

namespace vmtest {

// A core that boots from the builtin block and runs compiled code through the execution manager.
class ProgramCore : public vm::VMCore {
public:
    explicit ProgramCore(gc::GC* collector) : vm::VMCore(collector, 0) {}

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

// A booted toplevel with the test program loaded through its 24-byte stub and its script run.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { start(gc::CollectorSettings::kIncremental); }
    void TearDown() override;
    void start(int32_t collectorMode);

    // Runs work in a try frame; answers the errorID of a thrown Error (-1 for another value), 0 if
    // nothing was thrown.
    int32_t errorOf(const std::function<void()>& work);
    vm::Atom thrownValue() const;

    // A name of the test program's block (its first multiname with this local name).
    const vm::Multiname* programName(const char* local);
    vm::Atom callGlobal(const char* name, std::initializer_list<vm::Atom> args);
    vm::Atom get(vm::Atom object, const char* name);
    void set(vm::Atom object, const char* name, vm::Atom value);
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args);
    vm::Atom construct(const char* className, std::initializer_list<vm::Atom> args);
    const vm::Multiname* nameFor(vm::Atom object, const char* name, vm::Multiname& publicName);
    vm::Atom str(const char* text);
    std::string text(vm::Atom atom);

    gc::GC* collector = nullptr;
    ProgramCore* core = nullptr;
    struct Roots;
    Roots* roots = nullptr;
    vm::Toplevel* toplevel = nullptr;
    vm::VMObject* global = nullptr;
    vm::ScriptInitEnv* programEnv = nullptr;
    std::string lastMessage;

private:
    vm::TryFrame* outerFrame_ = nullptr;
    gc::HeapEntryFrame* frame_ = nullptr;
    gc::GCEnterScope* scope_ = nullptr;
};

} // namespace vmtest
