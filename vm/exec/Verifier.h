#pragma once

#include <cstdint>
#include <vector>

namespace vm {

class BlockEnv;
class CodeWriter;
class CoreTypes;
class FrameState;
class MethodInfo;
class MethodSignature;
class PoolObject;
class ScopeTypeList;
class String;
class TextWriter;
class Toplevel;
class Traits;
class VMCore;
struct FrameValue;
struct Multiname;

// Checks the byte code of one method before it first runs, by interpreting it
// abstractly: structural rules (opcodes, operands, stack, scope and register
// bounds, branch targets) and typing rules, with a static type for every
// register, scope entry and stack entry. A fixed-point typecheck pass over the
// basic blocks is followed by one verify pass in address order that hands
// every instruction, in a bound form where the types allow it, to a chain of
// code writers. Failures raise VerifyError; the method keeps its handler table
// and the scope lists of what it creates.
class Verifier {
public:
    Verifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, BlockEnv* poolEnv, bool retry);
    virtual ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    void verify(CodeWriter* writer);
    [[noreturn]] void verifyFailed(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    // --- driver operations for the writers ---
    virtual const uint8_t* tryStart() const { return tryFrom_; }
    virtual const uint8_t* tryEnd() const { return tryTo_; }
    virtual bool hasFrameState(const uint8_t* pc) const;
    virtual int32_t frameStateCount() const;
    virtual bool handlerReached() const { return handlerReached_; }
    virtual FrameState* getFrameState(const uint8_t* pc) const;

    // The common type of two static types (null is any).
    static Traits* findCommonBase(Traits* a, Traits* b);

    MethodInfo* method() const { return method_; }
    Toplevel* toplevel() const { return toplevel_; }
    VMCore* core() const { return core_; }
    FrameState* state() const { return state_; }
    bool verbose() const { return verbose_; }
    const uint8_t* codeStart() const { return codeStart_; }
    // The scope list the method was declared in, or null.
    ScopeTypeList* outerScope() const;
    // A type as the verbose trace writes it.
    void writeScopeList(TextWriter& writer, const char* name, const ScopeTypeList* list);

private:
    struct BlockStates;
    struct Instruction;

    void readBodyHeader();
    void checkLimits();
    void readExceptionTable();
    void buildInitialState();
    void loadBlock(FrameState* blockState);
    const uint8_t* verifyBlock(const uint8_t* start);
    void decode(const uint8_t* pc, Instruction& in);
    void exceptionEdges(const uint8_t* pc, const uint8_t* blockStart, bool loopHeader);
    void applyRule(Instruction& in);
    bool checkTarget(const uint8_t* from, const uint8_t* to, bool isExceptionEdge);
    bool mergeState(FrameState* target);
    void enqueue(FrameState* blockState);
    void queueAtHead(FrameState* blockState);

    // --- rule helpers ---
    void checkStack(int32_t pops, int32_t pushes);
    void checkLocal(int64_t index);
    void checkStackType(Traits* type, int32_t depth);
    void checkCpoolIndex(uint32_t index, uint32_t count);
    const Multiname* checkMultiname(uint32_t index);
    void checkMethodIndex(uint32_t index);
    void checkClassIndex(uint32_t index);
    int32_t runtimeParts(int32_t n, const Multiname* name);
    void checkNull(int32_t index);
    void coerce(int32_t index, Traits* type);
    Traits* resolveTypeName(uint32_t index);
    Traits* superType(int32_t receiverIndex);
    void checkEarlySlotAccess(Traits* type);
    Traits* slotType(Traits* type, uint32_t operand);
    bool argcFits(MethodInfo* callee, uint32_t argc);
    void coerceArguments(MethodInfo* callee, uint32_t argc);
    FrameValue globalScope();
    intptr_t lookupBinding(Traits* type, const Multiname* name);
    // The declared type of a binding of a type, once the type is resolved.
    Traits* bindingType(Traits* type, intptr_t binding);
    void push(Traits* type);
    void pushNotNull(Traits* type);
    Traits* builtin(int32_t id) const;
    bool isMachineNumber(const Traits* type) const;
    bool isNumeric(const Traits* type) const;
    String* number(int64_t value);
    String* typeName(const Traits* type);
    String* methodName(MethodInfo* method);
    bool baseInSamePool(Traits* type);

    // --- instruction groups ---
    void findRule(Instruction& in, const Multiname* name, uint32_t opcode);
    void getRule(Instruction& in, const Multiname* name, int32_t n);
    void setRule(Instruction& in, const Multiname* name, int32_t n);
    void callRule(Instruction& in, const Multiname* name, int32_t n, uint32_t argc);
    MethodInfo* specializedCallee(Traits* receiverType, const Multiname* name, uint32_t argc, intptr_t& binding);
    Traits* vectorElementType(Traits* objectType, const Multiname* name, const FrameValue& index);

    // --- verbose output ---
    void writeState(const char* label, int32_t offset, FrameState* s);
    void writeValue(TextWriter& writer, const FrameValue& value);
    void writeSeparator();

    const uint8_t* codeStart_ = nullptr;
    int32_t codeLength_ = 0;
    const uint8_t* tryFrom_ = nullptr;
    const uint8_t* tryTo_ = nullptr;
    MethodInfo* method_;
    MethodSignature* signature_;
    PoolObject* pool_;
    CodeWriter* writer_ = nullptr;
    FrameState* worklist_ = nullptr;
    Toplevel* toplevel_;
    BlockEnv* poolEnv_;
    BlockStates* blockStates_ = nullptr;
    FrameState* state_ = nullptr;
    uint8_t verifyPass_ = 0;
    uint8_t handlerReached_ = 0;
    VMCore* core_;
    uint8_t verbose_ = 0;
    uint8_t retry_ = 0;
    CoreTypes* types_;
    int32_t maxStack_ = 0;
    int32_t localCount_ = 0;
    int32_t scopeLimit_ = 0;
    const uint8_t* codeEnd_ = nullptr;
    // Set while the instruction before (li8 or li16) was written in its fused form.
    uint32_t previousOpcode_ = 0;
};

} // namespace vm
