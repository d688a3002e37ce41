#pragma once

#include "vm/objects/VMObject.h"

namespace vm {

class StackTrace;

// An instance of Error or a subclass: it records where it was made.
class ErrorObject : public VMObject {
public:
    ErrorObject(VTable* vtable, VMObject* delegate);

    static VMObject* createInstance(ClassClosure* classObject);
    StackTrace* stackTrace() const { return stackTrace_; }

private:
    StackTrace* stackTrace_ = nullptr;
};

static_assert(sizeof(ErrorObject) == 40, "error slots start at 40 bytes");

} // namespace vm
