#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Error; its subclasses inherit its instance creation.
class ErrorClass : public ClassClosure {
public:
    explicit ErrorClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    // Builds the message of the id, constructs an instance and throws it.
    [[noreturn]] void throwError(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
};

} // namespace vm
