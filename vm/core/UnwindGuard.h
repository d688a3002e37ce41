#pragma once

#include "gc/HeapEntryFrame.h"

namespace vm {

class ScriptStackNode;
class TryFrame;
class VMCore;
struct MethodFrame;

// Repairs the core when the heap's out-of-memory abort long-jumps past script
// code: the core's script-stack head, innermost try frame and method-frame
// chain go back to what they were when the guard was made, so the core keeps
// no pointers into the popped frames.
class UnwindGuard : public gc::AbortUnwindObject {
public:
    explicit UnwindGuard(VMCore* core);
    ~UnwindGuard() override;
    void unwind() override;

private:
    gc::HeapEntryFrame* frame;
    VMCore* core;
    ScriptStackNode* savedScriptStack;
    TryFrame* savedTryFrame;
    MethodFrame* savedMethodFrame;
};

} // namespace vm
