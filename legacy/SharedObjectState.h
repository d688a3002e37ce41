#pragma once

#include <cstdint>

namespace legacy {

class ScriptObject;

// What the AMF0 codec needs of a shared object's native record: its script object, whose
// "data" member holds the shared data, the version number, and the member-flag bookkeeping.
struct SharedObjectState {
    ScriptObject* object = nullptr;
    std::uint32_t version = 0;
    bool tracksMemberFlags = false;
    // Raised by reading when a member arrives marked changed.
    bool changed = false;
};

}  // namespace legacy
