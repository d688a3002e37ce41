#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// The application object's edit commands on the focused text. Only the primordial player edits;
// in a worker every command answers false.
class NativeApplicationObject : public vm::VMObject {
public:
    enum EditCommand : int32_t { kClear = 6, kCut = 9, kCopy = 10, kPaste = 11, kSelectAll = 12 };

    NativeApplicationObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

    bool copy() { return editCommand(kCopy); }
    bool cut() { return editCommand(kCut); }
    bool paste() { return editCommand(kPaste); }
    bool clear() { return editCommand(kClear); }
    bool selectAll() { return editCommand(kSelectAll); }

private:
    bool editCommand(int32_t code);
};

} // namespace api
