#pragma once

#include <cstdint>

namespace vm {

class MethodInfo;
class Traits;

// The verifier's abstract value of one register, scope entry or stack entry:
// its static type (null for any) and what is known about it.
struct FrameValue {
    Traits* traits = nullptr;
    uint8_t notNull = 0;
    uint8_t isWith = 0;
};

// The abstract state of a method's frame at one instruction: the locals, then
// the scope entries, then the operand stack, in system memory.
class FrameState {
public:
    FrameState(MethodInfo* method, int32_t localCount, int32_t scopeLimit, int32_t maxStack);
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    // Copies depths, with base, target flags and values (not pc, link or queue flag).
    void copyFrom(const FrameState* other);

    FrameValue& value(int32_t i) { return values[i]; }
    FrameValue& scopeValue(int32_t i) { return values[scopeBase + i]; }
    FrameValue& stackValue(int32_t i) { return values[stackBase + i]; }
    FrameValue& stackTop() { return values[stackBase + stackDepth - 1]; }
    // depth 1 is the top
    FrameValue& peek(int32_t depth) { return values[stackBase + stackDepth - depth]; }
    int32_t stackTopIndex() const { return stackBase + stackDepth - 1; }
    void setType(int32_t i, Traits* traits, bool notNull, bool isWith = false);
    void push(Traits* traits, bool notNull);
    void push(const FrameValue& value);
    void pop(int32_t n = 1) { stackDepth -= n; }

    FrameValue* values = nullptr;
    MethodInfo* method;
    FrameState* next = nullptr;
    const uint8_t* pc = nullptr;
    int32_t scopeDepth = 0;
    int32_t stackDepth = 0;
    int32_t withBase = -1;
    int32_t frameSize;
    int32_t scopeBase;
    int32_t stackBase;
    uint8_t targetOfBackwardsBranch = 0;
    uint8_t targetOfExceptionBranch = 0;
    uint8_t inWorklist = 0;
};

} // namespace vm
