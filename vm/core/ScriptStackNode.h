#pragma once

#include "vm/core/Atom.h"
#include "vm/core/VMCore.h"

#include <cstdint>

namespace vm {

class MethodInfo;
class String;

// One script call (or a labelled pseudo-frame) on the core's chain, kept on
// the machine stack while stack traces or the sampler need it.
class ScriptStackNode {
public:
    // Receives the values a frame holds (the embedder's memory reports).
    class ValueVisitor {
    public:
        virtual void visit(Atom value) = 0;

    protected:
        ~ValueVisitor() = default;
    };

    // A call's record starts unlinked with nothing else set: MethodEnv::debugEnter fills it as it
    // links it, so that a call that never links its record (no debugger) pays for no more than that.
    ScriptStackNode() {}
    // With a label the node links itself at the head of the core's chain.
    ScriptStackNode(VMCore* core, String* label);
    ~ScriptStackNode() { unlink(); }
    ScriptStackNode(const ScriptStackNode&) = delete;
    ScriptStackNode& operator=(const ScriptStackNode&) = delete;

    // Links a filled node. Inline, with unlink: every call under a debugger links and unlinks one.
    void link(VMCore* owner)
    {
        owner->takeDueSamples();
        core = owner;
        next = owner->scriptStackHead;
        depth = next ? next->depth + 1 : 1;
        owner->scriptStackHead = this;
    }
    // Answers whether the node was linked.
    bool unlink()
    {
        if (!core)
            return false;
        core->takeDueSamples();
        core->scriptStackHead = next;
        core = nullptr;
        return true;
    }
    // Hands the visitor the frame's local variables (cells read by localTypes, atoms without them)
    // and the object values of its method environment's scope.
    void visitValues(ValueVisitor& visitor) const;

    // The fields but core are set while the node is linked.
    uintptr_t nativeCallMarker;
    VMCore* core = nullptr;
    void* scopeEnv;
    MethodInfo* method;
    ScriptStackNode* next;
    String* label;
    // The variable in which the frame keeps its current byte-code position (an int32_t).
    const void* codePosition;
    String* fileName;
    Atom* locals;
    const uint8_t* localTypes;
    // The last line mark; -1 for a moment after a return into the frame, until the debugger has
    // been told of the line again.
    int32_t line;
    int32_t depth;
};

} // namespace vm
