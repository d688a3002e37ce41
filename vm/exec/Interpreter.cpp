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

#include <cmath>
#include <cstring>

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
    const uint8_t* codeStart;
    const uint8_t* pc;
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

// The block's multiname at index, completed from the stack when it has runtime parts.
const Multiname* completeName(Frame& f, uint32_t index)
{
    const Multiname* name = f.pool->decodedMultiname(index);
    if (!name->isRuntimeName() && !name->isRuntimeNamespace())
        return name;
    f.buffer = *name;
    if (name->isRuntimeName()) {
        Atom runtimeName = *f.sp--;
        f.buffer.name = f.core->internAtom(runtimeName);
        f.buffer.flags &= ~uint32_t(Multiname::kRuntimeName);
    }
    if (name->isRuntimeNamespace()) {
        Atom ns = *f.sp--;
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

// The dispatch loop; answers the value of returnvalue or returnvoid.
Atom run(Frame& f)
{
    VMCore* core = f.core;
    Toplevel* toplevel = f.toplevel;
    MethodEnv* env = f.env;
    for (;;) {
        const uint8_t* pc = f.pc;
        uint32_t op = *pc;
        f.instructionOffset = int32_t(pc - f.codeStart);
        if (f.trace)
            InterpreterTrace::traceInstruction(core, f.method, f.codeStart, pc, f.slots, f.sp, f.localCount,
                                               f.scopeDepth, f.scopeCapacity);
        const uint8_t* next = pc;
        DecodedInstruction in;
        readInstruction(next, in);
        f.pc = next;
        Atom*& sp = f.sp;
        auto branch = [&](bool taken, int32_t offset) {
            if (!taken)
                return;
            f.pc = next + offset;
            if (offset < 0) {
                f.instructionOffset = int32_t(f.pc - f.codeStart);
                checkInterrupt(f);
            }
        };
        switch (op) {
        case OP_bkpt:
        case OP_nop:
        case OP_label:
        case OP_debug:
        case OP_bkptline:
        case OP_timestamp:
            break;
        case OP_debugline:
            if (core->debugger)
                core->debugger->debugLine(int32_t(in.operand1));
            break;
        case OP_debugfile:
            if (core->debugger)
                core->debugger->debugFile(f.pool->stringAt(in.operand1));
            break;
        case OP_ifnlt:
        case OP_ifnle:
        case OP_ifngt:
        case OP_ifnge:
        case OP_iflt:
        case OP_ifle:
        case OP_ifgt:
        case OP_ifge: {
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
            branch(taken, in.offset);
            break;
        }
        case OP_jump:
            branch(true, in.offset);
            break;
        case OP_iftrue:
        case OP_iffalse: {
            bool value = booleanOf(f, *sp--);
            branch(op == OP_iftrue ? value : !value, in.offset);
            break;
        }
        case OP_ifeq:
        case OP_ifne: {
            Atom b = *sp--;
            Atom a = *sp--;
            bool equal = core->equals(a, b) == kTrueAtom;
            branch(op == OP_ifeq ? equal : !equal, in.offset);
            break;
        }
        case OP_ifstricteq:
        case OP_ifstrictne: {
            Atom b = *sp--;
            Atom a = *sp--;
            bool equal = core->strictEquals(a, b) == kTrueAtom;
            branch(op == OP_ifstricteq ? equal : !equal, in.offset);
            break;
        }
        case OP_lookupswitch: {
            Atom value = *sp--;
            int64_t index = -1;
            if (isInteger(value)) {
                index = atomIntegerValue(value);
            } else {
                double number = numberOf(f, value);
                if (number > -1 && number < 4294967296.0)
                    index = int64_t(number);
            }
            int32_t offset = in.offset;
            if (index >= 0 && index <= int64_t(in.operand1))
                offset = readS24(next + 3 * index);
            f.pc = pc + offset;
            if (offset <= 0) {
                f.instructionOffset = int32_t(f.pc - f.codeStart);
                checkInterrupt(f);
            }
            break;
        }
        case OP_pushnull:
            *++sp = kNullObjectAtom;
            break;
        case OP_pushundefined:
            *++sp = kUndefinedAtom;
            break;
        case OP_pushbyte:
            *++sp = integerAtom(int8_t(in.byte));
            break;
        case OP_pushshort:
            *++sp = integerAtom(int16_t(uint16_t(in.operand1)));
            break;
        case OP_pushtrue:
            *++sp = kTrueAtom;
            break;
        case OP_pushfalse:
            *++sp = kFalseAtom;
            break;
        case OP_pushnan:
            *++sp = core->nanAtom();
            break;
        case OP_pop:
            --sp;
            break;
        case OP_dup:
            sp[1] = sp[0];
            ++sp;
            break;
        case OP_swap: {
            Atom top = sp[0];
            sp[0] = sp[-1];
            sp[-1] = top;
            break;
        }
        case OP_pushstring:
            *++sp = f.pool->stringAt(in.operand1)->toAtom();
            break;
        case OP_pushint:
            *++sp = integerAtom(f.pool->intAt(in.operand1));
            break;
        case OP_pushuint:
            *++sp = core->uintToAtom(f.pool->uintAt(in.operand1));
            break;
        case OP_pushdouble:
            *++sp = core->allocDouble(f.pool->doubleAt(in.operand1));
            break;
        case OP_pushnamespace:
            *++sp = Atom(f.pool->namespaceAt(in.operand1)) | kNamespaceTag;
            break;
        case OP_getlocal:
            *++sp = f.locals[in.operand1];
            break;
        case OP_setlocal:
            f.locals[in.operand1] = *sp--;
            break;
        case OP_getlocal0:
        case OP_getlocal1:
        case OP_getlocal2:
        case OP_getlocal3:
            *++sp = f.locals[op - OP_getlocal0];
            break;
        case OP_setlocal0:
        case OP_setlocal1:
        case OP_setlocal2:
        case OP_setlocal3:
            f.locals[op - OP_setlocal0] = *sp--;
            break;
        case OP_kill:
            f.locals[in.operand1] = kUndefinedAtom;
            break;
        case OP_hasnext2: {
            Atom object = f.locals[in.operand1];
            int32_t index = int32Of(f, f.locals[in.operand2]);
            bool more = env->hasnext2(object, index);
            f.locals[in.operand1] = object;
            f.locals[in.operand2] = integerAtom(index);
            *++sp = more ? kTrueAtom : kFalseAtom;
            break;
        }
        case OP_pushscope:
        case OP_pushwith: {
            Atom value = *sp--;
            nullCheck(f, value);
            if (atomIsNull(f.globalScope) && f.scopeDepth == 0)
                f.globalScope = value;
            if (op == OP_pushwith && f.withBase < 0)
                f.withBase = f.scopeDepth;
            f.scopes[f.scopeDepth++] = value;
            break;
        }
        case OP_popscope: {
            f.scopes[--f.scopeDepth] = kNullObjectAtom;
            ScopeChain* chain = env->scope();
            if (f.scopeDepth == 0 && !(chain && chain->size() > 0))
                f.globalScope = kNullObjectAtom;
            if (f.withBase >= f.scopeDepth)
                f.withBase = -1;
            break;
        }
        case OP_getglobalscope:
            *++sp = f.globalScope;
            break;
        case OP_getscopeobject:
            *++sp = f.scopes[pc[1]];
            break;
        case OP_getouterscope:
            *++sp = env->scope()->scopeAt(int32_t(in.operand1));
            break;
        case OP_findpropstrict:
        case OP_findproperty: {
            const Multiname* name = completeName(f, in.operand1);
            Atom found = env->findproperty(f.scopes, f.scopeDepth, name, op == OP_findpropstrict, f.withBase);
            *++sp = found;
            break;
        }
        case OP_finddef: {
            VMObject* definition = aotFillDefinitionSlotIfEmpty(aotDefinitionSlot(f.record, in.operand1), f.record);
            *++sp = definition ? definition->toAtom() : kNullObjectAtom;
            break;
        }
        case OP_getlex: {
            const Multiname* name = f.pool->decodedMultiname(in.operand1);
            Atom object = env->findproperty(f.scopes, f.scopeDepth, name, true, f.withBase);
            *++sp = toplevel->getProperty(object, name, toplevel->vtableOfAtom(object));
            break;
        }
        case OP_getglobalslot:
            *++sp = objectOf(f.globalScope)->getSlotAtom(in.operand1 - 1);
            break;
        case OP_setglobalslot:
            objectOf(f.globalScope)->coerceAndSetSlot(in.operand1 - 1, *sp--);
            break;
        case OP_getproperty: {
            const Multiname* name = f.pool->decodedMultiname(in.operand1);
            uint32_t index;
            if (plainRuntimeName(name) && isObjectAtom(sp[-1]) && indexName(sp[0], index)) {
                Atom value = objectOf(sp[-1])->getUintProperty(index);
                *--sp = value;
                break;
            }
            if (plainRuntimeName(name) && objectKeyName(sp[-1], sp[0])) {
                Atom value = objectOf(sp[-1])->getAtomProperty(sp[0]);
                *--sp = value;
                break;
            }
            name = completeName(f, in.operand1);
            Atom object = *sp;
            *sp = toplevel->getProperty(object, name, toplevel->vtableOfAtom(object));
            break;
        }
        case OP_setproperty: {
            const Multiname* name = f.pool->decodedMultiname(in.operand1);
            Atom value = *sp--;
            uint32_t index;
            if (plainRuntimeName(name) && isObjectAtom(sp[-1]) && indexName(sp[0], index)) {
                objectOf(sp[-1])->setUintProperty(index, value);
                sp -= 2;
                break;
            }
            if (plainRuntimeName(name) && objectKeyName(sp[-1], sp[0])) {
                objectOf(sp[-1])->setAtomProperty(sp[0], value);
                sp -= 2;
                break;
            }
            name = completeName(f, in.operand1);
            Atom object = *sp--;
            toplevel->setProperty(object, name, value, toplevel->vtableOfAtom(object));
            break;
        }
        case OP_initproperty: {
            Atom value = *sp--;
            const Multiname* name = completeName(f, in.operand1);
            Atom object = *sp--;
            env->initproperty(object, name, value, toplevel->vtableOfAtom(object));
            break;
        }
        case OP_deleteproperty: {
            const Multiname* name = f.pool->decodedMultiname(in.operand1);
            uint32_t index;
            if (plainRuntimeName(name) && isObjectAtom(sp[-1]) && indexName(sp[0], index)) {
                bool deleted = objectOf(sp[-1])->delUintProperty(index);
                *--sp = deleted ? kTrueAtom : kFalseAtom;
                break;
            }
            if (plainRuntimeName(name) && objectKeyName(sp[-1], sp[0])) {
                bool deleted = objectOf(sp[-1])->deleteAtomProperty(sp[0]);
                *--sp = deleted ? kTrueAtom : kFalseAtom;
                break;
            }
            if (name->isRuntimeName() && isObjectAtom(sp[0])) {
                Traits* nameType = objectOf(sp[0])->traits();
                if (nameType && nameType->builtinType() == kBuiltinXMLList)
                    toplevel->throwTypeError(1119, core->formatTypeName(nameType));
            }
            name = completeName(f, in.operand1);
            *sp = env->deleteproperty(*sp, name);
            break;
        }
        case OP_getsuper: {
            const Multiname* name = completeName(f, in.operand1);
            *sp = env->getsuper(coerceToBase(f, *sp), name);
            break;
        }
        case OP_setsuper: {
            Atom value = *sp--;
            const Multiname* name = completeName(f, in.operand1);
            Atom receiver = *sp--;
            env->setsuper(coerceToBase(f, receiver), name, value);
            break;
        }
        case OP_getslot:
            nullCheck(f, *sp);
            *sp = objectOf(*sp)->getSlotAtom(in.operand1 - 1);
            break;
        case OP_setslot: {
            Atom value = *sp--;
            Atom object = *sp--;
            nullCheck(f, object);
            objectOf(object)->coerceAndSetSlot(in.operand1 - 1, value);
            break;
        }
        case OP_getdescendants: {
            const Multiname* name = completeName(f, in.operand1);
            nullCheck(f, *sp);
            *sp = objectOf(*sp)->getDescendants(name);
            break;
        }
        case OP_nextname:
        case OP_nextvalue:
        case OP_hasnext: {
            int32_t index = int32Of(f, *sp--);
            Atom object = *sp;
            if (op == OP_nextname)
                *sp = env->nextname(object, index);
            else if (op == OP_nextvalue)
                *sp = env->nextvalue(object, index);
            else
                *sp = integerAtom(env->hasnext(object, index));
            break;
        }
        case OP_in: {
            Atom object = *sp--;
            *sp = toplevel->in(*sp, object);
            break;
        }
        case OP_checkfilter: {
            Traits* type = toplevel->traitsOfAtom(*sp);
            uint8_t id = type ? type->builtinType() : uint8_t(kBuiltinAny);
            if (id != kBuiltinXML && id != kBuiltinXMLList)
                toplevel->throwTypeError(1123, core->formatAtom(*sp));
            break;
        }
        case OP_esc_xelem:
            *sp = aotEscapeElementValue(f.record, *sp)->toAtom();
            break;
        case OP_esc_xattr:
            *sp = core->escapeAttributeValue(*sp)->toAtom();
            break;
        case OP_dxns:
            core->setDefaultXmlNamespace(f.record, f.pool->stringAt(in.operand1));
            break;
        case OP_dxnslate:
            core->setDefaultXmlNamespace(f.record, *sp--);
            break;

        // --- calls and construction ---
        case OP_call: {
            int32_t argc = int32_t(in.operand1);
            Atom* argv = sp - argc;
            Atom function = argv[-1];
            Atom result = toplevel->callValue(function, argc, argv);
            sp = argv - 1;
            *sp = result;
            break;
        }
        case OP_construct: {
            int32_t argc = int32_t(in.operand1);
            Atom* argv = sp - argc;
            Atom result = aotConstructValue(f.record, argv[0], argc + 1, argv);
            sp = argv;
            *sp = result;
            break;
        }
        case OP_callmethod: {
            int32_t argc = int32_t(in.operand2);
            Atom* argv = sp - argc;
            MethodEnv* callee = toplevel->vtableOfAtom(argv[0])->methodAt(in.operand1 - 1);
            Atom result = callee->invoke(argc, argv);
            sp = argv;
            *sp = result;
            break;
        }
        case OP_callstatic: {
            int32_t argc = int32_t(in.operand2);
            Atom* argv = sp - argc;
            nullCheck(f, argv[0]);
            MethodEnv* callee = env->blockEnv()->methodEnvAt(in.operand1);
            MethodInfo* method = callee->method();
            method->resolveSignature(true);
            argv[0] = aotCoerce(toplevel, argv[0], method->getSignature()->paramType(0));
            Atom result = callee->invoke(argc, argv);
            sp = argv;
            *sp = result;
            break;
        }
        case OP_callsuper:
        case OP_callsupervoid: {
            int32_t argc = int32_t(in.operand2);
            Atom* args = sp - argc + 1;
            sp -= argc;
            const Multiname* name = completeName(f, in.operand1);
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
            break;
        }
        case OP_callproperty:
        case OP_callproplex:
        case OP_callpropvoid:
        case OP_constructprop: {
            int32_t argc = int32_t(in.operand2);
            const Multiname* name = f.pool->decodedMultiname(in.operand1);
            Atom* args = sp - argc + 1;
            int32_t parts = runtimePartsOf(name);
            sp -= argc;
            name = completeName(f, in.operand1);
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
            break;
        }
        case OP_constructsuper: {
            int32_t argc = int32_t(in.operand1);
            Atom* argv = sp - argc;
            argv[0] = coerceToBase(f, argv[0]);
            VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
            if (base && base->init())
                base->init()->invoke(argc, argv);
            sp = argv - 1;
            break;
        }
        case OP_applytype: {
            int32_t argc = int32_t(in.operand1);
            Atom* args = sp - argc + 1;
            Atom factory = args[-1];
            if (!isObjectAtom(factory))
                toplevel->throwTypeError(1127);
            Atom result = objectOf(factory)->applyTypeArgs(argc, args);
            sp = args - 1;
            *sp = result;
            break;
        }
        case OP_newfunction: {
            MethodInfo* function = f.pool->methodAt(in.operand1);
            FunctionObject* closure = env->newfunction(function, f.scopes, function->declaringScope());
            *++sp = reinterpret_cast<VMObject*>(closure)->toAtom();
            break;
        }
        case OP_newobject: {
            int32_t count = int32_t(in.operand1);
            Atom* pairs = sp - 2 * count + 1;
            VMObject* object = env->newobject(pairs, count);
            sp = pairs;
            *sp = object->toAtom();
            break;
        }
        case OP_newarray: {
            int32_t count = int32_t(in.operand1);
            Atom* values = sp - count + 1;
            Atom array = newArray(f, values, count);
            sp = values;
            *sp = array;
            break;
        }
        case OP_newactivation:
            *++sp = env->newActivationAndInit()->toAtom();
            break;
        case OP_newclass: {
            Traits* classTraits = f.pool->classAt(in.operand1);
            Atom base = *sp;
            ClassClosure* baseClass = nullptr;
            if (!atomIsNullOrUndefined(base))
                baseClass = objectOf(base)->asClassClosure();
            ClassClosure* created = env->newclass(classTraits, baseClass, env->scope(), f.scopes,
                                                  classTraits->declaringScope(), int32_t(in.operand1));
            *sp = reinterpret_cast<VMObject*>(created)->toAtom();
            break;
        }
        case OP_newcatch:
            *++sp = env->newcatch(f.handlers->handler(int32_t(in.operand1)).scopeTraits)->toAtom();
            break;
        case OP_throw:
            core->throwAtom(*sp--);
        case OP_returnvoid:
            return kUndefinedAtom;
        case OP_returnvalue:
            return *sp--;

        // --- conversions and type tests ---
        case OP_convert_i:
        case OP_coerce_i:
            *sp = integerAtom(int32Of(f, *sp));
            break;
        case OP_convert_u:
        case OP_coerce_u:
            if (!(isInteger(*sp) && atomIntegerValue(*sp) >= 0 && atomIntegerValue(*sp) <= int64_t(0xFFFFFFFF)))
                *sp = core->uintToAtom(uint32_t(int32Of(f, *sp)));
            break;
        case OP_convert_d:
        case OP_coerce_d:
            if (!isDouble(*sp))
                *sp = core->toNumberAtom(*sp);
            break;
        case OP_convert_b:
        case OP_coerce_b:
            *sp = booleanOf(f, *sp) ? kTrueAtom : kFalseAtom;
            break;
        case OP_convert_o:
            nullCheck(f, *sp);
            break;
        case OP_convert_s:
            *sp = core->atomToString(*sp)->toAtom();
            break;
        case OP_coerce_s:
            if (atomIsNullOrUndefined(*sp))
                *sp = kNullStringAtom;
            else if (atomKind(*sp) != kStringTag)
                *sp = core->atomToString(*sp)->toAtom();
            break;
        case OP_coerce_o:
            if (*sp == kUndefinedAtom)
                *sp = kNullObjectAtom;
            break;
        case OP_coerce_a:
            break;
        case OP_coerce: {
            Traits* type = typeNamed(f, in.operand1);
            if (type && !toplevel->atomIsType(*sp, type))
                *sp = aotCoerce(toplevel, *sp, type);
            break;
        }
        case OP_astype: {
            Traits* type = typeNamed(f, in.operand1);
            if (!toplevel->atomIsType(*sp, type))
                *sp = kNullObjectAtom;
            break;
        }
        case OP_astypelate:
        case OP_istypelate: {
            Traits* type = toplevel->classInstanceTraits(*sp--);
            bool is = toplevel->atomIsType(*sp, type);
            if (op == OP_istypelate)
                *sp = is ? kTrueAtom : kFalseAtom;
            else if (!is)
                *sp = kNullObjectAtom;
            break;
        }
        case OP_istype:
            *sp = toplevel->atomIsType(*sp, typeNamed(f, in.operand1)) ? kTrueAtom : kFalseAtom;
            break;
        case OP_instanceof: {
            Atom type = *sp--;
            *sp = toplevel->instanceOf(*sp, type);
            break;
        }
        case OP_typeof:
            *sp = core->typeOf(*sp)->toAtom();
            break;

        // --- arithmetic and logic ---
        case OP_add: {
            Atom b = *sp--;
            Atom a = *sp;
            if (isInteger(a) && isInteger(b) && fitsInteger54(atomIntegerValue(a) + atomIntegerValue(b)))
                *sp = integerAtom(atomIntegerValue(a) + atomIntegerValue(b));
            else if (isDouble(a) && isDouble(b))
                *sp = core->allocDouble(doubleOf(a) + doubleOf(b));
            else
                *sp = aotAdd(f.record, a, b);
            break;
        }
        case OP_subtract: {
            Atom b = *sp--;
            Atom a = *sp;
            if (isInteger(a) && isInteger(b) && fitsInteger54(atomIntegerValue(a) - atomIntegerValue(b)))
                *sp = integerAtom(atomIntegerValue(a) - atomIntegerValue(b));
            else if (isDouble(a) && isDouble(b))
                *sp = core->allocDouble(doubleOf(a) - doubleOf(b));
            else
                *sp = core->doubleToAtom(numberOf(f, a) - numberOf(f, b));
            break;
        }
        case OP_multiply:
        case OP_divide: {
            Atom b = *sp--;
            double x = numberOf(f, *sp);
            double y = numberOf(f, b);
            *sp = core->doubleToAtom(op == OP_multiply ? x * y : x / y);
            break;
        }
        case OP_modulo: {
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
            break;
        }
        case OP_lshift:
        case OP_rshift:
        case OP_urshift:
        case OP_bitand:
        case OP_bitor:
        case OP_bitxor: {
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
            break;
        }
        case OP_bitnot:
            *sp = integerAtom(~int32Of(f, *sp));
            break;
        case OP_not:
            *sp = booleanOf(f, *sp) ? kFalseAtom : kTrueAtom;
            break;
        case OP_negate:
            if (isInteger(*sp) && atomIntegerValue(*sp) != 0 && fitsInteger54(-atomIntegerValue(*sp)))
                *sp = integerAtom(-atomIntegerValue(*sp));
            else
                *sp = core->doubleToAtom(-numberOf(f, *sp));
            break;
        case OP_increment:
        case OP_decrement:
        case OP_inclocal:
        case OP_declocal: {
            Atom& value = (op == OP_inclocal || op == OP_declocal) ? f.locals[in.operand1] : *sp;
            int32_t delta = (op == OP_increment || op == OP_inclocal) ? 1 : -1;
            if (isInteger(value)) {
                int64_t result = atomIntegerValue(value) + delta;
                value = fitsInteger54(result) ? integerAtom(result) : core->doubleToAtom(double(result));
            } else if (isDouble(value)) {
                value = core->doubleToAtom(doubleOf(value) + delta);
            } else {
                value = core->atomIncrement(core->toNumberAtom(value), delta);
            }
            break;
        }
        case OP_increment_i:
        case OP_decrement_i:
        case OP_inclocal_i:
        case OP_declocal_i: {
            Atom& value = (op == OP_inclocal_i || op == OP_declocal_i) ? f.locals[in.operand1] : *sp;
            int32_t delta = (op == OP_increment_i || op == OP_inclocal_i) ? 1 : -1;
            value = integerAtom(int32_t(uint32_t(int32Of(f, value)) + uint32_t(delta)));
            break;
        }
        case OP_negate_i:
            *sp = integerAtom(int32_t(0u - uint32_t(int32Of(f, *sp))));
            break;
        case OP_add_i:
        case OP_subtract_i:
        case OP_multiply_i: {
            uint32_t y = uint32_t(int32Of(f, *sp--));
            uint32_t x = uint32_t(int32Of(f, *sp));
            uint32_t result = op == OP_add_i ? x + y : op == OP_subtract_i ? x - y : x * y;
            *sp = integerAtom(int32_t(result));
            break;
        }
        case OP_sxi1:
            *sp = integerAtom((int32Of(f, *sp) & 1) ? -1 : 0);
            break;
        case OP_sxi8:
            *sp = integerAtom(int8_t(int32Of(f, *sp)));
            break;
        case OP_sxi16:
            *sp = integerAtom(int16_t(int32Of(f, *sp)));
            break;
        case OP_equals: {
            Atom b = *sp--;
            *sp = core->equals(*sp, b) == kTrueAtom ? kTrueAtom : kFalseAtom;
            break;
        }
        case OP_strictequals: {
            Atom b = *sp--;
            *sp = core->strictEquals(*sp, b) == kTrueAtom ? kTrueAtom : kFalseAtom;
            break;
        }
        case OP_lessthan: {
            Atom b = *sp--;
            *sp = lessThan(f, *sp, b) == kTrueAtom ? kTrueAtom : kFalseAtom;
            break;
        }
        case OP_lessequals: {
            Atom b = *sp--;
            *sp = lessThan(f, b, *sp) == kFalseAtom ? kTrueAtom : kFalseAtom;
            break;
        }
        case OP_greaterthan: {
            Atom b = *sp--;
            *sp = lessThan(f, b, *sp) == kTrueAtom ? kTrueAtom : kFalseAtom;
            break;
        }
        case OP_greaterequals: {
            Atom b = *sp--;
            *sp = lessThan(f, *sp, b) == kFalseAtom ? kTrueAtom : kFalseAtom;
            break;
        }

        // --- global memory ---
        case OP_li8:
            *sp = integerAtom(*memoryAt(f, *sp, 1));
            break;
        case OP_li16: {
            uint8_t* at = memoryAt(f, *sp, 2);
            *sp = integerAtom(at[0] | (at[1] << 8));
            break;
        }
        case OP_li32: {
            uint8_t* at = memoryAt(f, *sp, 4);
            *sp = integerAtom(int32_t(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
                                      (uint32_t(at[3]) << 24)));
            break;
        }
        case OP_lf32: {
            float value;
            std::memcpy(&value, memoryAt(f, *sp, 4), 4);
            *sp = core->doubleToAtom(value);
            break;
        }
        case OP_lf64: {
            double value;
            std::memcpy(&value, memoryAt(f, *sp, 8), 8);
            *sp = core->doubleToAtom(value);
            break;
        }
        case OP_si8:
        case OP_si16:
        case OP_si32: {
            Atom address = *sp--;
            uint32_t value = uint32_t(int32Of(f, *sp--));
            uint32_t width = op == OP_si8 ? 1 : op == OP_si16 ? 2 : 4;
            uint8_t* at = memoryAt(f, address, width);
            for (uint32_t i = 0; i < width; ++i)
                at[i] = uint8_t(value >> (8 * i));
            break;
        }
        case OP_sf32: {
            Atom address = *sp--;
            float value = float(numberOf(f, *sp--));
            std::memcpy(memoryAt(f, address, 4), &value, 4);
            break;
        }
        case OP_sf64: {
            Atom address = *sp--;
            double value = numberOf(f, *sp--);
            std::memcpy(memoryAt(f, address, 8), &value, 8);
            break;
        }
        default:
            gc::GCHeap::abortInconsistentState("interpreter met an opcode verification excludes");
        }
    }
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
    f.pc = f.codeStart;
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
            f.pc = f.codeStart + core->findHandlerOrRethrow(method, f.instructionOffset, exception)->target;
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
    CodeWriter* writer = chain ? chain : &end;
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
