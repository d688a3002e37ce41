#include "vm/exec/Interpreter.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CodeWriter.h"
#include "vm/exec/ExceptionHandlerTable.h"
#include "vm/exec/InterpreterCode.h"
#include "vm/exec/InterpreterTrace.h"
#include "vm/exec/Invoker.h"
#include "vm/exec/Opcodes.h"
#include "vm/exec/Verifier.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/GCHeap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace vm {

namespace {

constexpr int64_t kMaxInteger54 = (int64_t(1) << 53) - 1;
constexpr int64_t kMinInteger54 = -(int64_t(1) << 53);
constexpr size_t kStackFrameLimit = 4000;

bool isInteger(Atom a)
{
    return atomKind(a) == kIntegerTag;
}

bool isDouble(Atom a)
{
    return atomKind(a) == kDoubleTag;
}

double doubleOf(Atom a)
{
    return *static_cast<const double*>(atomPointer(a));
}

bool isObjectAtom(Atom a)
{
    return atomKind(a) == kObjectTag && !atomIsNull(a);
}

VMObject* objectOf(Atom a)
{
    return static_cast<VMObject*>(atomPointer(a));
}

bool fitsInteger54(int64_t v)
{
    return v >= kMinInteger54 && v <= kMaxInteger54;
}

// The state of one call, kept across the catch re-entries.
struct Frame {
    MethodEnv* env;
    MethodInfo* method;
    VMCore* core;
    Toplevel* toplevel;
    PoolObject* pool;
    MethodSignature* signature;
    MethodFrame* record;
    ExceptionHandlerTable* handlers;
    InterpreterCode* code;
    const uint8_t* codeStart;
    // Where run starts: the body's first record, or a handler's after a catch.
    const InterpreterCode::Op* ip;
    int32_t instructionOffset;
    Atom* slots;
    Atom* locals;
    Atom* scopes;
    Atom* stack;
    Atom* sp;
    int32_t localCount;
    int32_t scopeCapacity;
    int32_t scopeDepth;
    int32_t withBase;
    Atom globalScope;
    Multiname buffer;
    bool trace;
    bool interruptible;
    // A debugger or the trace may read the locals between any two records.
    bool localsSeen;
    // The double box a private local holds that nothing else holds, since a kOwnsResult write put
    // it there and no read of a private local has taken place since; else 0. Kept here, out of the
    // registers the dispatch loop needs.
    Atom owned;
};

// Number of a value for arithmetic.
double numberOf(Frame& f, Atom a)
{
    if (isInteger(a))
        return double(atomIntegerValue(a));
    if (isDouble(a))
        return doubleOf(a);
    return f.core->atomToNumber(a);
}

int32_t int32Of(Frame& f, Atom a)
{
    if (isInteger(a))
        return int32_t(uint32_t(uint64_t(atomIntegerValue(a))));
    return f.core->atomToInt32(a);
}

bool booleanOf(Frame& f, Atom a)
{
    if (atomKind(a) == kBooleanTag)
        return a == kTrueAtom;
    if (isInteger(a))
        return atomIntegerValue(a) != 0;
    return f.core->atomToBoolean(a);
}

// a < b as true, false or undefined (NaN), with the integer and double fast paths.
Atom lessThan(Frame& f, Atom a, Atom b)
{
    if (isInteger(a) && isInteger(b))
        return atomIntegerValue(a) < atomIntegerValue(b) ? kTrueAtom : kFalseAtom;
    if (isDouble(a) && isDouble(b)) {
        double x = doubleOf(a);
        double y = doubleOf(b);
        if (std::isnan(x) || std::isnan(y))
            return kUndefinedAtom;
        return x < y ? kTrueAtom : kFalseAtom;
    }
    return f.core->compareLessThan(a, b);
}

Traits* typeNamed(Frame& f, uint32_t index)
{
    const Multiname* name = f.pool->decodedMultiname(index);
    uintptr_t found = f.core->types->lookup()->findTraitsByMultiname(f.pool, *name);
    if (!found || found == DefinitionLookup::kAmbiguous)
        return nullptr;
    auto* traits = reinterpret_cast<Traits*>(found);
    if (name->isTypeName())
        traits = f.pool->vectorTypeFor(traits, name->typeParameter ? typeNamed(f, name->typeParameter) : nullptr);
    return traits;
}

// The block's multiname at index, completed from the stack when it has runtime parts: the name on
// top, the namespace under it. The caller pops runtimePartsOf(the name).
const Multiname* completeName(Frame& f, uint32_t index, const Atom* sp)
{
    const Multiname* name = f.pool->decodedMultiname(index);
    if (!name->isRuntimeName() && !name->isRuntimeNamespace())
        return name;
    f.buffer = *name;
    if (name->isRuntimeName()) {
        Atom runtimeName = *sp--;
        f.buffer.name = f.core->internAtom(runtimeName);
        f.buffer.flags &= ~uint32_t(Multiname::kRuntimeName);
    }
    if (name->isRuntimeNamespace()) {
        Atom ns = *sp--;
        if (atomKind(ns) != kNamespaceTag || atomIsNull(ns))
            f.toplevel->throwTypeError(1080);
        f.buffer.ns = atomPointer(ns);
        f.buffer.flags &= ~uint32_t(Multiname::kRuntimeNamespace | Multiname::kNamespaceSet);
        f.buffer.flags |= Multiname::kQualified;
    }
    return &f.buffer;
}

// A runtime index name usable by the object's index operations, or false.
bool indexName(Atom name, uint32_t& index)
{
    if (!isInteger(name))
        return false;
    int64_t value = atomIntegerValue(name);
    if (value < 0 || value > int64_t(0xFFFFFFFF))
        return false;
    index = uint32_t(value);
    return true;
}

bool plainRuntimeName(const Multiname* name)
{
    return name->isRuntimeName() && !name->isRuntimeNamespace() && !name->isAttribute();
}

// An object name on an object whose table keys objects by identity is used as it is.
bool objectKeyName(Atom object, Atom name)
{
    if (!isObjectAtom(object) || !isObjectAtom(name))
        return false;
    Traits* traits = objectOf(object)->traits();
    return traits && traits->keepsObjectKeys();
}

Atom newArray(Frame& f, const Atom* values, int32_t count)
{
    ClassClosure* arrayClass = f.toplevel->getClass(kClassArray);
    if (!arrayClass)
        f.toplevel->throwTypeError(1007);
    Atom argv[1] = {arrayClass->toAtom()};
    Atom array = arrayClass->construct(0, argv);
    for (int32_t i = 0; i < count; ++i)
        objectOf(array)->setUintProperty(uint32_t(i), values[i]);
    return array;
}

void checkInterrupt(Frame& f)
{
    if (f.core->interruptRequest.load() != 0 && f.interruptible)
        f.core->serviceInterrupt(f.toplevel, true);
    if (f.core->sampleRequested.load() != 0)
        f.core->takeDueSamples();
}

void resetScopes(Frame& f)
{
    for (int32_t i = 0; i < f.scopeCapacity; ++i)
        f.scopes[i] = kNullObjectAtom;
    f.scopeDepth = 0;
    f.withBase = -1;
    ScopeChain* chain = f.env->scope();
    f.globalScope = chain && chain->size() > 0 ? chain->scopeAt(0) : kNullObjectAtom;
}

void nullCheck(Frame& f, Atom value)
{
    if (atomIsNullOrUndefined(value))
        f.env->nullcheckfail(value);
}

Atom coerceToBase(Frame& f, Atom receiver)
{
    nullCheck(f, receiver);
    Traits* declarer = f.method->declaringTraits();
    Traits* base = declarer ? declarer->base() : nullptr;
    return base ? aotCoerce(f.toplevel, receiver, base) : receiver;
}

uint8_t* memoryAt(Frame& f, Atom address, uint32_t width)
{
    DomainEnv* domainEnv = f.env->blockEnv()->domainEnv();
    uint32_t at = uint32_t(int32Of(f, address));
    uint64_t size = domainEnv ? domainEnv->memorySize() : 0;
    if (uint64_t(at) + width > size)
        f.toplevel->throwRangeError(1506);
    return domainEnv->memoryBase() + at;
}

int32_t runtimePartsOf(const Multiname* name)
{
    return (name->isRuntimeName() ? 1 : 0) + (name->isRuntimeNamespace() ? 1 : 0);
}

// The box an arithmetic record may write its result into: an operand that the record before made
// (fresh), when the decoder saw that nothing but pushes of other values comes between; else 0.
Atom spareOf(const InterpreterCode::Op& in, Atom fresh, Atom a, Atom b)
{
    if (!(in.flags & InterpreterCode::kSpareOperand) || !fresh)
        return 0;
    return a == fresh || b == fresh ? fresh : 0;
}

// A result of doubleToAtom as the fresh box it is, or 0 when it is no box of its own.
Atom freshBox(VMCore* core, Atom result)
{
    return isDouble(result) && result != core->nanAtom() ? result : 0;
}

// The dispatch loop's handler of each record code; codes verification excludes have the fallback.
struct HandlerTable {
    HandlerTable(const void* fallback, std::initializer_list<std::pair<uint16_t, const void*>> handlers)
    {
        std::fill(std::begin(at), std::end(at), fallback);
        for (const auto& [code, handler] : handlers)
            at[code] = handler;
    }
    const void* at[InterpreterCode::kCodeCount];
};

// The dispatch loop; answers the value of returnvalue or returnvoid.
Atom run(Frame& f)
{
    VMCore* core = f.core;
    Toplevel* toplevel = f.toplevel;
    MethodEnv* env = f.env;
    InterpreterCode* code = f.code;
    const InterpreterCode::Op* const ops = code->ops();
    const InterpreterCode::Op* ip = f.ip;
    Atom* sp = f.sp;
    // The double box the last arithmetic record made, while only the stack holds it; else 0.
    Atom fresh = 0;
    f.owned = 0;
    const InterpreterCode::Op* in = nullptr;
    uint32_t op = 0;
    // A branch back (or to itself) gives a pending interrupt its turn.
    auto jumpTo = [&](int32_t target) {
        ip = ops + target;
        if (ip <= in) {
            f.instructionOffset = int32_t(ip->offset);
            checkInterrupt(f);
        }
    };
    auto completeName = [&](uint32_t index) {
        const Multiname* name = vm::completeName(f, index, sp);
        sp -= runtimePartsOf(f.pool->decodedMultiname(index));
        return name;
    };
    auto branch = [&](bool taken) {
        if (taken)
            jumpTo(in->a);
    };
    static const HandlerTable handlers(&&on_default, {
        {OP_bkpt, &&on_OP_bkpt}, {OP_nop, &&on_OP_nop}, {OP_label, &&on_OP_label}, {OP_debug, &&on_OP_debug},
        {OP_bkptline, &&on_OP_bkptline}, {OP_timestamp, &&on_OP_timestamp}, {OP_debugline, &&on_OP_debugline},
        {OP_debugfile, &&on_OP_debugfile}, {OP_ifnlt, &&on_OP_ifnlt}, {OP_ifnle, &&on_OP_ifnle},
        {OP_ifngt, &&on_OP_ifngt}, {OP_ifnge, &&on_OP_ifnge}, {OP_iflt, &&on_OP_iflt}, {OP_ifle, &&on_OP_ifle},
        {OP_ifgt, &&on_OP_ifgt}, {OP_ifge, &&on_OP_ifge}, {OP_jump, &&on_OP_jump}, {OP_iftrue, &&on_OP_iftrue},
        {OP_iffalse, &&on_OP_iffalse}, {OP_ifeq, &&on_OP_ifeq}, {OP_ifne, &&on_OP_ifne},
        {OP_ifstricteq, &&on_OP_ifstricteq}, {OP_ifstrictne, &&on_OP_ifstrictne},
        {OP_lookupswitch, &&on_OP_lookupswitch}, {OP_pushnull, &&on_OP_pushnull},
        {OP_pushundefined, &&on_OP_pushundefined}, {OP_pushbyte, &&on_OP_pushbyte},
        {OP_pushshort, &&on_OP_pushshort}, {OP_pushtrue, &&on_OP_pushtrue}, {OP_pushfalse, &&on_OP_pushfalse},
        {OP_pushnan, &&on_OP_pushnan}, {OP_pop, &&on_OP_pop}, {OP_dup, &&on_OP_dup}, {OP_swap, &&on_OP_swap},
        {OP_pushstring, &&on_OP_pushstring}, {OP_pushint, &&on_OP_pushint}, {OP_pushuint, &&on_OP_pushuint},
        {OP_pushdouble, &&on_OP_pushdouble}, {OP_pushnamespace, &&on_OP_pushnamespace},
        {OP_getlocal, &&on_OP_getlocal}, {OP_setlocal, &&on_OP_setlocal}, {OP_getlocal0, &&on_OP_getlocal0},
        {OP_getlocal1, &&on_OP_getlocal1}, {OP_getlocal2, &&on_OP_getlocal2}, {OP_getlocal3, &&on_OP_getlocal3},
        {OP_setlocal0, &&on_OP_setlocal0}, {OP_setlocal1, &&on_OP_setlocal1}, {OP_setlocal2, &&on_OP_setlocal2},
        {OP_setlocal3, &&on_OP_setlocal3}, {OP_kill, &&on_OP_kill}, {OP_hasnext2, &&on_OP_hasnext2},
        {OP_pushscope, &&on_OP_pushscope}, {OP_pushwith, &&on_OP_pushwith}, {OP_popscope, &&on_OP_popscope},
        {OP_getglobalscope, &&on_OP_getglobalscope}, {OP_getscopeobject, &&on_OP_getscopeobject},
        {OP_getouterscope, &&on_OP_getouterscope}, {OP_findpropstrict, &&on_OP_findpropstrict},
        {OP_findproperty, &&on_OP_findproperty}, {OP_finddef, &&on_OP_finddef}, {OP_getlex, &&on_OP_getlex},
        {OP_getglobalslot, &&on_OP_getglobalslot}, {OP_setglobalslot, &&on_OP_setglobalslot},
        {OP_getproperty, &&on_OP_getproperty}, {OP_setproperty, &&on_OP_setproperty},
        {InterpreterCode::kGetPropertyCached, &&on_kGetPropertyCached},
        {InterpreterCode::kSetPropertyCached, &&on_kSetPropertyCached},
        {InterpreterCode::kCallPropertyCached, &&on_kCallPropertyCached},
        {InterpreterCode::kCallPropVoidCached, &&on_kCallPropVoidCached},
        {InterpreterCode::kGetLocalDying, &&on_kGetLocalDying}, {InterpreterCode::kGetLocalShared, &&on_kGetLocalShared},
        {InterpreterCode::kSetLocalOwned, &&on_kSetLocalOwned}, {OP_initproperty, &&on_OP_initproperty},
        {OP_deleteproperty, &&on_OP_deleteproperty}, {OP_getsuper, &&on_OP_getsuper},
        {OP_setsuper, &&on_OP_setsuper}, {OP_getslot, &&on_OP_getslot}, {OP_setslot, &&on_OP_setslot},
        {OP_getdescendants, &&on_OP_getdescendants}, {OP_nextname, &&on_OP_nextname},
        {OP_nextvalue, &&on_OP_nextvalue}, {OP_hasnext, &&on_OP_hasnext}, {OP_in, &&on_OP_in},
        {OP_checkfilter, &&on_OP_checkfilter}, {OP_esc_xelem, &&on_OP_esc_xelem}, {OP_esc_xattr, &&on_OP_esc_xattr},
        {OP_dxns, &&on_OP_dxns}, {OP_dxnslate, &&on_OP_dxnslate}, {OP_call, &&on_OP_call},
        {OP_construct, &&on_OP_construct}, {OP_callmethod, &&on_OP_callmethod}, {OP_callstatic, &&on_OP_callstatic},
        {OP_callsuper, &&on_OP_callsuper}, {OP_callsupervoid, &&on_OP_callsupervoid},
        {OP_callproperty, &&on_OP_callproperty}, {OP_callproplex, &&on_OP_callproplex},
        {OP_callpropvoid, &&on_OP_callpropvoid}, {OP_constructprop, &&on_OP_constructprop},
        {OP_constructsuper, &&on_OP_constructsuper}, {OP_applytype, &&on_OP_applytype},
        {OP_newfunction, &&on_OP_newfunction}, {OP_newobject, &&on_OP_newobject}, {OP_newarray, &&on_OP_newarray},
        {OP_newactivation, &&on_OP_newactivation}, {OP_newclass, &&on_OP_newclass}, {OP_newcatch, &&on_OP_newcatch},
        {OP_throw, &&on_OP_throw}, {OP_returnvoid, &&on_OP_returnvoid}, {OP_returnvalue, &&on_OP_returnvalue},
        {OP_convert_i, &&on_OP_convert_i}, {OP_coerce_i, &&on_OP_coerce_i}, {OP_convert_u, &&on_OP_convert_u},
        {OP_coerce_u, &&on_OP_coerce_u}, {OP_convert_d, &&on_OP_convert_d}, {OP_coerce_d, &&on_OP_coerce_d},
        {OP_convert_b, &&on_OP_convert_b}, {OP_coerce_b, &&on_OP_coerce_b}, {OP_convert_o, &&on_OP_convert_o},
        {OP_convert_s, &&on_OP_convert_s}, {OP_coerce_s, &&on_OP_coerce_s}, {OP_coerce_o, &&on_OP_coerce_o},
        {OP_coerce_a, &&on_OP_coerce_a}, {OP_coerce, &&on_OP_coerce}, {OP_astype, &&on_OP_astype},
        {OP_astypelate, &&on_OP_astypelate}, {OP_istypelate, &&on_OP_istypelate}, {OP_istype, &&on_OP_istype},
        {OP_instanceof, &&on_OP_instanceof}, {OP_typeof, &&on_OP_typeof}, {OP_add, &&on_OP_add},
        {OP_subtract, &&on_OP_subtract}, {OP_multiply, &&on_OP_multiply}, {OP_divide, &&on_OP_divide},
        {OP_modulo, &&on_OP_modulo}, {OP_lshift, &&on_OP_lshift}, {OP_rshift, &&on_OP_rshift},
        {OP_urshift, &&on_OP_urshift}, {OP_bitand, &&on_OP_bitand}, {OP_bitor, &&on_OP_bitor},
        {OP_bitxor, &&on_OP_bitxor}, {OP_bitnot, &&on_OP_bitnot}, {OP_not, &&on_OP_not},
        {OP_negate, &&on_OP_negate}, {OP_increment, &&on_OP_increment}, {OP_decrement, &&on_OP_decrement},
        {OP_inclocal, &&on_OP_inclocal}, {OP_declocal, &&on_OP_declocal}, {OP_increment_i, &&on_OP_increment_i},
        {OP_decrement_i, &&on_OP_decrement_i}, {OP_inclocal_i, &&on_OP_inclocal_i},
        {OP_declocal_i, &&on_OP_declocal_i}, {OP_negate_i, &&on_OP_negate_i}, {OP_add_i, &&on_OP_add_i},
        {OP_subtract_i, &&on_OP_subtract_i}, {OP_multiply_i, &&on_OP_multiply_i}, {OP_sxi1, &&on_OP_sxi1},
        {OP_sxi8, &&on_OP_sxi8}, {OP_sxi16, &&on_OP_sxi16}, {OP_equals, &&on_OP_equals},
        {OP_strictequals, &&on_OP_strictequals}, {OP_lessthan, &&on_OP_lessthan},
        {OP_lessequals, &&on_OP_lessequals}, {OP_greaterthan, &&on_OP_greaterthan},
        {OP_greaterequals, &&on_OP_greaterequals}, {OP_li8, &&on_OP_li8}, {OP_li16, &&on_OP_li16},
        {OP_li32, &&on_OP_li32}, {OP_lf32, &&on_OP_lf32}, {OP_lf64, &&on_OP_lf64}, {OP_si8, &&on_OP_si8},
        {OP_si16, &&on_OP_si16}, {OP_si32, &&on_OP_si32}, {OP_sf32, &&on_OP_sf32}, {OP_sf64, &&on_OP_sf64}
    });
    // A traced run enters every handler through the tracer.
    static const HandlerTable tracer(&&on_trace, {});
    const void* const* dispatch = f.trace ? tracer.at : handlers.at;
    // Each handler ends in a dispatch of its own, which the processor predicts from that handler.
#define DISPATCH()                                                                                              \
    do {                                                                                                        \
        in = ip++;                                                                                              \
        op = in->code;                                                                                          \
        f.instructionOffset = int32_t(in->offset);                                                              \
        goto* dispatch[op];                                                                                     \
    } while (false)
    DISPATCH();
    {
        on_trace:
            InterpreterTrace::traceInstruction(core, f.method, f.codeStart, f.codeStart + in->offset, f.slots, sp,
                                               f.localCount, f.scopeDepth, f.scopeCapacity);
            goto* handlers.at[op];
        on_OP_bkpt:
        on_OP_nop:
        on_OP_label:
        on_OP_debug:
        on_OP_bkptline:
        on_OP_timestamp:
            DISPATCH();
        on_OP_debugline:
            if (core->debugger)
                core->debugger->debugLine(in->a);
            DISPATCH();
        on_OP_debugfile:
            if (core->debugger)
                core->debugger->debugFile(f.pool->stringAt(uint32_t(in->a)));
            DISPATCH();
        on_OP_ifnlt:
        on_OP_ifnle:
        on_OP_ifngt:
        on_OP_ifnge:
        on_OP_iflt:
        on_OP_ifle:
        on_OP_ifgt:
        on_OP_ifge: {
            Atom b = *sp--;
            Atom a = *sp--;
            bool taken;
            switch (op) {
            case OP_ifnlt: taken = lessThan(f, a, b) != kTrueAtom; break;
            case OP_ifnle: taken = lessThan(f, b, a) != kFalseAtom; break;
            case OP_ifngt: taken = lessThan(f, b, a) != kTrueAtom; break;
            case OP_ifnge: taken = lessThan(f, a, b) != kFalseAtom; break;
            case OP_iflt: taken = lessThan(f, a, b) == kTrueAtom; break;
            case OP_ifle: taken = lessThan(f, b, a) == kFalseAtom; break;
            case OP_ifgt: taken = lessThan(f, b, a) == kTrueAtom; break;
            default: taken = lessThan(f, a, b) == kFalseAtom; break;
            }
            branch(taken);
            DISPATCH();
        }
        on_OP_jump:
            branch(true);
            DISPATCH();
        on_OP_iftrue:
        on_OP_iffalse: {
            bool value = booleanOf(f, *sp--);
            branch(op == OP_iftrue ? value : !value);
            DISPATCH();
        }
        on_OP_ifeq:
        on_OP_ifne: {
            Atom b = *sp--;
            Atom a = *sp--;
            bool equal = core->equals(a, b) == kTrueAtom;
            branch(op == OP_ifeq ? equal : !equal);
            DISPATCH();
        }
        on_OP_ifstricteq:
        on_OP_ifstrictne: {
            Atom b = *sp--;
            Atom a = *sp--;
            bool equal = core->strictEquals(a, b) == kTrueAtom;
            branch(op == OP_ifstricteq ? equal : !equal);
            DISPATCH();
        }
        on_OP_lookupswitch: {
            Atom value = *sp--;
            int64_t index = -1;
            if (isInteger(value)) {
                index = atomIntegerValue(value);
            } else {
                double number = numberOf(f, value);
                if (number > -1 && number < 4294967296.0)
                    index = int64_t(number);
            }
            const int32_t* targets = code->switchTargets() + in->a;
            jumpTo(index >= 0 && index <= int64_t(in->b) ? targets[1 + index] : targets[0]);
            DISPATCH();
        }
        on_OP_pushnull:
            *++sp = kNullObjectAtom;
            DISPATCH();
        on_OP_pushundefined:
            *++sp = kUndefinedAtom;
            DISPATCH();
        on_OP_pushbyte:
            *++sp = integerAtom(in->a);
            DISPATCH();
        on_OP_pushshort:
            *++sp = integerAtom(in->a);
            DISPATCH();
        on_OP_pushtrue:
            *++sp = kTrueAtom;
            DISPATCH();
        on_OP_pushfalse:
            *++sp = kFalseAtom;
            DISPATCH();
        on_OP_pushnan:
            *++sp = core->nanAtom();
            DISPATCH();
        on_OP_pop:
            --sp;
            DISPATCH();
        on_OP_dup:
            sp[1] = sp[0];
            ++sp;
            DISPATCH();
        on_OP_swap: {
            Atom top = sp[0];
            sp[0] = sp[-1];
            sp[-1] = top;
            DISPATCH();
        }
        on_OP_pushstring:
            *++sp = f.pool->stringAt(uint32_t(in->a))->toAtom();
            DISPATCH();
        on_OP_pushint:
            *++sp = integerAtom(in->a);
            DISPATCH();
        on_OP_pushuint:
            *++sp = core->uintToAtom(f.pool->uintAt(uint32_t(in->a)));
            DISPATCH();
        on_OP_pushdouble:
            *++sp = code->constant(in->a);
            DISPATCH();
        on_OP_pushnamespace:
            *++sp = Atom(f.pool->namespaceAt(uint32_t(in->a))) | kNamespaceTag;
            DISPATCH();
        on_OP_getlocal:
            *++sp = f.locals[uint32_t(in->a)];
            DISPATCH();
        on_OP_setlocal:
            f.locals[uint32_t(in->a)] = *sp--;
            DISPATCH();
        on_OP_getlocal0:
        on_OP_getlocal1:
        on_OP_getlocal2:
        on_OP_getlocal3:
            *++sp = f.locals[op - OP_getlocal0];
            DISPATCH();
        on_OP_setlocal0:
        on_OP_setlocal1:
        on_OP_setlocal2:
        on_OP_setlocal3:
            f.locals[op - OP_setlocal0] = *sp--;
            DISPATCH();
        on_OP_kill:
            f.locals[uint32_t(in->a)] = kUndefinedAtom;
            DISPATCH();
        // The local is written again before anything reads it: the box it alone holds may take
        // the next arithmetic record's result.
        on_kGetLocalDying: {
            Atom value = f.locals[uint32_t(in->a)];
            fresh = f.owned && value == f.owned && !f.localsSeen ? value : 0;
            f.owned = 0;
            *++sp = value;
            DISPATCH();
        }
        on_kGetLocalShared:
            f.owned = 0;
            *++sp = f.locals[uint32_t(in->a)];
            DISPATCH();
        on_kSetLocalOwned: {
            Atom value = *sp--;
            f.locals[uint32_t(in->a)] = value;
            f.owned = (in->flags & InterpreterCode::kOwnsResult) && fresh && value == fresh ? value : 0;
            DISPATCH();
        }
        on_OP_hasnext2: {
            Atom object = f.locals[uint32_t(in->a)];
            int32_t index = int32Of(f, f.locals[uint32_t(in->b)]);
            bool more = env->hasnext2(object, index);
            f.locals[uint32_t(in->a)] = object;
            f.locals[uint32_t(in->b)] = integerAtom(index);
            *++sp = more ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }
        on_OP_pushscope:
        on_OP_pushwith: {
            Atom value = *sp--;
            nullCheck(f, value);
            if (atomIsNull(f.globalScope) && f.scopeDepth == 0)
                f.globalScope = value;
            if (op == OP_pushwith && f.withBase < 0)
                f.withBase = f.scopeDepth;
            f.scopes[f.scopeDepth++] = value;
            DISPATCH();
        }
        on_OP_popscope: {
            f.scopes[--f.scopeDepth] = kNullObjectAtom;
            ScopeChain* chain = env->scope();
            if (f.scopeDepth == 0 && !(chain && chain->size() > 0))
                f.globalScope = kNullObjectAtom;
            if (f.withBase >= f.scopeDepth)
                f.withBase = -1;
            DISPATCH();
        }
        on_OP_getglobalscope:
            *++sp = f.globalScope;
            DISPATCH();
        on_OP_getscopeobject:
            *++sp = f.scopes[in->a];
            DISPATCH();
        on_OP_getouterscope:
            *++sp = env->scope()->scopeAt(in->a);
            DISPATCH();
        on_OP_findpropstrict:
        on_OP_findproperty: {
            const Multiname* name = completeName(in->a);
            Atom found = env->findproperty(f.scopes, f.scopeDepth, name, op == OP_findpropstrict, f.withBase);
            *++sp = found;
            DISPATCH();
        }
        on_OP_finddef: {
            VMObject* definition = aotFillDefinitionSlotIfEmpty(aotDefinitionSlot(f.record, uint32_t(in->a)), f.record);
            *++sp = definition ? definition->toAtom() : kNullObjectAtom;
            DISPATCH();
        }
        on_OP_getlex: {
            const Multiname* name = f.pool->decodedMultiname(uint32_t(in->a));
            Atom object = env->findproperty(f.scopes, f.scopeDepth, name, true, f.withBase);
            *++sp = toplevel->getProperty(object, name, toplevel->vtableOfAtom(object));
            DISPATCH();
        }
        on_OP_getglobalslot:
            *++sp = objectOf(f.globalScope)->getSlotAtom(uint32_t(in->a) - 1);
            DISPATCH();
        on_OP_setglobalslot:
            objectOf(f.globalScope)->coerceAndSetSlot(uint32_t(in->a) - 1, *sp--);
            DISPATCH();
        on_OP_getproperty: {
            const Multiname* name = f.pool->decodedMultiname(uint32_t(in->a));
            uint32_t index;
            if (plainRuntimeName(name) && isObjectAtom(sp[-1]) && indexName(sp[0], index)) {
                Atom value = objectOf(sp[-1])->getUintProperty(index);
                *--sp = value;
                DISPATCH();
            }
            if (plainRuntimeName(name) && objectKeyName(sp[-1], sp[0])) {
                Atom value = objectOf(sp[-1])->getAtomProperty(sp[0]);
                *--sp = value;
                DISPATCH();
            }
            name = completeName(in->a);
            Atom object = *sp;
            *sp = toplevel->getProperty(object, name, toplevel->vtableOfAtom(object));
            DISPATCH();
        }
        on_OP_setproperty: {
            const Multiname* name = f.pool->decodedMultiname(uint32_t(in->a));
            Atom value = *sp--;
            uint32_t index;
            if (plainRuntimeName(name) && isObjectAtom(sp[-1]) && indexName(sp[0], index)) {
                objectOf(sp[-1])->setUintProperty(index, value);
                sp -= 2;
                DISPATCH();
            }
            if (plainRuntimeName(name) && objectKeyName(sp[-1], sp[0])) {
                objectOf(sp[-1])->setAtomProperty(sp[0], value);
                sp -= 2;
                DISPATCH();
            }
            name = completeName(in->a);
            Atom object = *sp--;
            toplevel->setProperty(object, name, value, toplevel->vtableOfAtom(object));
            DISPATCH();
        }
        on_kGetPropertyCached: {
            InterpreterCode::PropertySite& site = code->propertySite(in->a);
            *sp = aotGetPropertyCached(f.record, &site.cache, f.pool->decodedMultiname(site.name), *sp);
            DISPATCH();
        }
        on_kSetPropertyCached: {
            InterpreterCode::PropertySite& site = code->propertySite(in->a);
            Atom value = *sp--;
            Atom object = *sp--;
            aotSetPropertyCached(f.record, &site.cache, f.pool->decodedMultiname(site.name), object, value);
            DISPATCH();
        }
        on_kCallPropertyCached:
        on_kCallPropVoidCached: {
            InterpreterCode::CallSite& site = code->callSite(in->a);
            Atom* argv = sp - in->b;
            Atom result =
                aotCallPropertyCached(f.record, &site.cache, f.pool->decodedMultiname(site.name), in->b + 1, argv);
            sp = argv;
            if (op == InterpreterCode::kCallPropVoidCached)
                --sp;
            else
                *sp = result;
            DISPATCH();
        }
        on_OP_initproperty: {
            Atom value = *sp--;
            const Multiname* name = completeName(in->a);
            Atom object = *sp--;
            env->initproperty(object, name, value, toplevel->vtableOfAtom(object));
            DISPATCH();
        }
        on_OP_deleteproperty: {
            const Multiname* name = f.pool->decodedMultiname(uint32_t(in->a));
            uint32_t index;
            if (plainRuntimeName(name) && isObjectAtom(sp[-1]) && indexName(sp[0], index)) {
                bool deleted = objectOf(sp[-1])->delUintProperty(index);
                *--sp = deleted ? kTrueAtom : kFalseAtom;
                DISPATCH();
            }
            if (plainRuntimeName(name) && objectKeyName(sp[-1], sp[0])) {
                bool deleted = objectOf(sp[-1])->deleteAtomProperty(sp[0]);
                *--sp = deleted ? kTrueAtom : kFalseAtom;
                DISPATCH();
            }
            if (name->isRuntimeName() && isObjectAtom(sp[0])) {
                Traits* nameType = objectOf(sp[0])->traits();
                if (nameType && nameType->builtinType() == kBuiltinXMLList)
                    toplevel->throwTypeError(1119, core->formatTypeName(nameType));
            }
            name = completeName(in->a);
            *sp = env->deleteproperty(*sp, name);
            DISPATCH();
        }
        on_OP_getsuper: {
            const Multiname* name = completeName(in->a);
            *sp = env->getsuper(coerceToBase(f, *sp), name);
            DISPATCH();
        }
        on_OP_setsuper: {
            Atom value = *sp--;
            const Multiname* name = completeName(in->a);
            Atom receiver = *sp--;
            env->setsuper(coerceToBase(f, receiver), name, value);
            DISPATCH();
        }
        on_OP_getslot:
            nullCheck(f, *sp);
            *sp = objectOf(*sp)->getSlotAtom(uint32_t(in->a) - 1);
            DISPATCH();
        on_OP_setslot: {
            Atom value = *sp--;
            Atom object = *sp--;
            nullCheck(f, object);
            objectOf(object)->coerceAndSetSlot(uint32_t(in->a) - 1, value);
            DISPATCH();
        }
        on_OP_getdescendants: {
            const Multiname* name = completeName(in->a);
            nullCheck(f, *sp);
            *sp = objectOf(*sp)->getDescendants(name);
            DISPATCH();
        }
        on_OP_nextname:
        on_OP_nextvalue:
        on_OP_hasnext: {
            int32_t index = int32Of(f, *sp--);
            Atom object = *sp;
            if (op == OP_nextname)
                *sp = env->nextname(object, index);
            else if (op == OP_nextvalue)
                *sp = env->nextvalue(object, index);
            else
                *sp = integerAtom(env->hasnext(object, index));
            DISPATCH();
        }
        on_OP_in: {
            Atom object = *sp--;
            *sp = toplevel->in(*sp, object);
            DISPATCH();
        }
        on_OP_checkfilter: {
            Traits* type = toplevel->traitsOfAtom(*sp);
            uint8_t id = type ? type->builtinType() : uint8_t(kBuiltinAny);
            if (id != kBuiltinXML && id != kBuiltinXMLList)
                toplevel->throwTypeError(1123, core->formatAtom(*sp));
            DISPATCH();
        }
        on_OP_esc_xelem:
            *sp = aotEscapeElementValue(f.record, *sp)->toAtom();
            DISPATCH();
        on_OP_esc_xattr:
            *sp = core->escapeAttributeValue(*sp)->toAtom();
            DISPATCH();
        on_OP_dxns:
            core->setDefaultXmlNamespace(f.record, f.pool->stringAt(uint32_t(in->a)));
            DISPATCH();
        on_OP_dxnslate:
            core->setDefaultXmlNamespace(f.record, *sp--);
            DISPATCH();

        // --- calls and construction ---
        on_OP_call: {
            int32_t argc = in->a;
            Atom* argv = sp - argc;
            Atom function = argv[-1];
            Atom result = toplevel->callValue(function, argc, argv);
            sp = argv - 1;
            *sp = result;
            DISPATCH();
        }
        on_OP_construct: {
            int32_t argc = in->a;
            Atom* argv = sp - argc;
            Atom result = aotConstructValue(f.record, argv[0], argc + 1, argv);
            sp = argv;
            *sp = result;
            DISPATCH();
        }
        on_OP_callmethod: {
            int32_t argc = in->b;
            Atom* argv = sp - argc;
            MethodEnv* callee = toplevel->vtableOfAtom(argv[0])->methodAt(uint32_t(in->a) - 1);
            Atom result = callee->invoke(argc, argv);
            sp = argv;
            *sp = result;
            DISPATCH();
        }
        on_OP_callstatic: {
            int32_t argc = in->b;
            Atom* argv = sp - argc;
            nullCheck(f, argv[0]);
            MethodEnv* callee = env->blockEnv()->methodEnvAt(uint32_t(in->a));
            MethodInfo* method = callee->method();
            method->resolveSignature(true);
            argv[0] = aotCoerce(toplevel, argv[0], method->getSignature()->paramType(0));
            Atom result = callee->invoke(argc, argv);
            sp = argv;
            *sp = result;
            DISPATCH();
        }
        on_OP_callsuper:
        on_OP_callsupervoid: {
            int32_t argc = in->b;
            Atom* args = sp - argc + 1;
            sp -= argc;
            const Multiname* name = completeName(in->a);
            Atom* argv = sp;
            if (argv + 1 != args)
                std::memmove(argv + 1, args, size_t(argc) * sizeof(Atom));
            argv[0] = coerceToBase(f, argv[0]);
            Atom result = env->callsuper(name, argc, argv);
            sp = argv;
            if (op == OP_callsuper)
                *sp = result;
            else
                --sp;
            DISPATCH();
        }
        on_OP_callproperty:
        on_OP_callproplex:
        on_OP_callpropvoid:
        on_OP_constructprop: {
            int32_t argc = in->b;
            const Multiname* name = f.pool->decodedMultiname(uint32_t(in->a));
            Atom* args = sp - argc + 1;
            int32_t parts = runtimePartsOf(name);
            sp -= argc;
            name = completeName(in->a);
            Atom* argv = sp;
            if (parts) {
                // The receiver moves up into the slot the runtime name used.
                Atom receiver = *sp;
                argv = sp + parts;
                argv[0] = receiver;
                sp = argv;
            }
            (void)args;
            Atom result;
            if (op == OP_constructprop)
                result = aotConstructProperty(f.record, name, argc + 1, argv);
            else if (op == OP_callproplex)
                result = aotCallPropLex(f.record, name, argc + 1, argv);
            else
                result = aotCallProperty(f.record, name, argc + 1, argv);
            if (parts)
                sp = argv - parts;
            if (op == OP_callpropvoid) {
                --sp;
            } else {
                *sp = result;
            }
            DISPATCH();
        }
        on_OP_constructsuper: {
            int32_t argc = in->a;
            Atom* argv = sp - argc;
            argv[0] = coerceToBase(f, argv[0]);
            VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
            if (base && base->init())
                base->init()->invoke(argc, argv);
            sp = argv - 1;
            DISPATCH();
        }
        on_OP_applytype: {
            int32_t argc = in->a;
            Atom* args = sp - argc + 1;
            Atom factory = args[-1];
            if (!isObjectAtom(factory))
                toplevel->throwTypeError(1127);
            Atom result = objectOf(factory)->applyTypeArgs(argc, args);
            sp = args - 1;
            *sp = result;
            DISPATCH();
        }
        on_OP_newfunction: {
            MethodInfo* function = f.pool->methodAt(uint32_t(in->a));
            FunctionObject* closure = env->newfunction(function, f.scopes, function->declaringScope());
            *++sp = reinterpret_cast<VMObject*>(closure)->toAtom();
            DISPATCH();
        }
        on_OP_newobject: {
            int32_t count = in->a;
            Atom* pairs = sp - 2 * count + 1;
            VMObject* object = env->newobject(pairs, count);
            sp = pairs;
            *sp = object->toAtom();
            DISPATCH();
        }
        on_OP_newarray: {
            int32_t count = in->a;
            Atom* values = sp - count + 1;
            Atom array = newArray(f, values, count);
            sp = values;
            *sp = array;
            DISPATCH();
        }
        on_OP_newactivation:
            *++sp = env->newActivationAndInit()->toAtom();
            DISPATCH();
        on_OP_newclass: {
            Traits* classTraits = f.pool->classAt(uint32_t(in->a));
            Atom base = *sp;
            ClassClosure* baseClass = nullptr;
            if (!atomIsNullOrUndefined(base))
                baseClass = objectOf(base)->asClassClosure();
            ClassClosure* created = env->newclass(classTraits, baseClass, env->scope(), f.scopes,
                                                  classTraits->declaringScope(), in->a);
            *sp = reinterpret_cast<VMObject*>(created)->toAtom();
            DISPATCH();
        }
        on_OP_newcatch:
            *++sp = env->newcatch(f.handlers->handler(in->a).scopeTraits)->toAtom();
            DISPATCH();
        on_OP_throw:
            core->throwAtom(*sp--);
        on_OP_returnvoid:
            return kUndefinedAtom;
        on_OP_returnvalue:
            return *sp--;

        // --- conversions and type tests ---
        on_OP_convert_i:
        on_OP_coerce_i:
            *sp = integerAtom(int32Of(f, *sp));
            DISPATCH();
        on_OP_convert_u:
        on_OP_coerce_u:
            if (!(isInteger(*sp) && atomIntegerValue(*sp) >= 0 && atomIntegerValue(*sp) <= int64_t(0xFFFFFFFF)))
                *sp = core->uintToAtom(uint32_t(int32Of(f, *sp)));
            DISPATCH();
        on_OP_convert_d:
        on_OP_coerce_d:
            if (!isDouble(*sp))
                *sp = core->toNumberAtom(*sp);
            DISPATCH();
        on_OP_convert_b:
        on_OP_coerce_b:
            *sp = booleanOf(f, *sp) ? kTrueAtom : kFalseAtom;
            DISPATCH();
        on_OP_convert_o:
            nullCheck(f, *sp);
            DISPATCH();
        on_OP_convert_s:
            *sp = core->atomToString(*sp)->toAtom();
            DISPATCH();
        on_OP_coerce_s:
            if (atomIsNullOrUndefined(*sp))
                *sp = kNullStringAtom;
            else if (atomKind(*sp) != kStringTag)
                *sp = core->atomToString(*sp)->toAtom();
            DISPATCH();
        on_OP_coerce_o:
            if (*sp == kUndefinedAtom)
                *sp = kNullObjectAtom;
            DISPATCH();
        on_OP_coerce_a:
            DISPATCH();
        on_OP_coerce: {
            Traits* type = typeNamed(f, uint32_t(in->a));
            if (type && !toplevel->atomIsType(*sp, type))
                *sp = aotCoerce(toplevel, *sp, type);
            DISPATCH();
        }
        on_OP_astype: {
            Traits* type = typeNamed(f, uint32_t(in->a));
            if (!toplevel->atomIsType(*sp, type))
                *sp = kNullObjectAtom;
            DISPATCH();
        }
        on_OP_astypelate:
        on_OP_istypelate: {
            Traits* type = toplevel->classInstanceTraits(*sp--);
            bool is = toplevel->atomIsType(*sp, type);
            if (op == OP_istypelate)
                *sp = is ? kTrueAtom : kFalseAtom;
            else if (!is)
                *sp = kNullObjectAtom;
            DISPATCH();
        }
        on_OP_istype:
            *sp = toplevel->atomIsType(*sp, typeNamed(f, uint32_t(in->a))) ? kTrueAtom : kFalseAtom;
            DISPATCH();
        on_OP_instanceof: {
            Atom type = *sp--;
            *sp = toplevel->instanceOf(*sp, type);
            DISPATCH();
        }
        on_OP_typeof:
            *sp = core->typeOf(*sp)->toAtom();
            DISPATCH();

        // --- arithmetic and logic ---
        on_OP_add: {
            Atom b = *sp--;
            Atom a = *sp;
            Atom spare = spareOf(*in, fresh, a, b);
            fresh = 0;
            if (isInteger(a) && isInteger(b) && fitsInteger54(atomIntegerValue(a) + atomIntegerValue(b)))
                *sp = integerAtom(atomIntegerValue(a) + atomIntegerValue(b));
            else if (isDouble(a) && isDouble(b))
                *sp = fresh = core->allocDouble(doubleOf(a) + doubleOf(b), spare);
            else
                *sp = aotAdd(f.record, a, b);
            DISPATCH();
        }
        on_OP_subtract: {
            Atom b = *sp--;
            Atom a = *sp;
            Atom spare = spareOf(*in, fresh, a, b);
            fresh = 0;
            if (isInteger(a) && isInteger(b) && fitsInteger54(atomIntegerValue(a) - atomIntegerValue(b)))
                *sp = integerAtom(atomIntegerValue(a) - atomIntegerValue(b));
            else if (isDouble(a) && isDouble(b))
                *sp = fresh = core->allocDouble(doubleOf(a) - doubleOf(b), spare);
            else
                fresh = freshBox(core, *sp = core->doubleToAtom(numberOf(f, a) - numberOf(f, b), spare));
            DISPATCH();
        }
        on_OP_multiply:
        on_OP_divide: {
            Atom b = *sp--;
            Atom spare = spareOf(*in, fresh, *sp, b);
            fresh = 0;
            double x = numberOf(f, *sp);
            double y = numberOf(f, b);
            fresh = freshBox(core, *sp = core->doubleToAtom(op == OP_multiply ? x * y : x / y, spare));
            DISPATCH();
        }
        on_OP_modulo: {
            Atom b = *sp--;
            Atom a = *sp;
            if (isInteger(a) && isInteger(b) && atomIntegerValue(b) != 0) {
                int64_t x = atomIntegerValue(a);
                int64_t remainder = x % atomIntegerValue(b);
                if (remainder == 0 && x < 0)
                    *sp = core->doubleToAtom(-0.0);
                else
                    *sp = integerAtom(remainder);
            } else {
                *sp = core->doubleToAtom(aotModulo(numberOf(f, a), numberOf(f, b)));
            }
            DISPATCH();
        }
        on_OP_lshift:
        on_OP_rshift:
        on_OP_urshift:
        on_OP_bitand:
        on_OP_bitor:
        on_OP_bitxor: {
            int32_t y = int32Of(f, *sp--);
            int32_t x = int32Of(f, *sp);
            uint32_t shift = uint32_t(y) & 31;
            switch (op) {
            case OP_lshift: *sp = integerAtom(int32_t(uint32_t(x) << shift)); break;
            case OP_rshift: *sp = integerAtom(x >> shift); break;
            case OP_urshift: *sp = core->uintToAtom(uint32_t(x) >> shift); break;
            case OP_bitand: *sp = integerAtom(x & y); break;
            case OP_bitor: *sp = integerAtom(x | y); break;
            default: *sp = integerAtom(x ^ y); break;
            }
            DISPATCH();
        }
        on_OP_bitnot:
            *sp = integerAtom(~int32Of(f, *sp));
            DISPATCH();
        on_OP_not:
            *sp = booleanOf(f, *sp) ? kFalseAtom : kTrueAtom;
            DISPATCH();
        on_OP_negate:
            if (isInteger(*sp) && atomIntegerValue(*sp) != 0 && fitsInteger54(-atomIntegerValue(*sp)))
                *sp = integerAtom(-atomIntegerValue(*sp));
            else
                *sp = core->doubleToAtom(-numberOf(f, *sp));
            DISPATCH();
        on_OP_increment:
        on_OP_decrement:
        on_OP_inclocal:
        on_OP_declocal: {
            Atom& value = (op == OP_inclocal || op == OP_declocal) ? f.locals[uint32_t(in->a)] : *sp;
            int32_t delta = (op == OP_increment || op == OP_inclocal) ? 1 : -1;
            if (isInteger(value)) {
                int64_t result = atomIntegerValue(value) + delta;
                value = fitsInteger54(result) ? integerAtom(result) : core->doubleToAtom(double(result));
            } else if (isDouble(value)) {
                value = core->doubleToAtom(doubleOf(value) + delta);
            } else {
                value = core->atomIncrement(core->toNumberAtom(value), delta);
            }
            DISPATCH();
        }
        on_OP_increment_i:
        on_OP_decrement_i:
        on_OP_inclocal_i:
        on_OP_declocal_i: {
            Atom& value = (op == OP_inclocal_i || op == OP_declocal_i) ? f.locals[uint32_t(in->a)] : *sp;
            int32_t delta = (op == OP_increment_i || op == OP_inclocal_i) ? 1 : -1;
            value = integerAtom(int32_t(uint32_t(int32Of(f, value)) + uint32_t(delta)));
            DISPATCH();
        }
        on_OP_negate_i:
            *sp = integerAtom(int32_t(0u - uint32_t(int32Of(f, *sp))));
            DISPATCH();
        on_OP_add_i:
        on_OP_subtract_i:
        on_OP_multiply_i: {
            uint32_t y = uint32_t(int32Of(f, *sp--));
            uint32_t x = uint32_t(int32Of(f, *sp));
            uint32_t result = op == OP_add_i ? x + y : op == OP_subtract_i ? x - y : x * y;
            *sp = integerAtom(int32_t(result));
            DISPATCH();
        }
        on_OP_sxi1:
            *sp = integerAtom((int32Of(f, *sp) & 1) ? -1 : 0);
            DISPATCH();
        on_OP_sxi8:
            *sp = integerAtom(int8_t(int32Of(f, *sp)));
            DISPATCH();
        on_OP_sxi16:
            *sp = integerAtom(int16_t(int32Of(f, *sp)));
            DISPATCH();
        on_OP_equals: {
            Atom b = *sp--;
            *sp = core->equals(*sp, b) == kTrueAtom ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }
        on_OP_strictequals: {
            Atom b = *sp--;
            *sp = core->strictEquals(*sp, b) == kTrueAtom ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }
        on_OP_lessthan: {
            Atom b = *sp--;
            *sp = lessThan(f, *sp, b) == kTrueAtom ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }
        on_OP_lessequals: {
            Atom b = *sp--;
            *sp = lessThan(f, b, *sp) == kFalseAtom ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }
        on_OP_greaterthan: {
            Atom b = *sp--;
            *sp = lessThan(f, b, *sp) == kTrueAtom ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }
        on_OP_greaterequals: {
            Atom b = *sp--;
            *sp = lessThan(f, *sp, b) == kFalseAtom ? kTrueAtom : kFalseAtom;
            DISPATCH();
        }

        // --- global memory ---
        on_OP_li8:
            *sp = integerAtom(*memoryAt(f, *sp, 1));
            DISPATCH();
        on_OP_li16: {
            uint8_t* at = memoryAt(f, *sp, 2);
            *sp = integerAtom(at[0] | (at[1] << 8));
            DISPATCH();
        }
        on_OP_li32: {
            uint8_t* at = memoryAt(f, *sp, 4);
            *sp = integerAtom(int32_t(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
                                      (uint32_t(at[3]) << 24)));
            DISPATCH();
        }
        on_OP_lf32: {
            float value;
            std::memcpy(&value, memoryAt(f, *sp, 4), 4);
            *sp = core->doubleToAtom(value);
            DISPATCH();
        }
        on_OP_lf64: {
            double value;
            std::memcpy(&value, memoryAt(f, *sp, 8), 8);
            *sp = core->doubleToAtom(value);
            DISPATCH();
        }
        on_OP_si8:
        on_OP_si16:
        on_OP_si32: {
            Atom address = *sp--;
            uint32_t value = uint32_t(int32Of(f, *sp--));
            uint32_t width = op == OP_si8 ? 1 : op == OP_si16 ? 2 : 4;
            uint8_t* at = memoryAt(f, address, width);
            for (uint32_t i = 0; i < width; ++i)
                at[i] = uint8_t(value >> (8 * i));
            DISPATCH();
        }
        on_OP_sf32: {
            Atom address = *sp--;
            float value = float(numberOf(f, *sp--));
            std::memcpy(memoryAt(f, address, 4), &value, 4);
            DISPATCH();
        }
        on_OP_sf64: {
            Atom address = *sp--;
            double value = numberOf(f, *sp--);
            std::memcpy(memoryAt(f, address, 8), &value, 8);
            DISPATCH();
        }
        on_default:
            gc::GCHeap::abortInconsistentState("interpreter met an opcode verification excludes");
    }
#undef DISPATCH
}

struct FrameLink {
    FrameLink(VMCore* core, MethodFrame* record, MethodEnv* env) : core(core), record(record)
    {
        record->enter(core, env);
    }
    ~FrameLink()
    {
        if (core->methodFrameChain == record)
            record->exit(core);
    }
    VMCore* core;
    MethodFrame* record;
};

struct ScratchFrame {
    explicit ScratchFrame(gc::GC* collector) : collector(collector) {}
    ~ScratchFrame()
    {
        if (used)
            collector->scratchPopTo(mark);
    }
    gc::GC* collector;
    gc::GC::ScratchMark mark {};
    bool used = false;
};

Atom coerceArgument(Toplevel* toplevel, Atom value, Traits* type)
{
    if (!type)
        return value;
    VMCore* core = toplevel->core();
    switch (type->builtinType()) {
    case kBuiltinBoolean:
        return atomKind(value) == kBooleanTag ? value : (core->atomToBoolean(value) ? kTrueAtom : kFalseAtom);
    case kBuiltinInt:
        return isInteger(value) ? value : integerAtom(core->atomToInt32(value));
    case kBuiltinUint:
        return isInteger(value) && atomIntegerValue(value) >= 0 ? value
                                                               : core->uintToAtom(uint32_t(core->atomToInt32(value)));
    case kBuiltinNumber:
        return isDouble(value) ? value : core->toNumberAtom(value);
    case kBuiltinObject:
        return value == kUndefinedAtom ? kNullObjectAtom : value;
    default:
        return toplevel->atomIsType(value, type) ? value : aotCoerce(toplevel, value, type);
    }
}

void checkArguments(MethodEnv* env, MethodSignature* signature, int32_t argc)
{
    int32_t required = signature->paramCount - signature->optionalCount;
    if (argc >= required && (argc <= signature->paramCount || signature->acceptsExtraArguments))
        return;
    VMCore* core = env->core();
    env->toplevel()->throwArgumentError(1063, core->formatMethodName(env->method()), core->intToString(required),
                                        core->intToString(argc));
}

MethodSignature* resolvedSignature(MethodEnv* env)
{
    MethodInfo* method = env->method();
    method->resolveSignature(true);
    return method->getSignature();
}

void coerceArguments(MethodEnv* env, MethodSignature* signature, int32_t argc, Atom* argv)
{
    int32_t last = argc < signature->paramCount ? argc : signature->paramCount;
    for (int32_t i = 1; i <= last; ++i)
        argv[i] = coerceArgument(env->toplevel(), argv[i], signature->paramType(i));
}

} // namespace

Atom Interpreter::interpret(MethodEnv* env, int32_t argc, Atom* argv)
{
    MethodInfo* method = env->method();
    VMCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    Frame f;
    f.env = env;
    f.method = method;
    f.core = core;
    f.toplevel = toplevel;
    f.pool = method->pool();
    f.trace = core->isVerbose(kVerboseInterp, method);
    if (f.trace) {
        core->console.writeCString("interp ");
        method->writeName(core->console);
        core->console.writeCString("\n");
    }
    if (uintptr_t(__builtin_frame_address(0)) < core->checkedStackLimit)
        core->handleStackCheckFailure(toplevel);
    MethodSignature* signature = method->getSignature();
    f.signature = signature;
    f.codeStart = signature->codePosition;
    f.code = method->interpreterCode();
    if (!f.code) {
        verifyMethod(method, toplevel, env->blockEnv());
        f.code = method->interpreterCode();
    }
    f.ip = f.code->ops();
    f.instructionOffset = 0;
    f.localCount = signature->localCount;
    f.scopeCapacity = signature->scopeDepth;
    f.handlers = method->exceptionHandlers();
    f.interruptible = f.pool != core->types->builtinPool;
    f.pool->decodeAllMultinames();

    size_t frameBytes = size_t(signature->frameSize) * sizeof(Atom);
    Atom onStack[kStackFrameLimit / sizeof(Atom)];
    ScratchFrame scratch(core->collector());
    if (frameBytes <= kStackFrameLimit) {
        f.slots = onStack;
    } else {
        f.slots = static_cast<Atom*>(core->collector()->scratchPush(frameBytes, scratch.mark));
        scratch.used = true;
    }
    MethodFrame record;
    f.record = &record;
    FrameLink link(core, &record, env);

    f.locals = f.slots;
    f.scopes = f.slots + f.localCount;
    f.stack = f.scopes + f.scopeCapacity;
    f.sp = f.stack - 1;
    int32_t paramCount = signature->paramCount;
    int32_t given = argc < paramCount ? argc : paramCount;
    for (int32_t i = 0; i <= given; ++i)
        f.locals[i] = argv[i];
    for (int32_t i = given + 1; i <= paramCount; ++i) {
        int32_t defaultIndex = i - (paramCount - signature->optionalCount) - 1;
        f.locals[i] = defaultIndex >= 0 ? signature->defaultValue(defaultIndex) : kUndefinedAtom;
    }
    for (int32_t i = paramCount + 1; i < f.localCount; ++i)
        f.locals[i] = kUndefinedAtom;
    if (method->flags() & MethodInfo::kNeedRest)
        f.locals[paramCount + 1] = env->createRest(argv, argc)->toAtom();
    else if (method->flags() & MethodInfo::kNeedArguments)
        f.locals[paramCount + 1] = env->createArguments(argv, argc)->toAtom();
    resetScopes(f);
    // With a debugger attached the call keeps a record on the core's chain, which the debugger sees
    // and counts; a catch inside the call finds it at the head again (the try frame restores it).
    ScriptStackNode debugRecord;
    if (core->debugger)
        env->debugEnter(&debugRecord, f.locals, nullptr, &f.instructionOffset);
    f.localsSeen = f.trace || core->debugger;

    Atom result;
    if (!f.handlers) {
        result = run(f);
    } else {
        for (;;) {
            TryFrame tryFrame(core);
            tryFrame.catchAction = TryFrame::kScriptHandlers;
            try {
                result = run(f);
                tryFrame.leave();
                break;
            } catch (const ScriptUnwind&) {
                tryFrame.beginCatch();
            }
            Exception* exception = core->currentException;
            f.ip = f.code->at(uint32_t(core->findHandlerOrRethrow(method, f.instructionOffset, exception)->target));
            resetScopes(f);
            f.sp = f.stack;
            f.stack[0] = exception->value;
        }
    }
    env->debugExit(&debugRecord);
    if (signature->returnType)
        result = aotCoerce(toplevel, result, signature->returnType);
    if (f.trace) {
        core->console.writeCString("exit ");
        method->writeName(core->console);
        core->console.writeCString("\n");
    }
    return result;
}

void Interpreter::verifyMethod(MethodInfo* method, Toplevel* toplevel, BlockEnv* blockEnv, CodeWriter* chain)
{
    method->resolveSignature(true);
    MethodSignature* signature = method->getSignature();
    VMCore* core = method->pool()->core();
    NullWriter end;
    VerifiedStarts starts(chain ? chain : &end);
    CodeWriter* writer = &starts;
    {
        Verifier verifier(method, signature, toplevel, blockEnv, false);
        TryFrame frame(core);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            verifier.verify(writer);
            frame.leave();
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            Exception* exception = core->currentException;
            writer->cleanup();
            core->throwException(exception);
        }
    }
    InterpreterCode::build(method, starts.offsets());
    if (core->options.verbose & kVerboseExecPolicy) {
        core->console.writeCString("execpolicy interp ");
        method->writeName(core->console);
        core->console.writeCString("\n");
    }
}

InvokeEntry Interpreter::entryFor(MethodInfo* method)
{
    method->resolveSignature(true);
    MethodSignature* signature = method->getSignature();
    bool typed = false;
    for (int32_t i = 1; i <= signature->paramCount; ++i)
        typed = typed || signature->paramType(i);
    if (method->isInitializer())
        return typed ? interpretInvokeInitCoerce : interpretInvokeInit;
    return typed ? interpretInvokeCoerce : interpretInvoke;
}

InvokeEntry Interpreter::prepare(MethodEnv* env)
{
    verifyMethod(env->method(), env->toplevel(), env->blockEnv());
    return entryFor(env->method());
}

Atom Interpreter::interpretInvoke(MethodEnv* env, int32_t argc, Atom* argv)
{
    checkArguments(env, resolvedSignature(env), argc);
    return interpret(env, argc, argv);
}

Atom Interpreter::interpretInvokeCoerce(MethodEnv* env, int32_t argc, Atom* argv)
{
    MethodSignature* signature = resolvedSignature(env);
    checkArguments(env, signature, argc);
    coerceArguments(env, signature, argc, argv);
    return interpret(env, argc, argv);
}

Atom Interpreter::interpretInvokeInit(MethodEnv* env, int32_t argc, Atom* argv)
{
    Invoker::storeSlotDefaults(env, argv[0]);
    checkArguments(env, resolvedSignature(env), argc);
    return interpret(env, argc, argv);
}

Atom Interpreter::interpretInvokeInitCoerce(MethodEnv* env, int32_t argc, Atom* argv)
{
    Invoker::storeSlotDefaults(env, argv[0]);
    MethodSignature* signature = resolvedSignature(env);
    checkArguments(env, signature, argc);
    coerceArguments(env, signature, argc, argv);
    return interpret(env, argc, argv);
}

} // namespace vm
