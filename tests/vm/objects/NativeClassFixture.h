#pragma once

#include "abc/AbcTestSupport.h"

#include "vm/abc/BlockRecords.h"
#include "vm/objects/ClassClosure.h"

#include <string>
#include <vector>

namespace vm {
class PoolObject;
class Toplevel;
}

namespace objectstest {

// The test builtin block parsed with native instance sizes for the classes
// a test makes objects of, a toplevel, and class objects made by the
// native creators.
class NativeClassFixture : public abctest::AbcTest {
protected:
    struct NativeClass {
        uint32_t classId;
        uint16_t instanceSize;
    };
    void parseBuiltin(const std::vector<NativeClass>& natives);
    // The class object of a class id made with the creator; the instance vtable is linked.
    vm::ClassClosure* makeClass(uint32_t classId, vm::CreateClassProc creator);
    vm::VTable* instanceVTable(uint32_t classId);
    std::string text(vm::Atom atom);
    // The message of the error thrown by work, empty when none.
    std::string errorOf(const std::function<void()>& work);

    vm::PoolObject* pool = nullptr;
    vm::Toplevel* toplevel = nullptr;
    std::vector<vm::NativeClassEntry> classes;
};

} // namespace objectstest
