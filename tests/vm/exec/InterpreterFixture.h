#pragma once

#include "Assembler.h"

#include "support/BootCore.h"

#include "vm/core/Atom.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gc {
class GC;
}

namespace vm {
class DomainEnv;
class MethodEnv;
class PoolObject;
class ScriptInitEnv;
class Toplevel;
class TryFrame;
}

namespace vmtest {
class HeapSession;
}

namespace exectest {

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
    vmtest::BootCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;
    struct Roots;
    Roots* roots = nullptr;
    std::vector<std::vector<uint8_t>> blocks;

private:
    vm::TryFrame* outerFrame_ = nullptr;
    vmtest::HeapSession* session_ = nullptr;
};

} // namespace exectest
