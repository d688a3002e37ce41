#pragma once

#include "abc/AbcTestSupport.h"

#include "vm/abc/BlockRecords.h"
#include "vm/objects/ClassClosure.h"

#include <memory>
#include <string>
#include <vector>

namespace gc {
class GCRoot;
}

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
    NativeClassFixture();
    ~NativeClassFixture() override;
    void SetUp() override;
    void TearDown() override;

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
    // Keeps a collected object alive until the test ends: fixture members are not scanned, so what a
    // fixture holds across allocations must be kept (the collect-at-every-allocation build finds it).
    template <class T>
    T* keep(T* object)
    {
        keepPointer(object);
        return object;
    }

    vm::PoolObject* pool = nullptr;
    vm::Toplevel* toplevel = nullptr;
    std::vector<vm::NativeClassEntry> classes;

private:
    void keepPointer(void* object);

    static constexpr size_t kKeptRoom = 32;
    void* kept_[kKeptRoom] = {};
    size_t keptCount_ = 0;
    std::unique_ptr<gc::GCRoot> root_;
};

} // namespace objectstest
