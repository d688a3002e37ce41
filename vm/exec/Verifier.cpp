#include "vm/exec/Verifier.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CodeWriter.h"
#include "vm/exec/ExceptionHandlerTable.h"
#include "vm/exec/FrameState.h"
#include "vm/exec/Opcodes.h"
#include "vm/exec/VerifierScopeWriter.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr uint32_t kOperandLimit = 1u << 30;

bool isBranchOpcode(uint32_t opcode)
{
    return opcode >= OP_ifnlt && opcode <= OP_ifstrictne;
}

} // namespace

// Entry states of the blocks, by block start, kept sorted.
struct Verifier::BlockStates {
    std::vector<const uint8_t*> starts;
    std::vector<FrameState*> states;

    // The index, or the complement of the insertion point.
    int32_t find(const uint8_t* pc) const
    {
        auto it = std::lower_bound(starts.begin(), starts.end(), pc);
        int32_t index = int32_t(it - starts.begin());
        return it != starts.end() && *it == pc ? index : ~index;
    }
    FrameState* get(const uint8_t* pc) const
    {
        int32_t i = find(pc);
        return i >= 0 ? states[size_t(i)] : nullptr;
    }
    void insert(const uint8_t* pc, FrameState* state)
    {
        int32_t i = find(pc);
        if (i >= 0) {
            states[size_t(i)] = state;
            return;
        }
        starts.insert(starts.begin() + ~i, pc);
        states.insert(states.begin() + ~i, state);
    }
};

// One decoded instruction: its position, length and operands.
struct Verifier::Instruction {
    const uint8_t* pc;
    const uint8_t* next;
    uint32_t opcode;
    uint32_t operand1 = 0;
    uint32_t operand2 = 0;
    int32_t offset = 0;
    uint8_t byte = 0;
};

Verifier::Verifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, BlockEnv* poolEnv, bool retry)
    : method_(method), signature_(signature), pool_(method->pool()), toplevel_(toplevel), poolEnv_(poolEnv),
      core_(method->pool()->core()), retry_(retry), types_(method->pool()->core()->types)
{
    verbose_ = core_->isVerbose(kVerboseVerify, method);
    pool_->decodeAllMultinames();
}

Verifier::~Verifier()
{
    delete state_;
    if (blockStates_) {
        for (FrameState* s : blockStates_->states)
            delete s;
        delete blockStates_;
    }
}

bool Verifier::hasFrameState(const uint8_t* pc) const
{
    return blockStates_ && blockStates_->find(pc) >= 0;
}

int32_t Verifier::frameStateCount() const
{
    return blockStates_ ? int32_t(blockStates_->states.size()) : 0;
}

FrameState* Verifier::getFrameState(const uint8_t* pc) const
{
    return blockStates_ ? blockStates_->get(pc) : nullptr;
}

ScopeTypeList* Verifier::outerScope() const
{
    return method_->declaringScope();
}

Traits* Verifier::builtin(int32_t id) const
{
    return types_->builtin(BuiltinType(id));
}

bool Verifier::isMachineNumber(const Traits* type) const
{
    if (!type)
        return false;
    uint8_t id = type->builtinType();
    return (id == kBuiltinBoolean || id == kBuiltinInt || id == kBuiltinNumber || id == kBuiltinUint) &&
           type == builtin(id);
}

bool Verifier::isNumeric(const Traits* type) const
{
    return type && (type == builtin(kBuiltinInt) || type == builtin(kBuiltinNumber) || type == builtin(kBuiltinUint));
}

String* Verifier::number(int64_t value)
{
    TextWriter writer(core_);
    writer.writeInt64(value);
    return writer.toString();
}

String* Verifier::typeName(const Traits* type)
{
    TextWriter writer(core_);
    writer.writeTraits(type);
    return writer.toString();
}

String* Verifier::methodName(MethodInfo* method)
{
    return core_->formatMethodName(method);
}

Traits* Verifier::findCommonBase(Traits* a, Traits* b)
{
    if (a == b)
        return a;
    if (!a || !b)
        return nullptr;
    bool aNull = a->builtinType() == kBuiltinNull;
    bool bNull = b->builtinType() == kBuiltinNull;
    if (aNull && !Traits::isMachineType(b))
        return b;
    if (bNull && !Traits::isMachineType(a))
        return a;
    for (Traits* t = a; t; t = t->base())
        t->setFlag(Traits::kVerifierMark, true);
    Traits* common = nullptr;
    for (Traits* t = b; t; t = t->base()) {
        if (t->flags() & Traits::kVerifierMark) {
            common = t;
            break;
        }
    }
    for (Traits* t = a; t; t = t->base())
        t->setFlag(Traits::kVerifierMark, false);
    return common;
}

// --- failure path ---

void Verifier::verifyFailed(int32_t errorId, String* a1, String* a2, String* a3)
{
    if (!verbose_) {
        NullWriter nullWriter;
        Verifier rerun(method_, signature_, toplevel_, poolEnv_, true);
        rerun.verbose_ = 1;
        rerun.tryFrom_ = tryFrom_;
        rerun.tryTo_ = tryTo_;
        TryFrame frame(core_);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            rerun.verify(&nullWriter);
            frame.leave();
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
        }
    }
    if (core_->options.verifyOnly) {
        core_->console.writeCString("VERIFY FAILED: ")
            .writeString(core_->formatErrorMessage(errorId, a1, a2, a3))
            .writeCString("\n");
        std::exit(1);
    }
    if (toplevel_)
        toplevel_->throwError(kClassVerifyError, errorId, a1, a2, a3);
    core_->throwErrorOfType(BuiltinErrorClass::VerifyError, errorId, a1, a2, a3);
}

// --- the two passes ---

void Verifier::readBodyHeader()
{
    const uint8_t* end = pool_->blockEnd();
    const uint8_t* p = method_->bodyPosition();
    uint32_t fields[5];
    for (uint32_t& field : fields) {
        if (p >= end || (p + 5 > end && p[std::min<ptrdiff_t>(end - p, 5) - 1] & 0x80))
            verifyFailed(1107);
        field = readU32(p);
        if (p > end)
            verifyFailed(1107);
    }
    maxStack_ = int32_t(std::min<uint32_t>(fields[0], kOperandLimit));
    localCount_ = int32_t(std::min<uint32_t>(fields[1], kOperandLimit));
    int64_t scopeLimit = int64_t(fields[3]) - int64_t(fields[2]);
    scopeLimit_ = int32_t(std::clamp<int64_t>(scopeLimit, -1, kOperandLimit));
    if (fields[0] >= kOperandLimit || fields[1] >= kOperandLimit || fields[2] >= kOperandLimit ||
        fields[3] >= kOperandLimit || scopeLimit < 0 || scopeLimit >= kOperandLimit)
        verifyFailed(1107);
    codeStart_ = p;
    if (fields[4] >= kOperandLimit || uint64_t(end - p) < fields[4])
        verifyFailed(1107);
    codeLength_ = int32_t(fields[4]);
    codeEnd_ = codeStart_ + codeLength_;
}

void Verifier::checkLimits()
{
    int64_t frameSize = int64_t(localCount_) + scopeLimit_ + maxStack_;
    if (frameSize >= (int64_t(1) << 27))
        verifyFailed(1107);
    if (localCount_ < signature_->paramCount + 1) {
        if (toplevel_)
            toplevel_->throwError(kClassVerifyError, 1107);
        core_->throwErrorOfType(BuiltinErrorClass::VerifyError, 1107);
    }
}

void Verifier::readExceptionTable()
{
    if (method_->exceptionHandlers())
        return;
    const uint8_t* p = codeEnd_;
    const uint8_t* end = pool_->blockEnd();
    auto readChecked = [&]() -> uint32_t {
        const uint8_t* q = p;
        for (int i = 0; i < 5; ++i) {
            if (q >= end)
                verifyFailed(1107);
            if (!(*q++ & 0x80))
                break;
        }
        uint32_t value = readU32(p);
        if (value >= kOperandLimit)
            verifyFailed(1107);
        return value;
    };
    uint32_t count = readChecked();
    if (count == 0)
        return;
    if (uint64_t(end - p) < uint64_t(count) * 5)
        verifyFailed(1107);
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(core_->collector(), int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t from = readChecked();
        uint32_t to = readChecked();
        uint32_t target = readChecked();
        const uint8_t* typePosition = p;
        uint32_t typeIndex = readChecked();
        uint32_t nameIndex = readChecked();
        Traits* type = typeIndex ? resolveTypeName(typeIndex) : nullptr;
        const Multiname* name = nullptr;
        if (nameIndex) {
            if (nameIndex >= pool_->multinameCount())
                verifyFailed(1032, number(nameIndex), number(pool_->multinameCount()));
            name = pool_->decodedMultiname(nameIndex);
            if (name->isAttribute() || name->isRuntimeName() || name->isRuntimeNamespace() || !name->name ||
                !name->ns)
                verifyFailed(1107);
        }
        if (verbose_) {
            TextWriter& out = core_->console;
            out.writeCString("            exception[").writeUint(i).writeCString("] from=").writeUint(from);
            out.writeCString(" to=").writeUint(to).writeCString(" target=").writeUint(target);
            out.writeCString(" type=").writeTraits(type).writeCString(" name=");
            if (name)
                out.writeMultiname(name);
            else
                out.writeCString("(none)");
            out.writeCString("\n");
        }
        if (to < from || target < to || int64_t(target) >= codeLength_)
            verifyFailed(1054);
        if (!tryFrom_ || codeStart_ + from < tryFrom_)
            tryFrom_ = codeStart_ + from;
        if (!tryTo_ || codeStart_ + to > tryTo_)
            tryTo_ = codeStart_ + to;
        ExceptionHandler& handler = table->handler(int32_t(i));
        handler.type = type;
        handler.scopeTraits = name ? Traits::newCatchTraits(true, pool_, typePosition, name->name, name->namespaceAt(0))
                                   : builtin(kBuiltinObject);
        handler.target = int32_t(target);
        handler.from = int32_t(from);
        handler.to = int32_t(to);
    }
    method_->setExceptionHandlers(table);
}

void Verifier::buildInitialState()
{
    delete state_;
    state_ = nullptr;
    if (localCount_ < signature_->paramCount + 1)
        checkLimits();
    if (!method_->isInitializer() && !outerScope())
        verifyFailed(1101, methodName(method_));
    state_ = new FrameState(method_, localCount_, scopeLimit_, maxStack_);
    int32_t paramCount = signature_->paramCount;
    for (int32_t i = 0; i <= paramCount; ++i)
        state_->setType(i, signature_->paramType(i), i == 0);
    if (method_->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest)) {
        if (paramCount + 1 >= localCount_)
            verifyFailed(1025, number(paramCount + 1));
        state_->setType(paramCount + 1, builtin(kBuiltinArray), true);
    }
}

void Verifier::verify(CodeWriter* writer)
{
    if (!method_->bodyPosition()) {
        if (toplevel_)
            toplevel_->throwError(kClassVerifyError, 1001, methodName(method_));
        core_->throwErrorOfType(BuiltinErrorClass::VerifyError, 1001, methodName(method_));
    }
    if (!method_->declaringTraits() && !method_->declaringScope())
        verifyFailed(1039);
    TextWriter& out = core_->console;
    if (verbose_) {
        out.writeCString("\ntypecheck ");
        method_->writeName(out);
        out.writeCString("\n");
    }

    NullWriter nullWriter;
    verifyPass_ = 0;
    writer_ = &nullWriter;
    readBodyHeader();
    checkLimits();
    readExceptionTable();
    buildInitialState();
    if (verbose_) {
        writeScopeList(out, "outer-scope", outerScope());
        writeState("", 0, state_);
    }
    writer_->writePrologue(state_, codeStart_, this);
    if (codeLength_ <= 0 || *codeStart_ != OP_label)
        verifyBlock(codeStart_);
    else
        checkTarget(codeStart_ - 1, codeStart_, false);
    while (worklist_) {
        FrameState* blockState = worklist_;
        worklist_ = blockState->next;
        blockState->next = nullptr;
        blockState->inWorklist = 0;
        loadBlock(blockState);
        verifyBlock(blockState->pc);
    }
    writer_->writeEpilogue(state_);
    delete state_;
    state_ = nullptr;

    VerifierScopeWriter scopeWriter(writer, method_, toplevel_, this);
    verifyPass_ = 1;
    writer_ = &scopeWriter;
    if (verbose_) {
        out.writeCString("\nverify ");
        method_->writeName(out);
        out.writeCString("\n");
    }
    readBodyHeader();
    checkLimits();
    buildInitialState();
    writer_->writePrologue(state_, codeStart_, this);
    const uint8_t* end = codeStart_;
    if (!hasFrameState(codeStart_))
        end = verifyBlock(codeStart_);
    if (blockStates_) {
        for (size_t i = 0; i < blockStates_->states.size(); ++i) {
            FrameState* blockState = blockStates_->states[i];
            loadBlock(blockState);
            if (blockState->pc < end)
                verifyFailed(1021);
            end = verifyBlock(blockState->pc);
        }
    }
    state_->pc = codeEnd_;
    writer_->writeEpilogue(state_);
    writer_ = nullptr;
}

void Verifier::loadBlock(FrameState* blockState)
{
    state_->copyFrom(blockState);
    state_->pc = blockState->pc;
    if (verbose_)
        writeState("B", int32_t(blockState->pc - codeStart_), state_);
    writer_->writeBlockStart(state_);
}

void Verifier::enqueue(FrameState* blockState)
{
    FrameState** link = &worklist_;
    while (*link && (*link)->pc < blockState->pc)
        link = &(*link)->next;
    blockState->next = *link;
    *link = blockState;
    blockState->inWorklist = 1;
}

void Verifier::queueAtHead(FrameState* blockState)
{
    blockState->next = worklist_;
    worklist_ = blockState;
    blockState->inWorklist = 1;
}

bool Verifier::checkTarget(const uint8_t* from, const uint8_t* to, bool isExceptionEdge)
{
    if (verifyPass_)
        return false;
    bool forward = from < to;
    if (to < codeStart_ || to >= codeEnd_)
        verifyFailed(1021);
    FrameState* target = getFrameState(to);
    if (!forward && !target && *to != OP_label)
        verifyFailed(1021);
    bool changed;
    if (target) {
        changed = mergeState(target);
    } else {
        if (blockStates_ && forward) {
            int32_t i = blockStates_->find(to);
            int32_t below = ~i - 1;
            if (below >= 0) {
                FrameState* previous = blockStates_->states[size_t(below)];
                if (previous->pc > from && previous->pc < to && !previous->inWorklist) {
                    queueAtHead(previous);
                    if (verbose_) {
                        writeSeparator();
                        core_->console.writeCString("RE-QUEUE B")
                            .writeInt(int32_t(previous->pc - codeStart_))
                            .writeCString(":\n");
                    }
                }
            }
        }
        if (!blockStates_)
            blockStates_ = new BlockStates();
        target = new FrameState(method_, localCount_, scopeLimit_, maxStack_);
        target->pc = to;
        blockStates_->insert(to, target);
        target->copyFrom(state_);
        target->targetOfBackwardsBranch = 0;
        target->targetOfExceptionBranch = 0;
        if (verbose_) {
            writeSeparator();
            writeState("MERGE FIRST B", int32_t(to - codeStart_), target);
            writeSeparator();
        }
        changed = true;
    }
    bool flagChanged = false;
    if (!forward && !target->targetOfBackwardsBranch) {
        target->targetOfBackwardsBranch = 1;
        flagChanged = true;
    }
    if (isExceptionEdge && !target->targetOfExceptionBranch) {
        target->targetOfExceptionBranch = 1;
        flagChanged = true;
    }
    if ((changed || flagChanged) && !target->inWorklist)
        enqueue(target);
    return changed;
}

bool Verifier::mergeState(FrameState* target)
{
    int32_t offset = int32_t(target->pc - codeStart_);
    if (verbose_) {
        writeSeparator();
        writeState("MERGE CURRENT ", offset, state_);
        writeState("MERGE TARGET B", offset, target);
    }
    if (state_->stackDepth != target->stackDepth)
        verifyFailed(1030, number(state_->stackDepth), number(target->stackDepth));
    if (state_->scopeDepth != target->scopeDepth)
        verifyFailed(1031, number(state_->scopeDepth), number(target->scopeDepth));
    bool changed = false;
    int32_t limit = target->stackBase + target->stackDepth;
    for (int32_t i = 0; i < limit; ++i) {
        if (i >= target->scopeBase + target->scopeDepth && i < target->stackBase)
            continue;
        FrameValue& current = state_->values[i];
        FrameValue& merged = target->values[i];
        if (current.isWith != merged.isWith)
            verifyFailed(1068, typeName(merged.traits), typeName(current.traits));
        Traits* common = findCommonBase(merged.traits, current.traits);
        uint8_t notNull = merged.notNull && current.notNull;
        if (common != merged.traits || notNull != merged.notNull)
            changed = true;
        merged.traits = common;
        merged.notNull = notNull;
    }
    if (verbose_) {
        writeState("AFTER MERGE B", offset, target);
        writeSeparator();
    }
    return changed;
}

// --- one block ---

void Verifier::decode(const uint8_t* pc, Instruction& in)
{
    in.pc = pc;
    in.opcode = *pc;
    const uint8_t* p = pc + 1;
    auto need = [&](ptrdiff_t bytes) {
        if (codeEnd_ - p < bytes)
            verifyFailed(1012);
    };
    auto u30 = [&](bool limit) -> uint32_t {
        const uint8_t* q = p;
        for (int i = 0; i < 5; ++i) {
            if (q >= codeEnd_)
                verifyFailed(1012);
            if (!(*q++ & 0x80))
                break;
        }
        uint32_t value = readU32(p);
        if (limit && value >= kOperandLimit)
            verifyFailed(1107);
        return value;
    };
    uint32_t op = in.opcode;
    int32_t count = opcodeInfo(op).operandCount;
    if (op == OP_pushbyte || op == OP_debug) {
        need(1);
        in.byte = *p++;
    }
    if (op == OP_lookupswitch || isBranchOpcode(op) || op == OP_jump) {
        need(3);
        in.offset = readS24(p);
        p += 3;
        if (op == OP_lookupswitch)
            in.operand1 = u30(true);
    } else if (op == OP_debug) {
        in.operand1 = u30(true);
        need(1);
        in.operand2 = *p++;
        u30(true);
    } else if (op != OP_pushbyte) {
        if (count >= 1)
            in.operand1 = u30(op != OP_pushshort);
        if (count >= 2)
            in.operand2 = u30(true);
    }
    in.next = p;
}

void Verifier::exceptionEdges(const uint8_t* pc, const uint8_t* blockStart, bool loopHeader)
{
    ExceptionHandlerTable* table = method_->exceptionHandlers();
    if (!table)
        return;
    int32_t savedScope = state_->scopeDepth;
    int32_t savedStack = state_->stackDepth;
    FrameValue savedFirst = state_->values[state_->stackBase < state_->frameSize ? state_->stackBase : 0];
    (void)blockStart;
    (void)loopHeader;
    for (int32_t i = 0; i < table->count(); ++i) {
        ExceptionHandler& handler = table->handler(i);
        if (pc < codeStart_ + handler.from || pc >= codeStart_ + handler.to)
            continue;
        state_->scopeDepth = 0;
        state_->stackDepth = 0;
        checkStack(0, 1);
        state_->push(handler.type, isMachineNumber(handler.type));
        checkTarget(pc, codeStart_ + handler.target, true);
        state_->scopeDepth = savedScope;
        state_->stackDepth = savedStack;
        if (state_->stackBase < state_->frameSize)
            state_->values[state_->stackBase] = savedFirst;
        handlerReached_ = 1;
    }
}

const uint8_t* Verifier::verifyBlock(const uint8_t* start)
{
    bool loopHeader = state_->targetOfBackwardsBranch;
    state_->targetOfBackwardsBranch = 0;
    state_->targetOfExceptionBranch = 0;
    previousOpcode_ = 0;
    const uint8_t* pc = start;
    while (pc < codeEnd_) {
        writer_->writeInstructionStart(state_, pc);
        uint32_t opcode = *pc;
        if (opcodeInfo(opcode).operandCount < 0)
            verifyFailed(1011, methodName(method_), number(opcode), number(pc - codeStart_));
        state_->pc = pc;
        if (pc != start && (opcode == OP_label || hasFrameState(pc))) {
            checkTarget(pc - 1, pc, false);
            return pc;
        }
        if (tryFrom_ && pc >= tryFrom_ && pc < tryTo_ && (opcodeInfo(opcode).canThrow || (pc == start && loopHeader)))
            exceptionEdges(pc, start, loopHeader);
        Instruction in;
        decode(pc, in);
        if (verbose_) {
            TextWriter& out = core_->console;
            out.writeCString("  ").writeInt(int32_t(pc - codeStart_)).writeChar(':');
            printInstruction(out, pc, codeEnd_, opcode, int32_t(pc - codeStart_), pool_);
            out.writeCString("\n");
        }
        applyRule(in);
        previousOpcode_ = opcode;
        switch (opcode) {
        case OP_throw:
        case OP_jump:
        case OP_lookupswitch:
        case OP_returnvoid:
        case OP_returnvalue:
            writer_->writeOpcodeVerified(state_, pc, opcode);
            return in.next;
        default:
            break;
        }
        writer_->writeOpcodeVerified(state_, pc, opcode);
        if (verbose_)
            writeState("", 0, state_);
        pc = in.next;
    }
    verifyFailed(1020);
}

// --- rule helpers ---

void Verifier::checkStack(int32_t pops, int32_t pushes)
{
    if (state_->stackDepth < pops)
        verifyFailed(1024);
    if (int64_t(state_->stackDepth) - pops + pushes > maxStack_)
        verifyFailed(1023);
}

void Verifier::checkLocal(int64_t index)
{
    if (index < 0 || index >= localCount_)
        verifyFailed(1025, number(index));
}

void Verifier::checkStackType(Traits* type, int32_t depth)
{
    Traits* actual = state_->peek(depth).traits;
    if (actual != type)
        verifyFailed(1058, typeName(actual), typeName(type));
}

void Verifier::checkCpoolIndex(uint32_t index, uint32_t count)
{
    if (index == 0 || index >= count)
        verifyFailed(1032, number(index), number(count));
}

const Multiname* Verifier::checkMultiname(uint32_t index)
{
    checkCpoolIndex(index, pool_->multinameCount());
    return pool_->decodedMultiname(index);
}

void Verifier::checkMethodIndex(uint32_t index)
{
    if (index >= pool_->methodCount())
        verifyFailed(1027, number(index), number(pool_->methodCount()));
}

void Verifier::checkClassIndex(uint32_t index)
{
    if (index >= pool_->classCount())
        verifyFailed(1060, number(index), number(pool_->classCount()));
}

int32_t Verifier::runtimeParts(int32_t n, const Multiname* name)
{
    int32_t depth = 1;
    if (name->isRuntimeName()) {
        if (state_->stackDepth >= depth && name->isQualified() && name->isRuntimeNamespace())
            checkStackType(builtin(kBuiltinString), depth);
        ++n;
        ++depth;
    }
    if (name->isRuntimeNamespace()) {
        if (state_->stackDepth >= depth)
            checkStackType(builtin(kBuiltinNamespace), depth);
        ++n;
    }
    return n;
}

void Verifier::checkNull(int32_t index)
{
    FrameValue& value = state_->values[index];
    if (!value.notNull) {
        writer_->writeCheckNull(state_, uint32_t(index));
        value.notNull = 1;
    }
}

void Verifier::coerce(int32_t index, Traits* type)
{
    writer_->writeCoerce(state_, uint32_t(index), type);
    state_->values[index].traits = type;
}

void Verifier::push(Traits* type)
{
    state_->push(type, isMachineNumber(type));
}

void Verifier::pushNotNull(Traits* type)
{
    state_->push(type, true);
}

Traits* Verifier::resolveTypeName(uint32_t index)
{
    const Multiname* name = checkMultiname(index);
    uintptr_t found = types_->lookup()->findTraitsByMultiname(pool_, *name);
    if (found == DefinitionLookup::kAmbiguous) {
        if (toplevel_)
            toplevel_->throwError(kClassReferenceError, 1008, core_->formatMultiname(name));
        core_->throwErrorOfType(BuiltinErrorClass::ReferenceError, 1008, core_->formatMultiname(name));
    }
    auto* traits = reinterpret_cast<Traits*>(found);
    if (!traits)
        verifyFailed(1014, core_->formatMultiname(name));
    if (name->isTypeName()) {
        nativeStackCheck();
        Traits* parameter = name->typeParameter ? resolveTypeName(name->typeParameter) : nullptr;
        traits = pool_->vectorTypeFor(traits, parameter);
        if (!traits)
            verifyFailed(1014, core_->formatMultiname(name));
    }
    return traits;
}

Traits* Verifier::superType(int32_t receiverIndex)
{
    Traits* declarer = method_->declaringTraits();
    Traits* base = declarer ? declarer->base() : nullptr;
    if (!base)
        verifyFailed(1035, methodName(method_));
    coerce(receiverIndex, base);
    return base;
}

bool Verifier::baseInSamePool(Traits* type)
{
    for (Traits* t = type->base(); t; t = t->base()) {
        if (t->pool() == type->pool())
            continue;
        TraitsBindings* bindings = t->getBindings();
        if (bindings && bindings->slotCount() > 0)
            return false;
    }
    return true;
}

void Verifier::checkEarlySlotAccess(Traits* type)
{
    if (!type || type->pool() != pool_ || !baseInSamePool(type))
        verifyFailed(1051, typeName(type));
}

Traits* Verifier::slotType(Traits* type, uint32_t operand)
{
    type->resolve(true);
    TraitsBindings* bindings = type->getBindings();
    uint32_t slotCount = bindings ? bindings->slotCount() : 0;
    uint32_t slot = operand - 1;
    if (operand == 0 || slot >= slotCount)
        verifyFailed(1026, number(operand), number(slotCount), typeName(type));
    return bindings->hasRecords() ? bindings->slot(slot).type : nullptr;
}

bool Verifier::argcFits(MethodInfo* callee, uint32_t argc)
{
    callee->resolveSignature(true);
    MethodSignature* sig = callee->getSignature();
    int64_t required = sig->paramCount - sig->optionalCount;
    return int64_t(argc) >= required && (sig->acceptsExtraArguments || int64_t(argc) <= sig->paramCount);
}

void Verifier::coerceArguments(MethodInfo* callee, uint32_t argc)
{
    callee->resolveSignature(true);
    MethodSignature* sig = callee->getSignature();
    if (!argcFits(callee, argc))
        verifyFailed(1063, methodName(callee), number(sig->paramCount - sig->optionalCount), number(argc));
    int32_t top = state_->stackTopIndex();
    for (int64_t i = argc; i >= 1; --i) {
        Traits* type = i <= sig->paramCount ? sig->paramType(int32_t(i)) : nullptr;
        coerce(top - int32_t(argc - i), type);
    }
    coerce(top - int32_t(argc), sig->paramType(0));
}

FrameValue Verifier::globalScope()
{
    ScopeTypeList* outer = outerScope();
    FrameValue value;
    if (outer && outer->size() > 0) {
        value.traits = outer->typeAt(0);
        value.notNull = 1;
        return value;
    }
    if (state_->scopeDepth == 0)
        verifyFailed(1019, number(0));
    value = state_->scopeValue(0);
    value.isWith = 0;
    return value;
}

intptr_t Verifier::lookupBinding(Traits* type, const Multiname* name)
{
    if (!type || !toplevel_)
        return 0;
    return toplevel_->lookupBinding(type, name);
}

Traits* Verifier::bindingType(Traits* type, intptr_t binding)
{
    type->resolve(true);
    return type->typeOfBinding(binding);
}

Traits* Verifier::vectorElementType(Traits* objectType, const Multiname* name, const FrameValue& index)
{
    if (!objectType || !name->isRuntimeName() || name->isAttribute() || name->isRuntimeNamespace())
        return nullptr;
    bool hasPublic = false;
    for (uint32_t i = 0; i < name->namespaceCount(); ++i) {
        Namespace* ns = name->namespaceAt(i);
        if (ns && ns->kind() == Namespace::kPublic)
            hasPublic = true;
    }
    if (!hasPublic || !isNumeric(index.traits))
        return nullptr;
    switch (objectType->builtinType()) {
    case kBuiltinVectorInt:
        return builtin(kBuiltinInt);
    case kBuiltinVectorUint:
        return builtin(kBuiltinUint);
    case kBuiltinVectorDouble:
        return builtin(kBuiltinNumber);
    default:
        break;
    }
    Traits* anyVector = builtin(kBuiltinVectorObject);
    CodeContext* context = poolEnv_ ? poolEnv_->codeContext() : nullptr;
    CompatibilityFlags* flags = context ? context->compatibility() : nullptr;
    if (anyVector && objectType->isSubtypeOf(anyVector) && flags && flags->bit(CompatibilityFlags::kTypedVectorAnyAccess))
        return objectType->typeParameter();
    return nullptr;
}

// --- property rules ---

void Verifier::findRule(Instruction& in, const Multiname* name, uint32_t opcode)
{
    ScopeTypeList* outer = outerScope();
    bool hasOuter = outer && outer->size() > 0;
    bool plain = !name->isRuntimeName() && !name->isRuntimeNamespace() && name->name && name->ns;
    if (plain) {
        int32_t lowest = hasOuter ? 0 : 1;
        bool blocked = false;
        for (int32_t i = state_->scopeDepth - 1; i >= lowest; --i) {
            FrameValue& scope = state_->scopeValue(i);
            if (scope.isWith) {
                blocked = true;
                break;
            }
            if (lookupBinding(scope.traits, name)) {
                writer_->writeOp1(state_, in.pc, OP_getscopeobject, uint32_t(i), scope.traits);
                FrameValue copy = scope;
                copy.isWith = 0;
                state_->push(copy);
                return;
            }
        }
        if (!blocked && hasOuter) {
            for (int32_t i = outer->size() - 1; i >= 1; --i) {
                if (outer->isWithAt(i)) {
                    blocked = true;
                    break;
                }
                Traits* type = outer->typeAt(i);
                if (lookupBinding(type, name)) {
                    writer_->writeOp1(state_, in.pc, OP_getouterscope, uint32_t(i), type);
                    pushNotNull(type);
                    return;
                }
            }
        }
        if (!blocked) {
            uintptr_t script = types_->lookup()->findScriptByMultiname(pool_, *name);
            if (script && script != DefinitionLookup::kAmbiguous) {
                auto* scriptMethod = reinterpret_cast<MethodInfo*>(script);
                Traits* scriptTraits = scriptMethod->declaringTraits();
                if (scriptMethod == method_) {
                    if (hasOuter)
                        writer_->writeOp1(state_, in.pc, OP_getouterscope, 0, scriptTraits);
                    else
                        writer_->write(state_, in.pc, OP_getglobalscope, scriptTraits);
                } else {
                    if (!scriptTraits)
                        verifyFailed(1107);
                    writer_->writeOp1(state_, in.pc, OP_finddef, in.operand1, scriptTraits);
                }
                pushNotNull(scriptTraits);
                return;
            }
            writer_->writeOp1(state_, in.pc, opcode == OP_findproperty ? OP_findpropglobal : OP_findpropglobalstrict,
                              in.operand1, nullptr);
            pushNotNull(builtin(kBuiltinObject));
            return;
        }
    }
    writer_->writeOp1(state_, in.pc, opcode, in.operand1, builtin(kBuiltinObject));
    state_->pop(runtimeParts(0, name));
    pushNotNull(builtin(kBuiltinObject));
}

void Verifier::getRule(Instruction& in, const Multiname* name, int32_t n)
{
    int32_t objectIndex = state_->stackTopIndex() - n + 1;
    Traits* objectType = state_->values[objectIndex].traits;
    intptr_t binding = lookupBinding(objectType, name);
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    Traits* result = nullptr;
    bool resultNotNull = false;
    checkNull(objectIndex);
    if (kind == TraitsBindings::kVar || kind == TraitsBindings::kConst) {
        result = bindingType(objectType, binding);
        writer_->writeOp1(state_, in.pc, OP_getslot, TraitsBindings::idOf(binding), result);
        if (objectType->pool() == types_->builtinPool && name->name &&
            (name->name->equalsLatin1("Math") || name->name->equalsLatin1("Number")))
            resultNotNull = true;
        else
            resultNotNull = isMachineNumber(result);
    } else if (kind == TraitsBindings::kGet || kind == TraitsBindings::kGetSet) {
        result = bindingType(objectType, binding);
        MethodInfo* getter = objectType->getBindings()->method(TraitsBindings::idOf(binding));
        if (getter) {
            int32_t saved = state_->stackDepth;
            state_->stackDepth = objectIndex - state_->stackBase + 1;
            coerceArguments(getter, 0);
            state_->stackDepth = saved;
        }
        writer_->writeOp2(state_, in.pc, OP_getproperty, in.operand1, uint32_t(n), result);
        resultNotNull = isMachineNumber(result);
    } else {
        result = vectorElementType(objectType, name, state_->stackTop());
        writer_->writeOp2(state_, in.pc, OP_getproperty, in.operand1, uint32_t(n), result);
        resultNotNull = isMachineNumber(result);
    }
    state_->pop(n);
    state_->push(result, resultNotNull);
}

void Verifier::setRule(Instruction& in, const Multiname* name, int32_t n)
{
    int32_t objectIndex = state_->stackTopIndex() - n + 1;
    Traits* objectType = state_->values[objectIndex].traits;
    Traits* declarer = nullptr;
    intptr_t binding = 0;
    // Only resolved traits carry the method records that name a setter.
    if (objectType)
        objectType->resolve(true);
    if (objectType && toplevel_) {
        binding = in.opcode == OP_initproperty ? toplevel_->findBindingAndDeclarer(objectType, name, declarer)
                                               : toplevel_->lookupBinding(objectType, name);
    }
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    checkNull(objectIndex);
    int32_t valueIndex = state_->stackTopIndex();
    if (kind == TraitsBindings::kSet || kind == TraitsBindings::kGetSet) {
        MethodInfo* setter = objectType->getBindings()->method(TraitsBindings::idOf(binding) + 1);
        Traits* returnType = nullptr;
        if (setter) {
            int32_t saved = state_->stackDepth;
            state_->stackDepth = objectIndex - state_->stackBase + 1;
            state_->push(state_->values[valueIndex]);
            coerceArguments(setter, 1);
            FrameValue coerced = state_->stackTop();
            state_->stackDepth = saved;
            state_->values[valueIndex] = coerced;
            returnType = setter->getSignature()->returnType;
        }
        writer_->writeOp2(state_, in.pc, in.opcode, in.operand1, uint32_t(n), returnType);
    } else if (kind == TraitsBindings::kVar ||
               (kind == TraitsBindings::kConst && in.opcode == OP_initproperty && declarer &&
                declarer->init() == method_)) {
        Traits* type = bindingType(objectType, binding);
        coerce(valueIndex, type);
        writer_->writeOp2(state_, in.pc, OP_setslot, TraitsBindings::idOf(binding), uint32_t(objectIndex), type);
    } else {
        Traits* element = vectorElementType(objectType, name, state_->peek(2));
        if (element && objectType->builtinType() != kBuiltinVectorObject &&
            objectType->builtinType() != kBuiltinVector)
            coerce(valueIndex, element);
        writer_->writeOp2(state_, in.pc, in.opcode, in.operand1, uint32_t(n), nullptr);
    }
    state_->pop(n);
}

// Math and String offer "_"-prefixed forms of some methods for arguments of known types.
MethodInfo* Verifier::specializedCallee(Traits* receiverType, const Multiname* name, uint32_t argc, intptr_t& binding)
{
    bool isMath = receiverType == types_->classType(BuiltinClassType::Math);
    bool isString = receiverType == builtin(kBuiltinString);
    if ((!isMath && !isString) || !name->name)
        return nullptr;
    Multiname prefixed = *name;
    prefixed.name = core_->internString(core_->concatStrings(core_->internConstantString("_"), name->name));
    intptr_t found = lookupBinding(receiverType, &prefixed);
    if (TraitsBindings::kindOf(found) != TraitsBindings::kMethod)
        return nullptr;
    MethodInfo* method = receiverType->getBindings()->method(TraitsBindings::idOf(found));
    if (!method)
        return nullptr;
    method->resolveSignature(true);
    MethodSignature* sig = method->getSignature();
    if (isMath ? int64_t(argc) != sig->paramCount : !argcFits(method, argc))
        return nullptr;
    for (uint32_t i = 1; i <= argc; ++i) {
        Traits* type = state_->peek(int32_t(argc - i + 1)).traits;
        if (isMath ? !isNumeric(type) : (int64_t(i) > sig->paramCount || type != sig->paramType(int32_t(i))))
            return nullptr;
    }
    binding = found;
    return method;
}

void Verifier::callRule(Instruction& in, const Multiname* name, int32_t n, uint32_t argc)
{
    int32_t receiverIndex = state_->stackTopIndex() - n + 1;
    Traits* receiverType = state_->values[receiverIndex].traits;
    if (receiverType)
        receiverType->resolve(true);
    intptr_t binding = lookupBinding(receiverType, name);
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    checkNull(receiverIndex);
    bool isVoid = in.opcode == OP_callpropvoid;
    if (kind == TraitsBindings::kMethod && n == int32_t(argc) + 1) {
        MethodInfo* callee = receiverType->getBindings()->method(TraitsBindings::idOf(binding));
        if (MethodInfo* specialized = specializedCallee(receiverType, name, argc, binding))
            callee = specialized;
        if (callee && argcFits(callee, argc)) {
            coerceArguments(callee, argc);
            Traits* returnType = callee->getSignature()->returnType;
            if (receiverType->isInterface())
                writer_->writeMethodCall(state_, in.pc, in.opcode, callee, 0, argc, returnType);
            else
                writer_->writeMethodCall(state_, in.pc, OP_callmethod, callee, TraitsBindings::idOf(binding), argc,
                                         returnType);
            if (isVoid)
                writer_->write(state_, in.pc, OP_pop, nullptr);
            state_->pop(n);
            if (!isVoid)
                push(returnType);
            return;
        }
    }
    if ((kind == TraitsBindings::kVar || kind == TraitsBindings::kConst) && argc == 1 && n == 2) {
        Traits* declared = bindingType(receiverType, binding);
        static const struct {
            BuiltinClassType classType;
            BuiltinType instance;
            uint32_t opcode;
        } conversions[] = {
            {BuiltinClassType::Int, kBuiltinInt, OP_convert_i},
            {BuiltinClassType::Uint, kBuiltinUint, OP_convert_u},
            {BuiltinClassType::Number, kBuiltinNumber, OP_convert_d},
            {BuiltinClassType::Boolean, kBuiltinBoolean, OP_convert_b},
            {BuiltinClassType::String, kBuiltinString, OP_convert_s},
        };
        bool converted = false;
        for (const auto& conversion : conversions) {
            if (declared && declared == types_->classType(conversion.classType)) {
                Traits* type = builtin(conversion.instance);
                writer_->write(state_, in.pc, conversion.opcode, type);
                state_->setType(state_->stackTopIndex(), type, true);
                converted = true;
                break;
            }
        }
        Traits* classClass = types_->classType(BuiltinClassType::Class);
        if (!converted && declared && declared->base() && declared->base() == classClass &&
            !declared->traitsPosition() && declared->instanceTraits()) {
            writer_->write(state_, in.pc, OP_coerce, declared->instanceTraits());
            state_->stackTop().traits = declared->instanceTraits();
            converted = true;
        }
        if (converted) {
            if (isVoid) {
                writer_->write(state_, in.pc, OP_pop, nullptr);
                writer_->write(state_, in.pc, OP_pop, nullptr);
                state_->pop(2);
            } else {
                writer_->writeNip(state_, in.pc, 1);
                FrameValue argument = state_->stackTop();
                state_->pop(2);
                state_->push(argument);
            }
            return;
        }
    }
    writer_->writeOp2(state_, in.pc, in.opcode, in.operand1, argc, nullptr);
    state_->pop(n);
    if (!isVoid)
        push(nullptr);
}

// --- the instruction rules ---

void Verifier::applyRule(Instruction& in)
{
    FrameState* s = state_;
    uint32_t op = in.opcode;
    const uint8_t* pc = in.pc;
    CodeWriter* w = writer_;
    switch (op) {
    case OP_bkpt:
    case OP_nop:
    case OP_label:
    case OP_bkptline:
    case OP_timestamp:
    case OP_debugline:
        w->write(s, pc, op, nullptr);
        return;
    case OP_debug:
        if (in.byte == 1)
            checkCpoolIndex(in.operand1, pool_->stringCount());
        w->write(s, pc, op, nullptr);
        return;
    case OP_debugfile:
        checkCpoolIndex(in.operand1, pool_->stringCount());
        w->write(s, pc, op, nullptr);
        return;
    case OP_throw:
        checkStack(1, 0);
        w->write(s, pc, op, nullptr);
        s->pop();
        return;
    case OP_returnvoid:
        w->write(s, pc, op, nullptr);
        return;
    case OP_returnvalue:
        checkStack(1, 0);
        coerce(s->stackTopIndex(), signature_->returnType);
        w->write(s, pc, op, nullptr);
        s->pop();
        return;
    case OP_dxns:
        if (!(method_->flags() & MethodInfo::kSetsDxns))
            verifyFailed(1015, methodName(method_));
        checkCpoolIndex(in.operand1, pool_->stringCount());
        w->write(s, pc, op, nullptr);
        return;
    case OP_dxnslate:
        checkStack(1, 0);
        if (!(method_->flags() & MethodInfo::kSetsDxns))
            verifyFailed(1015, methodName(method_));
        w->write(s, pc, op, nullptr);
        s->pop();
        return;
    case OP_kill:
        checkLocal(in.operand1);
        w->write(s, pc, op, nullptr);
        s->setType(int32_t(in.operand1), nullptr, false);
        return;
    case OP_jump:
        w->writeOp1(s, pc, op, uint32_t(in.offset), nullptr);
        checkTarget(pc, in.next + in.offset, false);
        return;
    case OP_iftrue:
    case OP_iffalse:
        checkStack(1, 0);
        coerce(s->stackTopIndex(), builtin(kBuiltinBoolean));
        w->writeOp1(s, pc, op, uint32_t(in.offset), nullptr);
        s->pop();
        checkTarget(pc, in.next + in.offset, false);
        return;
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_ifstricteq:
    case OP_ifstrictne:
        checkStack(2, 0);
        w->writeOp1(s, pc, op, uint32_t(in.offset), nullptr);
        s->pop(2);
        checkTarget(pc, in.next + in.offset, false);
        return;
    case OP_lookupswitch: {
        checkStack(1, 0);
        checkStackType(builtin(kBuiltinInt), 1);
        w->write(s, pc, op, nullptr);
        s->pop();
        checkTarget(pc, pc + in.offset, false);
        uint64_t cases = uint64_t(in.operand1) + 1;
        if (uint64_t(codeEnd_ - in.next) < cases * 3)
            verifyFailed(1012);
        for (uint64_t i = 0; i < cases; ++i)
            checkTarget(pc, pc + readS24(in.next + 3 * i), false);
        in.next += cases * 3;
        return;
    }
    case OP_pushwith:
    case OP_pushscope: {
        checkStack(1, 0);
        if (s->scopeDepth >= scopeLimit_)
            verifyFailed(1017);
        FrameValue& top = s->stackTop();
        if (op == OP_pushscope) {
            ScopeTypeList* outer = outerScope();
            int32_t recorded = outer ? outer->size() + s->scopeDepth : 0;
            if (outer && recorded < outer->fullSize()) {
                Traits* expected = outer->typeAt(recorded);
                if (!top.traits || !top.traits->isSubtypeOf(expected))
                    verifyFailed(1058, typeName(top.traits), typeName(expected));
            }
        }
        checkNull(s->stackTopIndex());
        w->writeOp1(s, pc, op, uint32_t(s->scopeBase + s->scopeDepth), nullptr);
        Traits* type = s->stackTop().traits;
        s->pop();
        int32_t index = s->scopeBase + s->scopeDepth;
        s->setType(index, type, true, op == OP_pushwith);
        if (op == OP_pushwith && s->withBase == -1)
            s->withBase = index;
        s->scopeDepth++;
        return;
    }
    case OP_popscope:
        if (s->scopeDepth < 1)
            verifyFailed(1018);
        w->write(s, pc, op, nullptr);
        s->scopeDepth--;
        if (s->withBase >= s->scopeBase + s->scopeDepth)
            s->withBase = -1;
        return;
    case OP_nextname:
    case OP_nextvalue:
    case OP_hasnext:
        checkStack(2, 1);
        checkStackType(builtin(kBuiltinInt), 1);
        w->write(s, pc, op, nullptr);
        s->pop(2);
        if (op == OP_hasnext)
            push(builtin(kBuiltinInt));
        else
            push(nullptr);
        return;
    case OP_hasnext2:
        checkStack(0, 1);
        checkLocal(in.operand1);
        checkLocal(in.operand2);
        if (in.operand1 == in.operand2)
            verifyFailed(1124);
        if (s->values[in.operand2].traits != builtin(kBuiltinInt))
            verifyFailed(1058, typeName(s->values[in.operand2].traits), typeName(builtin(kBuiltinInt)));
        w->write(s, pc, op, nullptr);
        s->setType(int32_t(in.operand1), nullptr, false);
        push(builtin(kBuiltinBoolean));
        return;
    case OP_pushnull:
    case OP_pushundefined: {
        checkStack(0, 1);
        Traits* type = builtin(op == OP_pushnull ? kBuiltinNull : kBuiltinVoid);
        w->write(s, pc, op, type);
        s->push(type, false);
        return;
    }
    case OP_pushbyte:
    case OP_pushshort:
    case OP_pushtrue:
    case OP_pushfalse:
    case OP_pushnan: {
        checkStack(0, 1);
        Traits* type = builtin(op == OP_pushnan ? kBuiltinNumber
                               : (op == OP_pushtrue || op == OP_pushfalse) ? kBuiltinBoolean
                                                                            : kBuiltinInt);
        w->write(s, pc, op, type);
        push(type);
        return;
    }
    case OP_pushstring:
        checkStack(0, 1);
        checkCpoolIndex(in.operand1, pool_->stringCount());
        w->write(s, pc, op, builtin(kBuiltinString));
        s->push(builtin(kBuiltinString), pool_->stringAt(in.operand1) != nullptr);
        return;
    case OP_pushint:
        checkStack(0, 1);
        checkCpoolIndex(in.operand1, pool_->intCount());
        w->write(s, pc, op, builtin(kBuiltinInt));
        push(builtin(kBuiltinInt));
        return;
    case OP_pushuint:
        checkStack(0, 1);
        checkCpoolIndex(in.operand1, pool_->uintCount());
        w->write(s, pc, op, builtin(kBuiltinUint));
        push(builtin(kBuiltinUint));
        return;
    case OP_pushdouble:
        checkStack(0, 1);
        checkCpoolIndex(in.operand1, pool_->doubleCount());
        w->write(s, pc, op, builtin(kBuiltinNumber));
        push(builtin(kBuiltinNumber));
        return;
    case OP_pushnamespace:
        checkStack(0, 1);
        checkCpoolIndex(in.operand1, pool_->namespaceCount());
        w->write(s, pc, op, builtin(kBuiltinNamespace));
        s->push(builtin(kBuiltinNamespace), pool_->namespaceAt(in.operand1) != nullptr);
        return;
    case OP_pop:
        checkStack(1, 0);
        w->write(s, pc, op, nullptr);
        s->pop();
        return;
    case OP_dup: {
        checkStack(1, 2);
        w->write(s, pc, op, nullptr);
        FrameValue top = s->stackTop();
        s->push(top);
        return;
    }
    case OP_swap: {
        checkStack(2, 2);
        w->write(s, pc, op, nullptr);
        FrameValue a = s->peek(1);
        FrameValue b = s->peek(2);
        a.isWith = 0;
        b.isWith = 0;
        s->peek(1) = b;
        s->peek(2) = a;
        return;
    }
    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3: {
        int64_t index = op == OP_getlocal ? int64_t(in.operand1) : int64_t(op - OP_getlocal0);
        checkStack(0, 1);
        checkLocal(index);
        w->write(s, pc, op, nullptr);
        FrameValue value = s->values[index];
        s->push(value);
        return;
    }
    case OP_setlocal:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3: {
        int64_t index = op == OP_setlocal ? int64_t(in.operand1) : int64_t(op - OP_setlocal0);
        checkStack(1, 0);
        checkLocal(index);
        w->write(s, pc, op, nullptr);
        s->values[index] = s->stackTop();
        s->values[index].isWith = 0;
        s->pop();
        return;
    }
    case OP_getglobalscope: {
        checkStack(0, 1);
        FrameValue global = globalScope();
        w->write(s, pc, op, nullptr);
        s->push(global);
        return;
    }
    case OP_getscopeobject: {
        uint32_t index = pc[1];
        checkStack(0, 1);
        if (int64_t(index) >= s->scopeDepth)
            verifyFailed(1019, number(index));
        w->writeOp1(s, pc, op, index, nullptr);
        FrameValue value = s->scopeValue(int32_t(index));
        value.isWith = 0;
        s->push(value);
        return;
    }
    case OP_getouterscope: {
        checkStack(0, 1);
        ScopeTypeList* outer = outerScope();
        if (!outer || int64_t(in.operand1) >= outer->size())
            verifyFailed(1019, number(in.operand1));
        Traits* type = outer->typeAt(int32_t(in.operand1));
        w->writeOp1(s, pc, op, in.operand1, type);
        pushNotNull(type);
        return;
    }
    case OP_newfunction: {
        checkStack(0, 1);
        checkMethodIndex(in.operand1);
        Traits* function = builtin(kBuiltinFunction);
        w->writeOp1(s, pc, op, in.operand1, function);
        pushNotNull(function);
        return;
    }
    case OP_newobject: {
        checkStack(int32_t(std::min<uint64_t>(uint64_t(in.operand1) * 2, kOperandLimit)), 1);
        for (uint32_t i = 0; i < in.operand1; ++i)
            checkStackType(builtin(kBuiltinString), int32_t(2 * i + 2));
        w->write(s, pc, op, nullptr);
        s->pop(int32_t(in.operand1 * 2));
        pushNotNull(builtin(kBuiltinObject));
        return;
    }
    case OP_newarray:
        checkStack(int32_t(in.operand1), 1);
        w->write(s, pc, op, nullptr);
        s->pop(int32_t(in.operand1));
        pushNotNull(builtin(kBuiltinArray));
        return;
    case OP_newactivation: {
        checkStack(0, 1);
        if (!(method_->flags() & MethodInfo::kNeedActivation))
            verifyFailed(1113);
        Traits* activation = method_->activationTraits();
        if (!activation)
            verifyFailed(1107);
        activation->resolve(true);
        w->write(s, pc, op, activation);
        pushNotNull(activation);
        return;
    }
    case OP_newclass: {
        checkStack(1, 1);
        checkClassIndex(in.operand1);
        Traits* classTraits = pool_->classAt(in.operand1);
        coerce(s->stackTopIndex(), types_->classType(BuiltinClassType::Class));
        w->writeOp1(s, pc, op, in.operand1, classTraits);
        s->setType(s->stackTopIndex(), classTraits, true);
        return;
    }
    case OP_newcatch: {
        checkStack(0, 1);
        ExceptionHandlerTable* table = method_->exceptionHandlers();
        if (!table || int64_t(in.operand1) >= table->count())
            verifyFailed(1107);
        w->write(s, pc, op, nullptr);
        pushNotNull(table->handler(int32_t(in.operand1)).scopeTraits);
        return;
    }
    case OP_call:
        checkStack(int32_t(std::min<uint64_t>(uint64_t(in.operand1) + 2, kOperandLimit)), 1);
        w->writeOp1(s, pc, op, in.operand1, nullptr);
        s->pop(int32_t(in.operand1 + 2));
        push(nullptr);
        return;
    case OP_construct: {
        checkStack(int32_t(in.operand1 + 1), 1);
        w->writeOp1(s, pc, op, in.operand1, nullptr);
        Traits* constructed = s->peek(int32_t(in.operand1 + 1)).traits;
        Traits* result = constructed && constructed->kind() == Traits::kClass ? constructed->instanceTraits() : nullptr;
        s->pop(int32_t(in.operand1 + 1));
        pushNotNull(result);
        return;
    }
    case OP_applytype:
        checkStack(int32_t(in.operand1 + 1), 1);
        w->write(s, pc, op, nullptr);
        s->pop(int32_t(in.operand1 + 1));
        pushNotNull(nullptr);
        return;
    case OP_callmethod: {
        checkStack(int32_t(in.operand2 + 1), 1);
        if (in.operand1 == 0)
            verifyFailed(1072);
        Traits* receiver = s->peek(int32_t(in.operand2 + 1)).traits;
        if (receiver)
            verifyFailed(1051, typeName(receiver));
        verifyFailed(1107);
    }
    case OP_callstatic: {
        if (in.operand1 >= pool_->methodCount() || !poolEnv_ || !poolEnv_->methodEnvAt(in.operand1))
            verifyFailed(1107);
        uint32_t argc = in.operand2;
        checkStack(int32_t(argc + 1), 1);
        MethodInfo* callee = pool_->methodAt(in.operand1);
        callee->resolveSignature(true);
        if (!callee->getSignature()->paramType(0))
            verifyFailed(1109, methodName(callee), methodName(method_));
        checkNull(s->stackTopIndex() - int32_t(argc));
        coerceArguments(callee, argc);
        Traits* returnType = callee->getSignature()->returnType;
        w->writeOp2(s, pc, op, uint32_t(callee->methodId()), argc, returnType);
        s->pop(int32_t(argc + 1));
        push(returnType);
        return;
    }
    case OP_constructsuper: {
        uint32_t argc = in.operand1;
        checkStack(int32_t(argc + 1), 0);
        int32_t receiverIndex = s->stackTopIndex() - int32_t(argc);
        Traits* base = superType(receiverIndex);
        if (base->init())
            coerceArguments(base->init(), argc);
        checkNull(receiverIndex);
        w->writeOp2(s, pc, op, 0, argc, base);
        s->pop(int32_t(argc + 1));
        return;
    }
    case OP_coerce: {
        checkStack(1, 1);
        Traits* type = resolveTypeName(in.operand1);
        w->write(s, pc, op, type);
        s->stackTop().traits = type;
        return;
    }
    case OP_coerce_a:
        checkStack(1, 1);
        w->write(s, pc, op, nullptr);
        s->stackTop().traits = nullptr;
        return;
    case OP_coerce_b:
    case OP_convert_b:
    case OP_coerce_i:
    case OP_convert_i:
    case OP_coerce_u:
    case OP_convert_u:
    case OP_coerce_d:
    case OP_convert_d:
    case OP_coerce_s:
    case OP_coerce_o: {
        checkStack(1, 1);
        BuiltinType id = (op == OP_coerce_b || op == OP_convert_b)   ? kBuiltinBoolean
                         : (op == OP_coerce_i || op == OP_convert_i) ? kBuiltinInt
                         : (op == OP_coerce_u || op == OP_convert_u) ? kBuiltinUint
                         : (op == OP_coerce_d || op == OP_convert_d) ? kBuiltinNumber
                         : op == OP_coerce_s                         ? kBuiltinString
                                                                     : kBuiltinObject;
        w->write(s, pc, op, builtin(id));
        s->stackTop().traits = builtin(id);
        return;
    }
    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr:
    case OP_typeof:
        checkStack(1, 1);
        w->write(s, pc, op, nullptr);
        s->setType(s->stackTopIndex(), builtin(kBuiltinString), true);
        return;
    case OP_convert_o:
    case OP_checkfilter:
        checkStack(1, 1);
        checkNull(s->stackTopIndex());
        w->write(s, pc, op, nullptr);
        return;
    case OP_astype: {
        checkStack(1, 1);
        Traits* type = resolveTypeName(in.operand1);
        FrameValue& top = s->stackTop();
        if (top.traits && Traits::isAssignableTo(top.traits, type))
            return;
        w->write(s, pc, op, type);
        Traits* result = Traits::isMachineType(type) ? builtin(kBuiltinObject) : type;
        s->setType(s->stackTopIndex(), result, isMachineNumber(result));
        return;
    }
    case OP_astypelate: {
        checkStack(2, 1);
        Traits* classType = s->peek(1).traits;
        Traits* result = nullptr;
        if (classType && classType->kind() == Traits::kClass && classType->instanceTraits()) {
            result = classType->instanceTraits();
            if (Traits::isMachineType(result))
                result = builtin(kBuiltinObject);
        }
        w->write(s, pc, op, result);
        s->pop(2);
        push(result);
        return;
    }
    case OP_istype:
        checkStack(1, 1);
        w->write(s, pc, op, resolveTypeName(in.operand1));
        s->setType(s->stackTopIndex(), builtin(kBuiltinBoolean), true);
        return;
    case OP_istypelate:
    case OP_equals:
    case OP_strictequals:
    case OP_instanceof:
        checkStack(2, 1);
        w->write(s, pc, op, nullptr);
        s->pop(2);
        push(builtin(kBuiltinBoolean));
        return;
    case OP_in:
        checkStack(2, 1);
        checkNull(s->stackTopIndex());
        w->write(s, pc, op, nullptr);
        s->pop(2);
        push(builtin(kBuiltinBoolean));
        return;
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals: {
        checkStack(2, 1);
        Traits* a = s->peek(2).traits;
        Traits* b = s->peek(1).traits;
        if (a && b && isNumeric(a) != isNumeric(b))
            coerce(isNumeric(a) ? s->stackTopIndex() : s->stackTopIndex() - 1, builtin(kBuiltinNumber));
        w->write(s, pc, op, builtin(kBuiltinBoolean));
        s->pop(2);
        push(builtin(kBuiltinBoolean));
        return;
    }
    case OP_not:
        checkStack(1, 1);
        coerce(s->stackTopIndex(), builtin(kBuiltinBoolean));
        w->write(s, pc, op, nullptr);
        s->setType(s->stackTopIndex(), builtin(kBuiltinBoolean), true);
        return;
    case OP_negate:
    case OP_increment:
    case OP_decrement:
        checkStack(1, 1);
        coerce(s->stackTopIndex(), builtin(kBuiltinNumber));
        w->write(s, pc, op, nullptr);
        s->setType(s->stackTopIndex(), builtin(kBuiltinNumber), true);
        return;
    case OP_inclocal:
    case OP_declocal:
    case OP_inclocal_i:
    case OP_declocal_i: {
        checkLocal(in.operand1);
        Traits* type = builtin(op == OP_inclocal || op == OP_declocal ? kBuiltinNumber : kBuiltinInt);
        coerce(int32_t(in.operand1), type);
        w->write(s, pc, op, nullptr);
        s->setType(int32_t(in.operand1), type, true);
        return;
    }
    case OP_increment_i:
    case OP_decrement_i:
    case OP_negate_i:
    case OP_bitnot:
    case OP_sxi1:
    case OP_sxi8:
    case OP_sxi16:
        checkStack(1, 1);
        coerce(s->stackTopIndex(), builtin(kBuiltinInt));
        w->write(s, pc, op, nullptr);
        s->setType(s->stackTopIndex(), builtin(kBuiltinInt), true);
        return;
    case OP_add: {
        checkStack(2, 1);
        FrameValue& a = s->peek(2);
        FrameValue& b = s->peek(1);
        Traits* string = builtin(kBuiltinString);
        Traits* result;
        if ((a.traits == string && a.notNull) || (b.traits == string && b.notNull))
            result = string;
        else if (isNumeric(a.traits) && isNumeric(b.traits))
            result = builtin(kBuiltinNumber);
        else
            result = builtin(kBuiltinObject);
        w->write(s, pc, op, result);
        s->pop(2);
        pushNotNull(result);
        return;
    }
    case OP_subtract:
    case OP_multiply:
    case OP_divide:
    case OP_modulo:
        checkStack(2, 1);
        coerce(s->stackTopIndex() - 1, builtin(kBuiltinNumber));
        coerce(s->stackTopIndex(), builtin(kBuiltinNumber));
        w->write(s, pc, op, nullptr);
        s->pop(2);
        push(builtin(kBuiltinNumber));
        return;
    case OP_lshift:
    case OP_rshift:
    case OP_urshift:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i:
        checkStack(2, 1);
        coerce(s->stackTopIndex() - 1, builtin(kBuiltinInt));
        coerce(s->stackTopIndex(), builtin(kBuiltinInt));
        w->write(s, pc, op, nullptr);
        s->pop(2);
        push(builtin(op == OP_urshift ? kBuiltinUint : kBuiltinInt));
        return;
    case OP_li8:
    case OP_li16:
    case OP_li32:
    case OP_lf32:
    case OP_lf64: {
        checkStack(1, 1);
        coerce(s->stackTopIndex(), builtin(kBuiltinInt));
        uint32_t written = op;
        if (op == OP_li8 && in.next < codeEnd_ && *in.next == OP_sxi8)
            written = OP_lix8;
        else if (op == OP_li16 && in.next < codeEnd_ && *in.next == OP_sxi16)
            written = OP_lix16;
        w->write(s, pc, written, nullptr);
        Traits* type = builtin(op == OP_lf32 || op == OP_lf64 ? kBuiltinNumber : kBuiltinInt);
        s->setType(s->stackTopIndex(), type, true);
        return;
    }
    case OP_si8:
    case OP_si16:
    case OP_si32:
    case OP_sf32:
    case OP_sf64:
        checkStack(2, 0);
        coerce(s->stackTopIndex() - 1, builtin(op == OP_sf32 || op == OP_sf64 ? kBuiltinNumber : kBuiltinInt));
        coerce(s->stackTopIndex(), builtin(kBuiltinInt));
        w->write(s, pc, op, nullptr);
        s->pop(2);
        return;
    default:
        break;
    }

    // --- property and slot instructions ---
    switch (op) {
    case OP_getproperty: {
        const Multiname* name = checkMultiname(in.operand1);
        int32_t n = runtimeParts(1, name);
        checkStack(n, 1);
        getRule(in, name, n);
        return;
    }
    case OP_getlex: {
        const Multiname* name = checkMultiname(in.operand1);
        if (s->scopeDepth == 0 && !(outerScope() && outerScope()->size() > 0))
            verifyFailed(1013);
        if (name->isRuntimeName() || name->isRuntimeNamespace()) {
            TextWriter text(core_);
            text.writeMultiname(name);
            verifyFailed(1078, number(op), text.toString());
        }
        checkStack(0, 1);
        findRule(in, name, OP_findpropstrict);
        getRule(in, name, 1);
        return;
    }
    case OP_getsuper:
    case OP_setsuper: {
        const Multiname* name = checkMultiname(in.operand1);
        int32_t n = runtimeParts(op == OP_setsuper ? 2 : 1, name);
        checkStack(n, op == OP_setsuper ? 0 : 1);
        if (name->isAttribute())
            verifyFailed(1078, number(op), core_->formatMultiname(name));
        int32_t objectIndex = s->stackTopIndex() - n + 1;
        Traits* base = superType(objectIndex);
        intptr_t binding = op == OP_getsuper ? lookupBinding(base, name) : 0;
        checkNull(objectIndex);
        w->writeOp2(s, pc, op, in.operand1, uint32_t(n), base);
        s->pop(n);
        if (op == OP_getsuper)
            push(binding ? bindingType(base, binding) : nullptr);
        return;
    }
    case OP_setproperty:
    case OP_initproperty: {
        const Multiname* name = checkMultiname(in.operand1);
        int32_t n = runtimeParts(2, name);
        checkStack(n, 0);
        setRule(in, name, n);
        return;
    }
    case OP_deleteproperty:
    case OP_getdescendants: {
        const Multiname* name = checkMultiname(in.operand1);
        int32_t n = runtimeParts(1, name);
        checkStack(n, 1);
        checkNull(s->stackTopIndex() - n + 1);
        w->write(s, pc, op, nullptr);
        s->pop(n);
        push(op == OP_deleteproperty ? builtin(kBuiltinBoolean) : nullptr);
        return;
    }
    case OP_findpropstrict:
    case OP_findproperty: {
        const Multiname* name = checkMultiname(in.operand1);
        if (s->scopeDepth == 0 && !(outerScope() && outerScope()->size() > 0))
            verifyFailed(1013);
        checkStack(runtimeParts(0, name), 1);
        findRule(in, name, op);
        return;
    }
    case OP_finddef: {
        const Multiname* name = checkMultiname(in.operand1);
        checkStack(runtimeParts(0, name), 1);
        if (name->isAttribute() || name->isRuntimeName() || name->isRuntimeNamespace() || !name->name || !name->ns)
            verifyFailed(1078, number(op), core_->formatMultiname(name));
        uintptr_t script = types_->lookup()->findScriptByMultiname(pool_, *name);
        Traits* type = builtin(kBuiltinObject);
        if (script && script != DefinitionLookup::kAmbiguous) {
            type = reinterpret_cast<MethodInfo*>(script)->declaringTraits();
            if (!type)
                verifyFailed(1107);
        }
        w->writeOp1(s, pc, op, in.operand1, type);
        pushNotNull(type);
        return;
    }
    case OP_getslot: {
        checkStack(1, 1);
        Traits* type = s->stackTop().traits;
        checkEarlySlotAccess(type);
        Traits* result = slotType(type, in.operand1);
        checkNull(s->stackTopIndex());
        w->write(s, pc, op, result);
        s->setType(s->stackTopIndex(), result, isMachineNumber(result));
        return;
    }
    case OP_setslot: {
        checkStack(2, 0);
        Traits* type = s->peek(2).traits;
        checkEarlySlotAccess(type);
        Traits* declared = slotType(type, in.operand1);
        coerce(s->stackTopIndex(), declared);
        checkNull(s->stackTopIndex() - 1);
        w->write(s, pc, op, nullptr);
        s->pop(2);
        return;
    }
    case OP_getglobalslot: {
        checkStack(0, 1);
        FrameValue global = globalScope();
        s->push(global);
        checkEarlySlotAccess(global.traits);
        Traits* result = slotType(global.traits, in.operand1);
        w->writeOp1(s, pc, op, in.operand1 - 1, result);
        s->setType(s->stackTopIndex(), result, isMachineNumber(result));
        return;
    }
    case OP_setglobalslot: {
        ScopeTypeList* outer = outerScope();
        if (s->scopeDepth == 0 && !(outer && outer->size() > 0))
            verifyFailed(1114);
        FrameValue global = globalScope();
        checkStack(1, 0);
        checkEarlySlotAccess(global.traits);
        Traits* declared = slotType(global.traits, in.operand1);
        coerce(s->stackTopIndex(), declared);
        w->writeOp1(s, pc, op, in.operand1 - 1, declared);
        s->pop();
        return;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid: {
        const Multiname* name = checkMultiname(in.operand1);
        int32_t n = runtimeParts(int32_t(in.operand2 + 1), name);
        checkStack(n, 1);
        if (name->isAttribute())
            verifyFailed(1078, number(op), core_->formatMultiname(name));
        callRule(in, name, n, in.operand2);
        return;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        const Multiname* name = checkMultiname(in.operand1);
        uint32_t argc = in.operand2;
        int32_t n = runtimeParts(int32_t(argc + 1), name);
        checkStack(n, 1);
        if (name->isAttribute())
            verifyFailed(1078, number(op), core_->formatMultiname(name));
        int32_t receiverIndex = s->stackTopIndex() - n + 1;
        Traits* base = superType(receiverIndex);
        intptr_t binding = lookupBinding(base, name);
        Traits* result = nullptr;
        if (TraitsBindings::kindOf(binding) == TraitsBindings::kMethod) {
            MethodInfo* callee = base->getBindings()->method(TraitsBindings::idOf(binding));
            if (!callee)
                verifyFailed(1107);
            callee->resolveSignature(true);
            result = callee->getSignature()->returnType;
        }
        checkNull(receiverIndex);
        w->writeOp2(s, pc, op, in.operand1, argc, base);
        s->pop(n);
        if (op == OP_callsuper)
            push(result);
        return;
    }
    case OP_constructprop: {
        const Multiname* name = checkMultiname(in.operand1);
        uint32_t argc = in.operand2;
        int32_t n = runtimeParts(int32_t(argc + 1), name);
        checkStack(n, 1);
        if (name->isAttribute())
            verifyFailed(1078, number(op), core_->formatMultiname(name));
        int32_t objectIndex = s->stackTopIndex() - n + 1;
        Traits* objectType = s->values[objectIndex].traits;
        intptr_t binding = lookupBinding(objectType, name);
        Traits* declared = binding ? bindingType(objectType, binding) : nullptr;
        checkNull(objectIndex);
        w->writeOp2(s, pc, op, in.operand1, argc, declared);
        s->pop(n);
        Traits* instance = declared ? declared->instanceTraits() : nullptr;
        s->push(instance, instance != nullptr);
        return;
    }
    default:
        verifyFailed(1011, methodName(method_), number(op), number(pc - codeStart_));
    }
}

// --- verbose output ---

void Verifier::writeSeparator()
{
    core_->console.writeCString("------------------------------------\n");
}

void Verifier::writeValue(TextWriter& writer, const FrameValue& value)
{
    writer.writeTraits(value.traits);
    if (!value.notNull || !value.traits)
        return;
    switch (value.traits->builtinType()) {
    case kBuiltinInt:
    case kBuiltinNumber:
    case kBuiltinUint:
    case kBuiltinBoolean:
    case kBuiltinNull:
    case kBuiltinVoid:
        if (value.traits == builtin(value.traits->builtinType()))
            return;
        break;
    default:
        break;
    }
    writer.writeChar('~');
}

void Verifier::writeState(const char* label, int32_t offset, FrameState* s)
{
    TextWriter& out = core_->console;
    char text[64];
    size_t length = std::strlen(label);
    std::memcpy(text, label, length);
    if (length > 0) {
        int written = std::snprintf(text + length, sizeof text - length, "%d:", offset);
        length += size_t(written);
    }
    while (length < 23)
        text[length++] = ' ';
    out.write(text, length);
    out.writeChar('[');
    for (int32_t i = 0; i < s->scopeBase; ++i) {
        if (i)
            out.writeChar(' ');
        writeValue(out, s->values[i]);
    }
    out.writeCString("] {");
    for (int32_t i = 0; i < s->scopeDepth; ++i) {
        if (i)
            out.writeChar(' ');
        writeValue(out, s->values[s->scopeBase + i]);
    }
    out.writeCString("} (");
    int32_t first = 0;
    if (s->stackDepth > 20) {
        first = s->stackDepth - 20;
        out.writeCString("...").writeInt(s->stackBase + first).writeCString(": ");
    }
    for (int32_t i = first; i < s->stackDepth; ++i) {
        if (i != first)
            out.writeChar(' ');
        writeValue(out, s->values[s->stackBase + i]);
    }
    out.writeChar(')');
    if (s->targetOfBackwardsBranch)
        out.writeCString(" B");
    if (s->targetOfExceptionBranch)
        out.writeCString(" E");
    out.writeCString("\n");
}

void Verifier::writeScopeList(TextWriter& writer, const char* name, const ScopeTypeList* list)
{
    writer.writeCString("  ").writeCString(name).writeCString(" = ");
    if (!list) {
        writer.writeCString("null\n");
        return;
    }
    writer.writeChar('[');
    for (int32_t i = 0; i < list->size(); ++i) {
        if (i)
            writer.writeChar(' ');
        Traits* type = list->typeAt(i);
        if (type)
            writer.writeTraits(type);
        else
            writer.writeCString("*!");
    }
    writer.writeCString("]\n");
}

} // namespace vm
