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

    // The script class's slots (message, name, _errorID) lie in the object itself.
    static constexpr uint16_t kSlotAreaOffset = 40;

private:
    StackTrace* stackTrace_ = nullptr;
    uint64_t slotArea_[3] = {};
};

static_assert(sizeof(ErrorObject) == 64, "error slots start at 40 bytes and take 20");

} // namespace vm
