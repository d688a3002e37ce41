#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class ArrayObject;

// The class object of Array: makes arrays for natives, parsers and compiled
// code; calling it does the same as constructing it.
class ArrayClass : public ClassClosure {
public:
    explicit ArrayClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The instance creation procedure of Array and its dynamic subclasses.
    static VMObject* createInstance(ClassClosure* classObject);

    ArrayObject* newArray(uint32_t capacity = 0);
    ArrayObject* newArrayFromValues(const Atom* values, uint32_t count);

    Atom call(int32_t argc, Atom* argv) override;
};

} // namespace vm
