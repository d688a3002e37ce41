#pragma once

#include <cstdint>

#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyNativeHost;
class ScriptObject;

// One call of a native legacy function: who calls, on what, with which arguments, and where
// the answer goes (left undefined for no result).
struct LegacyNativeCall {
    // The calling player's glue (opaque to the object model).
    void* player = nullptr;
    // What the display natives ask of that player.
    LegacyNativeHost* host = nullptr;
    ScriptObject* function = nullptr;
    ScriptObject* thisObject = nullptr;
    const ScriptAtom* arguments = nullptr;
    int argumentCount = 0;
    bool construct = false;
    // The function's data word (a method number of a native class).
    std::int32_t word = 0;
    ScriptAtom result;

    // An argument the caller left out reads as undefined.
    ScriptAtom argument(int index) const { return index < argumentCount ? arguments[index] : ScriptAtom::undefined(); }
};

// A native implementation of a legacy function.
using NativeFunction = void (*)(LegacyNativeCall& call);

}  // namespace legacy
