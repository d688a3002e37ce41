#pragma once

#include "vm/core/VMCore.h"

#include <cstdint>

namespace vm {

class CodeContext;
class MethodEnv;
class Namespace;

// Pushed by every running method (and by the embedder while it runs content
// code) so that the core can find the running code's context. The tagged
// word holds a MethodEnv, or with bit 0 a CodeContext; bit 1 marks a frame
// that carries a default XML namespace.
struct MethodFrame {
    static constexpr uintptr_t kCodeContextBit = 1;
    static constexpr uintptr_t kDefaultXmlNamespaceBit = 2;

    MethodFrame* previous = nullptr;
    uintptr_t envWord = 0;
    Namespace* defaultXmlNamespace = nullptr;

    // Every method call pushes one: inline.
    void enter(VMCore* core, MethodEnv* env)
    {
        envWord = reinterpret_cast<uintptr_t>(env);
        previous = core->methodFrameChain;
        core->methodFrameChain = this;
    }
    void enter(VMCore* core, CodeContext* context)
    {
        envWord = reinterpret_cast<uintptr_t>(context) | kCodeContextBit;
        previous = core->methodFrameChain;
        core->methodFrameChain = this;
    }
    void exit(VMCore* core) { core->methodFrameChain = previous; }

    bool isCodeContext() const { return envWord & kCodeContextBit; }
    bool hasDefaultXmlNamespace() const { return envWord & kDefaultXmlNamespaceBit; }
    CodeContext* codeContext() const
    {
        return isCodeContext() ? reinterpret_cast<CodeContext*>(envWord & ~uintptr_t(3)) : nullptr;
    }
    MethodEnv* env() const { return isCodeContext() ? nullptr : reinterpret_cast<MethodEnv*>(envWord & ~uintptr_t(3)); }
};

} // namespace vm
