#pragma once

#include "vm/objects/VMObject.h"

namespace vm {

class StackTrace;

// An instance of Error or of any error class: it records where it was made
// when a debugger or the running code's stack-trace switch asks for it.
class ErrorObject : public VMObject {
public:
    ErrorObject(VTable* vtable, VMObject* delegate);
    // Drops the counts of message and name: slots in the native part are the native class's to release.
    ~ErrorObject() override;

    static VMObject* createInstance(ClassClosure* classObject);
    StackTrace* stackTrace() const { return stackTrace_; }

    // Null unless a debugger is attached or the stack-trace switch is on; else the
    // error's string form, a line break and the captured trace.
    String* getStackTrace();

    // The script class's slots lie in the object itself: _errorID in the first word, then the
    // message and name atoms.
    static constexpr uint16_t kSlotAreaOffset = 40;

private:
    StackTrace* stackTrace_ = nullptr;
    uint64_t slotArea_[3] = {};
};

static_assert(sizeof(ErrorObject) == 64, "error slots start at 40 bytes and take 20");

} // namespace vm
