#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class ByteArrayObject;

// The class object of ByteArray, with the encoding new arrays start with.
class ByteArrayClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 54;

    explicit ByteArrayClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    ByteArrayObject* newByteArray();
    Atom construct(int32_t argc, Atom* argv) override;

    // Stored without a check: any value below 3 means AMF0.
    uint32_t defaultObjectEncoding = 3;
};

} // namespace vm
