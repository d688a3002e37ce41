#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class ByteArrayObject;

// The class object of ByteArray, with the encoding new arrays start with.
// Instances of ByteArray and of its script subclasses are ByteArrayObjects.
class ByteArrayClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 54;

    explicit ByteArrayClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    static VMObject* createInstance(ClassClosure* classObject);

    // A new array without running the script constructor.
    ByteArrayObject* newByteArray();

    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding; }
    // Stored without a check: any value below 3 means AMF0.
    void set_defaultObjectEncoding(uint32_t encoding) { defaultObjectEncoding = encoding; }

    uint32_t defaultObjectEncoding = 3;
};

} // namespace vm
