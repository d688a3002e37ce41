#pragma once

#include "support/BootCore.h"

#include "vm/core/Atom.h"

#include "gc/CollectorSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace gc {
class GC;
}

namespace vm {
class ClassClosure;
class Toplevel;
class TryFrame;
class VMObject;
}

namespace vmtest {
class HeapSession;
}

namespace builtintest {

// A toplevel just created over the builtin block.
class BuiltinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs work in a try frame; the text of what was thrown, empty when nothing was.
    std::string thrown(const std::function<void()>& work);
    // Runs work in a try frame; whether it threw, what it threw left as the core's current exception.
    bool threw(const std::function<void()>& work);
    // What work threw; undefined when it threw nothing.
    vm::Atom caught(const std::function<void()>& work);
    std::string text(vm::Atom atom);
    vm::Atom str(const char* value);
    // A slot of the main script's global object, by its local name.
    vm::Atom mainGlobal(const char* name);
    vm::Atom get(vm::Atom object, const char* name);
    // Calls a public method of the value with the arguments.
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args);
    vm::VMObject* prototypeOf(int32_t classId);
    // A method in the QS3 namespace, as compiled code calls it.
    vm::Atom qs3(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args);
    // A function of the class's prototype called with any this.
    vm::Atom callPrototype(int32_t classId, const char* name, vm::Atom self, std::initializer_list<vm::Atom> args);
    vm::Atom classAtom(int32_t classId);
    vm::Atom construct(int32_t classId, std::initializer_list<vm::Atom> args);
    // The class called as a function.
    vm::Atom callClass(int32_t classId, std::initializer_list<vm::Atom> args);
    vm::Atom plainObject();
    vm::Atom num(double value);
    vm::Atom integer(int32_t value);
    double number(vm::Atom value);

    // Set before SetUp (kGreedy collects at every allocation).
    gc::CollectorSettings collectorSettings;
    gc::GC* collector = nullptr;
    vmtest::BootCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;
    struct Roots;
    Roots* roots = nullptr;

private:
    vm::TryFrame* outerFrame_ = nullptr;
    vmtest::HeapSession* session_ = nullptr;
};

} // namespace builtintest
