#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class MethodInfo;
class String;
class VMCore;

// The frames of a throw, innermost first, captured as records; the text is
// made on first use and cached.
class StackTrace : public gc::GCFinalizedObject {
public:
    // Marks a frame of a native call in place of a method.
    static constexpr uintptr_t kNativeCallMarker = 1;
    static constexpr int32_t kMaxFormattedFrames = 64;

    struct Element {
        MethodInfo* method;
        int32_t line;
        String* label;
        String* fileName;
    };

    static StackTrace* create(gc::GC* collector, int32_t depth);
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    String* format(VMCore* core);

    int32_t depth = 0;
    String* text = nullptr;
    Element elements[1];

private:
    StackTrace() = default;
};

} // namespace vm
