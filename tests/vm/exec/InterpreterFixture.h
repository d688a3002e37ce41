#pragma once

#include "Assembler.h"

#include "vm/core/Atom.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gc {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}

namespace vm {
class DomainEnv;
class MethodEnv;
class PoolObject;
class ScriptInitEnv;
class Toplevel;
class TryFrame;
}

namespace exectest {

// A core booted from the builtin block whose execution manager runs compiled bodies.
class InterpreterCore : public vm::VMCore {
public:
    explicit InterpreterCore(gc::GC* collector) : vm::VMCore(collector, 0) {}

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

// Byte code run by the interpreter in a booted toplevel. Programs are script initializers
// of blocks made by the test, with these constants:
//   strings 1..: "" x y Error toString errorID message hello int Number String TypeError
//   multinames 1..: the public names x y Error toString errorID message int Number String TypeError,
//   then 11: a runtime name in the public namespace set;
//   ints 1..: 2147483647 -2147483648 100000.
class InterpreterTest : public ::testing::Test {
protected:
    enum Name : uint8_t { kX = 1, kY, kError, kToString, kErrorId, kMessage, kInt, kNumber, kString, kTypeError,
                          kRuntimeName };

    void SetUp() override;
    void TearDown() override;
    // Greedy collectors collect at every allocation, flushing out missing barriers and roots.
    virtual int32_t collectorMode() const;

    // The script initializer of a new block with this body, its parameters untyped.
    vm::ScriptInitEnv* load(const std::string& code, uint32_t paramCount = 0, uint32_t maxStack = 8,
                            uint32_t localCount = 4, uint32_t maxScope = 4, const std::vector<Handler>& handlers = {},
                            uint8_t flags = 0);
    // Verifies and interprets the program with the arguments (the global object is the receiver).
    vm::Atom run(const std::string& code, std::initializer_list<vm::Atom> args = {},
                 const std::vector<Handler>& handlers = {}, uint8_t flags = 0);
    // Runs work in a try frame; the text of what was thrown, empty when nothing was.
    std::string thrown(const std::function<void()>& work);
    std::string text(vm::Atom atom);
    // A value as the tests compare it: its kind and exact value, -0 told apart from 0.
    std::string describe(vm::Atom atom);
    vm::Atom number(double value);
    // The domain environment the test's blocks load into.
    vm::DomainEnv* domainEnv() const;

    gc::GC* collector = nullptr;
    InterpreterCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;
    struct Roots;
    Roots* roots = nullptr;
    std::vector<std::vector<uint8_t>> blocks;

private:
    vm::TryFrame* outerFrame_ = nullptr;
    gc::HeapEntryFrame* frame_ = nullptr;
    gc::GCEnterScope* scope_ = nullptr;
};

} // namespace exectest
