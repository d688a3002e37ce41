#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {
class String;
}

namespace vmtest {

// The native instance of the test block's Counter class.
class CounterObject : public vm::VMObject {
public:
    CounterObject(vm::VTable* vtable, vm::VMObject* delegate) : VMObject(vtable, delegate) {}

    int32_t bump(int32_t by);
    double scale(double factor, double offset);
    vm::String* label(vm::String* prefix, int32_t on);
    uint32_t sum(uint32_t first, vm::Atom* rest, int32_t restCount);
    void reset() { count_ = 0; }
    int32_t get_count() { return count_; }
    double get_level() { return level_; }
    void set_level(double value) { level_ = value; }

private:
    int32_t count_ = 0;
    double level_ = 0;
};

// The class object of Counter: creates CounterObjects.
class CounterClass : public vm::ClassClosure {
public:
    explicit CounterClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    vm::VMObject* make(int32_t start);

private:
    static vm::VMObject* createCounter(vm::ClassClosure* classObject);
};

} // namespace vmtest
