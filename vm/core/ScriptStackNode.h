#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class MethodInfo;
class String;
class VMCore;

// One script call (or a labelled pseudo-frame) on the core's chain, kept on
// the machine stack while stack traces or the sampler need it.
class ScriptStackNode {
public:
    ScriptStackNode() = default;
    // With a label the node links itself at the head of the core's chain.
    ScriptStackNode(VMCore* core, String* label);
    ~ScriptStackNode();
    ScriptStackNode(const ScriptStackNode&) = delete;
    ScriptStackNode& operator=(const ScriptStackNode&) = delete;

    void initForMethod(MethodInfo* method);
    // Links an initialised node (the interpreter and the execution manager).
    void link(VMCore* core);
    // Answers whether the node was linked.
    bool unlink();

    uintptr_t nativeCallMarker = 0;
    VMCore* core = nullptr;
    void* scopeEnv = nullptr;
    MethodInfo* method = nullptr;
    ScriptStackNode* next = nullptr;
    String* label = nullptr;
    const uint8_t* const* codePosition = nullptr;
    String* fileName = nullptr;
    Atom* locals = nullptr;
    const uint8_t* localTypes = nullptr;
    int32_t line = 0;
    int32_t depth = 0;
};

} // namespace vm
