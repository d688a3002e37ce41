#pragma once

#include "support/BootCore.h"

#include "vm/core/Atom.h"

#include "gc/CollectorSettings.h"

#include <gtest/gtest.h>

#include <functional>

namespace gc {
class GC;
}

namespace vm {
class CodeContext;
class ScriptInitEnv;
class TryFrame;
class Toplevel;
class VMObject;
struct Multiname;
}

namespace vmtest {

class HeapSession;

// A booted toplevel with the test program loaded through its 24-byte stub and its script run.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { start(gc::CollectorSettings::kIncremental); }
    void TearDown() override;
    // The program's names are versioned by the context's API version (0 without one).
    void start(int32_t collectorMode, vm::CodeContext* context = nullptr);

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
    BootCore* core = nullptr;
    struct Roots;
    Roots* roots = nullptr;
    vm::Toplevel* toplevel = nullptr;
    vm::VMObject* global = nullptr;
    vm::ScriptInitEnv* programEnv = nullptr;
    std::string lastMessage;

private:
    vm::TryFrame* outerFrame_ = nullptr;
    HeapSession* session_ = nullptr;
};

} // namespace vmtest
