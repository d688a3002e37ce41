#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class MethodEnv;
class MethodInfo;
class String;
class VMCore;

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

    ScriptStackNode() = default;
    // With a label the node links itself at the head of the core's chain.
    ScriptStackNode(VMCore* core, String* label);
    ~ScriptStackNode();
    ScriptStackNode(const ScriptStackNode&) = delete;
    ScriptStackNode& operator=(const ScriptStackNode&) = delete;

    void initForMethod(MethodInfo* method);
    // Clears the node for a call of env and links it. position, when given, is the
    // variable in which compiled code keeps its current byte-code position.
    void initForEnv(MethodEnv* env, Atom* locals, const uint8_t* localTypes, const int32_t* position);
    // Links an initialised node (the interpreter and the execution manager).
    void link(VMCore* core);
    // Answers whether the node was linked.
    bool unlink();
    // Hands the visitor the frame's local variables (cells read by localTypes, atoms without them)
    // and the object values of its method environment's scope.
    void visitValues(ValueVisitor& visitor) const;

    uintptr_t nativeCallMarker = 0;
    VMCore* core = nullptr;
    void* scopeEnv = nullptr;
    MethodInfo* method = nullptr;
    ScriptStackNode* next = nullptr;
    String* label = nullptr;
    // The variable in which the frame keeps its current byte-code position (an int32_t).
    const void* codePosition = nullptr;
    String* fileName = nullptr;
    Atom* locals = nullptr;
    const uint8_t* localTypes = nullptr;
    // The last line mark; -1 for a moment after a return into the frame, until the debugger has
    // been told of the line again.
    int32_t line = 0;
    int32_t depth = 0;
};

} // namespace vm
