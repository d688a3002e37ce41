#include "vm/exec/InterpreterCode.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExceptionHandlerTable.h"
#include "vm/exec/Opcodes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace vm {

static_assert(std::is_trivially_destructible_v<InterpreterCode::PropertySite> &&
                  std::is_trivially_destructible_v<InterpreterCode::CallSite>,
              "the collector frees the code without running destructors");

namespace {

size_t aligned(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

bool makesDouble(uint16_t code)
{
    return code == OP_add || code == OP_subtract || code == OP_multiply || code == OP_divide;
}

// Pushes that never copy a value already on the stack.
bool pushesOther(uint16_t code)
{
    switch (code) {
    case OP_pushbyte:
    case OP_pushshort:
    case OP_pushint:
    case OP_pushdouble:
    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3:
        return true;
    default:
        return false;
    }
}

bool isBranch(uint16_t code)
{
    return (code >= OP_ifnlt && code <= OP_ifstrictne) || code == OP_jump;
}

// Records control reaches other than from the record before.
std::vector<bool> enteredRecords(MethodInfo* method, const std::vector<InterpreterCode::Op>& ops,
                                 const std::vector<int32_t>& switchTargets)
{
    std::vector<bool> entered(ops.size() + 1);
    for (const InterpreterCode::Op& op : ops) {
        if (isBranch(op.code))
            entered[size_t(op.a)] = true;
    }
    for (int32_t target : switchTargets)
        entered[size_t(target)] = true;
    if (ExceptionHandlerTable* handlers = method->exceptionHandlers()) {
        for (int32_t i = 0; i < handlers->count(); ++i) {
            auto at = std::lower_bound(ops.begin(), ops.end(), uint32_t(handlers->handler(i).target),
                                       [](const InterpreterCode::Op& op, uint32_t o) { return op.offset < o; });
            entered[size_t(at - ops.begin())] = true;
        }
    }
    return entered;
}

void markSpareOperands(std::vector<InterpreterCode::Op>& ops, const std::vector<bool>& entered)
{
    for (size_t i = 1; i < ops.size(); ++i) {
        if (!makesDouble(ops[i].code) || entered[i])
            continue;
        bool afterOne = makesDouble(ops[i - 1].code);
        bool afterPush = i >= 2 && pushesOther(ops[i - 1].code) && !entered[i - 1] && makesDouble(ops[i - 2].code);
        if (afterOne || afterPush)
            ops[i].flags |= InterpreterCode::kSpareOperand;
    }
}

// The local a getlocal or setlocal record names, or -1.
int32_t localRead(const InterpreterCode::Op& op)
{
    if (op.code == OP_getlocal)
        return op.a;
    return op.code >= OP_getlocal0 && op.code <= OP_getlocal3 ? op.code - OP_getlocal0 : -1;
}

int32_t localWritten(const InterpreterCode::Op& op)
{
    if (op.code == OP_setlocal)
        return op.a;
    return op.code >= OP_setlocal0 && op.code <= OP_setlocal3 ? op.code - OP_setlocal0 : -1;
}

bool coveredByHandler(MethodInfo* method, uint32_t from, uint32_t to)
{
    ExceptionHandlerTable* handlers = method->exceptionHandlers();
    for (int32_t i = 0; handlers && i < handlers->count(); ++i) {
        const ExceptionHandler& handler = handlers->handler(i);
        if (uint32_t(handler.from) <= to && uint32_t(handler.to) > from)
            return true;
    }
    return false;
}

// A write the record before reaches on every path, and that record makes doubles.
bool followsArithmetic(const std::vector<InterpreterCode::Op>& ops, const std::vector<bool>& entered, size_t i)
{
    return i > 0 && !entered[i] && makesDouble(ops[i - 1].code);
}

// Whether the value of the read at i goes to the next arithmetic record (directly or past one push
// of another value) and the local is written again, past only arithmetic and such pushes, before
// anything can read it: no record of the stretch is entered from elsewhere or lies in a handler's
// range. That record's index, or 0.
size_t dyingReadUser(MethodInfo* method, const std::vector<InterpreterCode::Op>& ops,
                     const std::vector<bool>& entered, size_t i)
{
    int32_t local = localRead(ops[i]);
    auto other = [&](size_t k) { return pushesOther(ops[k].code) && localRead(ops[k]) != local; };
    size_t user = i + 1;
    if (user < ops.size() && other(user) && !entered[user])
        ++user;
    if (user >= ops.size() || entered[user] || !makesDouble(ops[user].code))
        return 0;
    size_t k = user + 1;
    while (k < ops.size() && !entered[k] && (makesDouble(ops[k].code) || other(k)))
        ++k;
    if (k >= ops.size() || entered[k] || localWritten(ops[k]) != local)
        return 0;
    return coveredByHandler(method, ops[i].offset, ops[k].offset) ? 0 : user;
}

// A double a local holds and an arithmetic record replaces needs no new box when nothing else holds
// the old one. Locals take part that plain reads and writes alone touch, with a read that may give
// its box away and a write that may take a new one; which box such a local alone holds is followed
// at run time (see Interpreter's run), so every read and write of it gets its own record code.
void markPrivateLocals(MethodInfo* method, std::vector<InterpreterCode::Op>& ops, const std::vector<bool>& entered)
{
    size_t locals = size_t(method->getSignature()->localCount) + 1;
    std::vector<bool> shared(locals);
    std::vector<bool> givesBox(locals);
    std::vector<bool> takesBox(locals);
    // Local 0 is the receiver.
    shared[0] = true;
    std::vector<size_t> users(ops.size());
    for (size_t i = 0; i < ops.size(); ++i) {
        const InterpreterCode::Op& op = ops[i];
        switch (op.code) {
        case OP_kill:
        case OP_inclocal:
        case OP_declocal:
        case OP_inclocal_i:
        case OP_declocal_i:
            shared[size_t(op.a)] = true;
            break;
        case OP_hasnext2:
            shared[size_t(op.a)] = shared[size_t(op.b)] = true;
            break;
        default:
            if (localRead(op) >= 0) {
                users[i] = dyingReadUser(method, ops, entered, i);
                givesBox[size_t(localRead(op))] = givesBox[size_t(localRead(op))] || users[i];
            }
            if (localWritten(op) >= 0 && followsArithmetic(ops, entered, i))
                takesBox[size_t(localWritten(op))] = true;
            break;
        }
    }
    auto takesPart = [&](int32_t local) {
        return local >= 0 && !shared[size_t(local)] && givesBox[size_t(local)] && takesBox[size_t(local)];
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        InterpreterCode::Op& op = ops[i];
        int32_t read = localRead(op);
        int32_t written = localWritten(op);
        if (takesPart(read)) {
            op.code = users[i] ? InterpreterCode::kGetLocalDying : InterpreterCode::kGetLocalShared;
            op.a = read;
            if (users[i])
                ops[users[i]].flags |= InterpreterCode::kSpareOperand;
        } else if (takesPart(written)) {
            if (followsArithmetic(ops, entered, i))
                op.flags |= InterpreterCode::kOwnsResult;
            op.code = InterpreterCode::kSetLocalOwned;
            op.a = written;
        }
    }
}

} // namespace

InterpreterCode* InterpreterCode::build(MethodInfo* method, const std::vector<uint32_t>& starts)
{
    PoolObject* pool = method->pool();
    pool->decodeAllMultinames();
    const uint8_t* codeStart = method->getSignature()->codePosition;
    auto indexOf = [&](int64_t offset) {
        return int32_t(std::lower_bound(starts.begin(), starts.end(), uint32_t(offset)) - starts.begin());
    };

    std::vector<Op> ops(starts.size());
    std::vector<int32_t> switchTargets;
    std::vector<double> doubles;
    std::vector<uint32_t> propertyNames;
    std::vector<uint32_t> callNames;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint8_t* pc = codeStart + starts[i];
        const uint8_t* next = pc;
        DecodedInstruction in;
        readInstruction(next, in);
        Op& op = ops[i];
        op.code = *pc;
        op.offset = starts[i];
        op.a = int32_t(in.operand1);
        op.b = int32_t(in.operand2);
        int64_t nextOffset = next - codeStart;
        switch (op.code) {
        case OP_ifnlt:
        case OP_ifnle:
        case OP_ifngt:
        case OP_ifnge:
        case OP_jump:
        case OP_iftrue:
        case OP_iffalse:
        case OP_ifeq:
        case OP_ifne:
        case OP_iflt:
        case OP_ifle:
        case OP_ifgt:
        case OP_ifge:
        case OP_ifstricteq:
        case OP_ifstrictne:
            op.a = indexOf(nextOffset + in.offset);
            break;
        case OP_lookupswitch:
            op.a = int32_t(switchTargets.size());
            op.b = int32_t(in.operand1);
            switchTargets.push_back(indexOf(int64_t(starts[i]) + in.offset));
            for (uint32_t c = 0; c <= in.operand1; ++c)
                switchTargets.push_back(indexOf(int64_t(starts[i]) + readS24(next + 3 * c)));
            break;
        case OP_pushbyte:
            op.a = int8_t(in.byte);
            break;
        case OP_getscopeobject:
            // The operand is one plain byte.
            op.a = pc[1];
            break;
        case OP_pushshort:
            op.a = int16_t(uint16_t(in.operand1));
            break;
        case OP_pushint:
            op.a = pool->intAt(in.operand1);
            break;
        case OP_pushdouble:
            op.a = int32_t(doubles.size());
            doubles.push_back(pool->doubleAt(in.operand1));
            break;
        case OP_getproperty:
        case OP_setproperty:
        case OP_callproperty:
        case OP_callpropvoid: {
            const Multiname* name = pool->decodedMultiname(in.operand1);
            if (name->isRuntimeName() || name->isRuntimeNamespace())
                break;
            bool call = op.code == OP_callproperty || op.code == OP_callpropvoid;
            std::vector<uint32_t>& names = call ? callNames : propertyNames;
            op.code = op.code == OP_getproperty   ? kGetPropertyCached
                      : op.code == OP_setproperty ? kSetPropertyCached
                      : op.code == OP_callproperty ? kCallPropertyCached
                                                   : kCallPropVoidCached;
            op.a = int32_t(names.size());
            names.push_back(in.operand1);
            break;
        }
        default:
            break;
        }
    }

    std::vector<bool> entered = enteredRecords(method, ops, switchTargets);
    markSpareOperands(ops, entered);
    markPrivateLocals(method, ops, entered);

    size_t opBytes = aligned(ops.size() * sizeof(Op));
    size_t switchBytes = aligned(switchTargets.size() * sizeof(int32_t));
    size_t constantBytes = aligned(doubles.size() * sizeof(Atom));
    size_t propertyBytes = aligned(propertyNames.size() * sizeof(PropertySite));
    size_t callBytes = callNames.size() * sizeof(CallSite);
    static_assert(alignof(CallSite) <= 16);
    size_t headerBytes = aligned(sizeof(InterpreterCode));
    VMCore* core = pool->core();
    gc::GC* collector = core->collector();
    void* memory = collector->allocWithExtra(headerBytes,
                                             opBytes + switchBytes + constantBytes + propertyBytes + callBytes,
                                             gc::GC::kContainsPointers | gc::GC::kZero);
    auto* code = ::new (memory) InterpreterCode();
    char* cursor = static_cast<char*>(memory) + headerBytes;
    code->ops_ = reinterpret_cast<Op*>(cursor);
    std::copy(ops.begin(), ops.end(), code->ops_);
    code->count_ = int32_t(ops.size());
    cursor += opBytes;
    code->switchTargets_ = reinterpret_cast<int32_t*>(cursor);
    std::copy(switchTargets.begin(), switchTargets.end(), code->switchTargets_);
    cursor += switchBytes;
    code->constants_ = reinterpret_cast<Atom*>(cursor);
    cursor += constantBytes;
    code->propertySites_ = reinterpret_cast<PropertySite*>(cursor);
    for (size_t i = 0; i < propertyNames.size(); ++i)
        ::new (&code->propertySites_[i]) PropertySite {PropertyCache(), propertyNames[i]};
    cursor += propertyBytes;
    code->callSites_ = reinterpret_cast<CallSite*>(cursor);
    for (size_t i = 0; i < callNames.size(); ++i)
        ::new (&code->callSites_[i]) CallSite {CallSiteCache(), callNames[i]};
    // The boxes are made once the code holds the method's place, so it keeps them alive.
    method->setInterpreterCode(code);
    for (size_t i = 0; i < doubles.size(); ++i) {
        Atom box = core->allocDouble(doubles[i]);
        gc::GC::writeBarrier(collector, code, &code->constants_[i], atomPointer(box));
        code->constants_[i] = box;
    }
    return code;
}

const InterpreterCode::Op* InterpreterCode::at(uint32_t offset) const
{
    const Op* first = ops();
    return std::lower_bound(first, first + count_, offset, [](const Op& op, uint32_t o) { return op.offset < o; });
}

void VerifiedStarts::writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* driver)
{
    codeStart_ = codeStart;
    offsets_.clear();
    CodeWriter::writePrologue(state, codeStart, driver);
}

void VerifiedStarts::writeOpcodeVerified(FrameState* state, const uint8_t* pc, uint32_t opcode)
{
    offsets_.push_back(uint32_t(pc - codeStart_));
    CodeWriter::writeOpcodeVerified(state, pc, opcode);
}

std::vector<uint32_t> VerifiedStarts::offsets()
{
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    return offsets_;
}

} // namespace vm
