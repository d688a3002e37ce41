#include "vm/objects/VMObject.h"

#include "gc/DiagnosticsHooks.h"
#include "vm/abc/AtomHashtable.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <atomic>
#include <cstring>

namespace vm {

namespace {

constexpr uint32_t kLargeIndex = 1u << 28;

bool isPublicPlainName(const Multiname* name)
{
    if (name->isAttribute() || name->isRuntimeName() || !name->name || !name->ns)
        return false;
    if (name->hasNamespaceSet())
        return name->namespaceSet()->containsPublic();
    return name->singleNamespace()->isPublic();
}

} // namespace

// The object itself is the container, so the barrier needs no lookup; the slot held nothing.
inline VMObject::VMObject(Inlined, gc::GC* collector, VTable* vtable, VMObject* delegate)
    : RCObject(collector), vtable_(vtable)
{
    if (gc::AllocationProfiler* profiler = collector->allocationProfiler())
        profiler->reportObjectType(this, vtable);
    if (delegate) {
        gc::GC::writeBarrier(collector, this, &delegate_, delegate);
        delegate->incrementRef();
    }
}

VMObject::VMObject(VTable* vtable, VMObject* delegate)
    : VMObject(Inlined {}, gc::GC::collectorOf(this), vtable, delegate)
{
}

// The declared slots drop their counts here, so that what only they held goes at the next reap.
// The traits read here may have died in the same collection as the object: the collector reuses
// or returns none of a collection's dead memory before all of its destructors have run, those
// after its pause included, so they are still intact. A count dropped on a dead object finds it
// either destroyed already (its count word is 0) or still to be destroyed, once, by the reap its
// count takes it to or by its collection, whichever comes first.
// A dynamic table of its own storage is left to the collector, which frees the storage with its
// owner; a table kept in this allocation releases its values here, as its storage would.
VMObject::~VMObject()
{
    if (vtable_) {
        if (const Traits* t = vtable_->traits())
            t->destroySlots(this);
    }
    if (inlineTableOffset_)
        AtomHashtable::releaseInlineArea(reinterpret_cast<char*>(this) + inlineTableOffset_, inlineTableBytes_);
    gc::RCObject::clearSlot(&delegate_);
    vtable_ = nullptr;
}

namespace {

void* allocateObject(gc::GC* collector, size_t nativeSize, const Traits* traits, int flags, size_t tail = 0)
{
    size_t total = (traits ? traits->totalSize() : nativeSize) + tail;
    size_t extra = total > nativeSize ? total - nativeSize : 0;
    void* memory = collector->allocWithExtra(nativeSize, extra,
                                             flags | VMObject::kAllocFlags | gc::GC::kReferenceCounted | gc::GC::kFinalize);
    std::memset(memory, 0, nativeSize + extra);
    return memory;
}

} // namespace

void* VMObject::allocate(gc::GC* collector, size_t nativeSize, const Traits* traits)
{
    return allocateObject(collector, nativeSize, traits, 0);
}

void* allocateFinalizedLazily(gc::GC* collector, size_t nativeSize, const Traits* traits)
{
    return allocateObject(collector, nativeSize, traits, gc::GC::kFinalizeLazily);
}

void* allocateFinalizedLazilyWithArea(gc::GC* collector, size_t nativeSize, const Traits* traits,
                                      uint32_t areaBytes, uint32_t& areaOffset)
{
    size_t objectSize = traits ? traits->totalSize() : nativeSize;
    size_t at = (objectSize + 7) & ~size_t(7);
    areaOffset = areaBytes && at + areaBytes <= gc::GC::kLargestSmallSize ? uint32_t(at) : 0;
    return allocateObject(collector, nativeSize, traits, gc::GC::kFinalizeLazily,
                          areaOffset ? at + areaBytes - objectSize : 0);
}

void* allocateNative(VTable* vtable, size_t nativeSize)
{
    return VMObject::allocate(vtable->core()->collector(), nativeSize, vtable->traits());
}

void* allocateNativeFinalizedLazily(VTable* vtable, size_t nativeSize)
{
    return allocateFinalizedLazily(vtable->core()->collector(), nativeSize, vtable->traits());
}

namespace {

// The C++ class word that exactly this class puts in its objects, learnt from the objects create
// makes: the boot makes plain objects before any script runs, and until then no object counts as
// plain.
std::atomic<uintptr_t> plainClassWord {0};

} // namespace

VMObject* VMObject::create(VTable* vtable, VMObject* delegate, int32_t capacity)
{
    // The vtable's page names the collector one load away, where the core is three.
    gc::GC* collector = gc::GC::collectorOf(vtable);
    const Traits* traits = vtable->traits();
    bool table = capacity > 0 && traits->isDynamic() && traits->dynamicTablePosition();
    // A small table made with its object lives at the end of the object's allocation, past the slots.
    // A plain object's destructor only drops its delegate's count and releases a table kept in place.
    uint32_t tableAt = 0;
    uint32_t tableBytes = table ? AtomHashtable::inlineBytesFor(capacity) : 0;
    void* memory = allocateFinalizedLazilyWithArea(collector, sizeof(VMObject), traits, tableBytes, tableAt);
    VMObject* object = ::new (memory) VMObject(Inlined {}, collector, vtable, delegate);
    if (tableAt) {
        object->inlineTableOffset_ = static_cast<uint16_t>(tableAt);
        object->inlineTableBytes_ = static_cast<uint16_t>(tableBytes);
        object->tableIfAny()->initializeInline(object, static_cast<char*>(memory) + tableAt, capacity, true);
    } else if (table) {
        object->tableIfAny()->initialize(collector, capacity, true);
    }
    if (table)
        object->reportNewTable(collector);
    plainClassWord.store(object->classWord(), std::memory_order_relaxed);
    return object;
}

VMObject* VMObject::createWithProperties(VTable* vtable, VMObject* delegate, const Atom* pairs, int32_t count)
{
    VMObject* object = create(vtable, delegate, AtomHashtable::sizeFor(count));
    if (count > 0)
        object->tableIfAny()->addPairs(pairs, count, vtable->toplevel());
    return object;
}

Atom VMObject::indexKey(VMCore* core, uint32_t index)
{
    return index < kLargeIndex ? integerAtom(index) : core->internUint(index)->toAtom();
}

bool VMObject::isPlainObject() const
{
    return classWord() == plainClassWord.load(std::memory_order_relaxed);
}

Traits* VMObject::traits() const
{
    return vtable_ ? vtable_->traits() : nullptr;
}

Toplevel* VMObject::toplevel() const
{
    return vtable_ ? vtable_->toplevel() : nullptr;
}

VMCore* VMObject::core() const
{
    return static_cast<VMCore*>(collector()->attachedCore());
}

void VMObject::setDelegate(VMObject* delegate)
{
    gc::GC::writeBarrierRC(collector(), this, &delegate_, delegate);
}

bool VMObject::isDynamic() const
{
    Traits* t = traits();
    return t && t->isDynamic() && t->dynamicTablePosition();
}

AtomHashtable* VMObject::tableIfAny() const
{
    Traits* t = traits();
    if (!t || !t->dynamicTablePosition())
        return nullptr;
    return reinterpret_cast<AtomHashtable*>(reinterpret_cast<uintptr_t>(this) + t->dynamicTablePosition());
}

AtomHashtable* VMObject::getDynamicTable()
{
    AtomHashtable* table = tableIfAny();
    if (table && table->capacity() == 0) {
        gc::GC* owner = collector();
        table->initialize(owner, 2, true);
        reportNewTable(owner);
    }
    return table;
}

void VMObject::reportNewTable(gc::GC* collector) const
{
    if (gc::AllocationProfiler* profiler = collector->allocationProfiler()) [[unlikely]]
        profiler->reportAlias(this, tableIfAny());
}

void VMObject::reportParts(gc::AllocationProfiler* profiler) const
{
    AtomHashtable* table = tableIfAny();
    if (table && table->capacity() != 0)
        profiler->reportAlias(this, table);
}

Atom VMObject::normalizeKey(Atom name)
{
    if (atomKind(name) == kStringTag && !atomIsNull(name)) {
        String* s = static_cast<String*>(atomPointer(name));
        if (Atom index = s->getIntAtom())
            return index;
        // Names from pools and earlier lookups are interned already: no table search for them.
        return core()->internIfNeeded(s)->toAtom();
    }
    return name;
}

// --- the protocol ---

uint64_t VMObject::bytesUsed()
{
    Traits* t = traits();
    uint64_t size = t ? t->totalSize() : sizeof(VMObject);
    if (AtomHashtable* table = tableIfAny())
        size += uint64_t(table->capacity() + (table->hasIterationWords() ? 2 : 0)) * 8;
    return size;
}

Atom VMObject::getDescendants(const Multiname*)
{
    toplevel()->throwTypeError(1016, core()->formatTypeName(traits()));
}

Atom VMObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    Atom function = getMultinameProperty(name);
    if (atomKind(function) != kObjectTag || atomIsNull(function))
        toplevel()->throwTypeErrorWithName(1006, name);
    argv[0] = toAtom();
    return static_cast<VMObject*>(atomPointer(function))->call(argc, argv);
}

bool VMObject::lookupDynamicValue(Atom key, Atom& value)
{
    // A read leaves a table that was never written unmade: it would answer nothing.
    AtomHashtable* table = tableIfAny();
    if (!table || table->capacity() == 0)
        return false;
    // One probe finds the key in its marked (not enumerable) form too.
    int32_t position = table->positionOfKey(key);
    return position >= 0 && table->valueAtPosition(position, key, value);
}

Atom VMObject::getAtomProperty(Atom name)
{
    if (!isDynamic())
        return getAtomPropertyFromProtoChain(name, delegate_, traits());
    Atom key = normalizeKey(name);
    for (VMObject* o = this; o; o = o->delegate_) {
        Atom value;
        if (o->tableIfAny() && o->lookupDynamicValue(key, value))
            return value;
    }
    return kUndefinedAtom;
}

Atom VMObject::getAtomPropertyFromProtoChain(Atom name, VMObject* start, Traits* t)
{
    Atom key = normalizeKey(name);
    for (VMObject* o = start; o; o = o->delegate_) {
        Atom value;
        if (o->tableIfAny() && o->lookupDynamicValue(key, value))
            return value;
    }
    Multiname m;
    String* text = core()->internAtom(name);
    toplevel()->publicName(text, m);
    toplevel()->throwReferenceError(1069, &m, t);
}

void VMObject::setAtomProperty(Atom name, Atom value)
{
    if (!isDynamic())
        throwCantCreateProperty(name);
    getDynamicTable()->add(normalizeKey(name), value, toplevel());
}

bool VMObject::deleteAtomProperty(Atom name)
{
    if (!isDynamic())
        return false;
    getDynamicTable()->remove(normalizeKey(name));
    return true;
}

bool VMObject::hasAtomProperty(Atom name)
{
    AtomHashtable* table = isDynamic() ? tableIfAny() : nullptr;
    return table && table->capacity() != 0 && table->containsKey(normalizeKey(name));
}

bool VMObject::getAtomPropertyIsEnumerable(Atom name)
{
    if (!isDynamic())
        return false;
    Atom key = normalizeKey(name);
    AtomHashtable* table = getDynamicTable();
    return table->containsKey(key) && table->isEnumerable(key);
}

void VMObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable)
{
    if (!isDynamic())
        throwCantCreateProperty(name);
    getDynamicTable()->setEnumerable(normalizeKey(name), enumerable);
}

Atom VMObject::getMultinameProperty(const Multiname* name)
{
    if (isPublicPlainName(name))
        return getAtomProperty(name->name->toAtom());
    toplevel()->throwReferenceError(name->hasNamespaceSet() ? 1081 : 1069, name, traits());
}

void VMObject::setMultinameProperty(const Multiname* name, Atom value)
{
    if (isDynamic() && isPublicPlainName(name)) {
        setAtomProperty(name->name->toAtom(), value);
        return;
    }
    toplevel()->throwReferenceError(1056, name, traits());
}

bool VMObject::deleteMultinameProperty(const Multiname* name)
{
    return isDynamic() && isPublicPlainName(name) && deleteAtomProperty(name->name->toAtom());
}

bool VMObject::hasMultinameProperty(const Multiname* name)
{
    return isDynamic() && isPublicPlainName(name) && hasAtomProperty(name->name->toAtom());
}

// Subclasses route indexes of their own tables here, so the large-index paths
// stay on this class's table rather than dispatching back to the subclass.
Atom VMObject::getUintProperty(uint32_t index)
{
    if (index >= kLargeIndex)
        return VMObject::getAtomProperty(core()->internUint(index)->toAtom());
    if (!isDynamic()) {
        String* text = nullptr;
        if (!core()->findInternedUint(index, text))
            return kUndefinedAtom;
        return getAtomPropertyFromProtoChain(text->toAtom(), delegate_, traits());
    }
    Atom key = integerAtom(index);
    for (VMObject* o = this; o; o = o->delegate_) {
        Atom value;
        if (o->tableIfAny() && o->lookupDynamicValue(key, value))
            return value;
    }
    return kUndefinedAtom;
}

void VMObject::setUintProperty(uint32_t index, Atom value)
{
    if (index >= kLargeIndex) {
        VMObject::setAtomProperty(core()->internUint(index)->toAtom(), value);
        return;
    }
    if (!isDynamic())
        throwCantCreateProperty(core()->internUint(index)->toAtom());
    getDynamicTable()->add(integerAtom(index), value, toplevel());
}

bool VMObject::delUintProperty(uint32_t index)
{
    if (index >= kLargeIndex)
        return VMObject::deleteAtomProperty(core()->internUint(index)->toAtom());
    if (!isDynamic())
        return false;
    getDynamicTable()->remove(integerAtom(index));
    return true;
}

bool VMObject::hasUintProperty(uint32_t index)
{
    if (index >= kLargeIndex)
        return VMObject::hasAtomProperty(core()->internUint(index)->toAtom());
    return isDynamic() && getDynamicTable()->containsKey(integerAtom(index));
}

Atom VMObject::callNamed(String* name, bool& found)
{
    found = false;
    Toplevel* top = toplevel();
    Multiname m;
    top->publicName(name, m);
    intptr_t binding = top->lookupBinding(traits(), &m);
    Atom function = kUndefinedAtom;
    if (binding == 0) {
        for (VMObject* o = this; o; o = o->delegate_) {
            Atom value;
            if (o->tableIfAny() && o->lookupDynamicValue(normalizeKey(name->toAtom()), value)) {
                function = value;
                break;
            }
        }
        if (atomKind(function) != kObjectTag || atomIsNull(function))
            return kUndefinedAtom;
    }
    found = true;
    Atom argv[1] = {toAtom()};
    return top->callBoundProperty(toAtom(), &m, 0, argv, vtable_, binding);
}

Atom VMObject::defaultValue()
{
    if (!vtable_)
        return toString()->toAtom();
    bool found;
    Atom result = callNamed(core()->constant(CoreString::ValueOf), found);
    if (found && atomKind(result) != kObjectTag)
        return result;
    result = callNamed(core()->constant(CoreString::ToString), found);
    if (found && atomKind(result) != kObjectTag)
        return result;
    toplevel()->throwTypeError(1050, core()->formatTypeName(traits()));
}

String* VMObject::toString()
{
    if (!vtable_)
        return core()->internConstantString("[object Object]");
    bool found;
    Atom result = callNamed(core()->constant(CoreString::ToString), found);
    if (!found || atomKind(result) == kObjectTag)
        result = callNamed(core()->constant(CoreString::ValueOf), found);
    if (found && atomKind(result) != kObjectTag)
        return core()->atomToString(result);
    toplevel()->throwTypeError(1050, core()->formatTypeName(traits()));
}

Atom VMObject::call(int32_t, Atom*)
{
    toplevel()->throwTypeError(1006, core()->internConstantString("value"));
}

Atom VMObject::construct(int32_t, Atom*)
{
    if (!vtable_)
        core()->throwTypeError(1007);
    toplevel()->throwTypeError(1007);
}

Atom VMObject::nextName(int32_t index)
{
    AtomHashtable* table = isDynamic() ? getDynamicTable() : nullptr;
    if (!table || index < 1)
        return kNullStringAtom;
    Atom key = table->keyAt(index);
    return key == 0 || key == kUndefinedAtom ? kNullStringAtom : key;
}

Atom VMObject::nextValue(int32_t index)
{
    AtomHashtable* table = isDynamic() ? getDynamicTable() : nullptr;
    if (!table)
        return kUndefinedAtom;
    if (index < 1)
        return kNullStringAtom;
    Atom key = table->keyAt(index);
    if (key == 0 || key == kUndefinedAtom)
        return kNullStringAtom;
    return table->valueAt(index);
}

int32_t VMObject::nextNameIndex(int32_t index)
{
    AtomHashtable* table = isDynamic() ? getDynamicTable() : nullptr;
    return table ? table->nextIndex(index) : 0;
}

Atom VMObject::applyTypeArgs(int32_t, Atom*)
{
    toplevel()->throwTypeError(1127);
}

String* VMObject::objectTypeText()
{
    VMCore* c = core();
    Traits* t = traits();
    String* name = t && t->name() ? t->name() : c->internConstantString("Object");
    return c->concatStrings(c->concatStrings(c->internConstantString("[object "), name), c->oneCharString(']'));
}

uint32_t VMObject::getLengthProperty()
{
    Toplevel* top = toplevel();
    Multiname m;
    top->publicName(core()->constant(CoreString::Length), m);
    return uint32_t(core()->atomToInt32(top->getProperty(toAtom(), &m, vtable_)));
}

void VMObject::setLengthProperty(uint32_t length)
{
    Toplevel* top = toplevel();
    Multiname m;
    top->publicName(core()->constant(CoreString::Length), m);
    top->setProperty(toAtom(), &m, core()->uintToAtom(length), vtable_);
}

void VMObject::writeDebugText(TextWriter& writer)
{
    Traits* t = traits();
    if (t && t->name())
        t->writeName(writer);
    else
        writer.writeCString("{}");
    writer.writeCString("@").writeHex(toAtom());
}

// --- slots ---

Atom VMObject::getSlotAtom(uint32_t index)
{
    return getSlotAtomAt(traits()->getBindings()->slot(index).position);
}

Atom VMObject::getSlotAtomAt(uint32_t position)
{
    const TraitsBindings::SlotRecord slot {nullptr, position};
    char* place = reinterpret_cast<char*>(this) + slot.offset();
    // Only numbers may need the core (to box them): the other kinds read without it.
    switch (slot.slotKind()) {
    case TraitsBindings::kAtomSlot:
        return *reinterpret_cast<Atom*>(place);
    case TraitsBindings::kStringSlot:
        return *reinterpret_cast<uintptr_t*>(place) | kStringTag;
    case TraitsBindings::kNamespaceSlot:
        return *reinterpret_cast<uintptr_t*>(place) | kNamespaceTag;
    case TraitsBindings::kIntSlot:
        return core()->intToAtom(*reinterpret_cast<int32_t*>(place));
    case TraitsBindings::kUintSlot:
        return core()->uintToAtom(*reinterpret_cast<uint32_t*>(place));
    case TraitsBindings::kBooleanSlot:
        return *reinterpret_cast<int32_t*>(place) ? kTrueAtom : kFalseAtom;
    case TraitsBindings::kNumberSlot:
        return core()->doubleToAtom(*reinterpret_cast<double*>(place));
    default:
        return *reinterpret_cast<uintptr_t*>(place) | kObjectTag;
    }
}

VMObject* VMObject::getSlotObject(uint32_t index)
{
    TraitsBindings* bindings = traits()->getBindings();
    const TraitsBindings::SlotRecord& slot = bindings->slot(index);
    char* place = reinterpret_cast<char*>(this) + slot.offset();
    switch (slot.slotKind()) {
    case TraitsBindings::kAtomSlot: {
        Atom atom = *reinterpret_cast<Atom*>(place);
        return atomKind(atom) == kObjectTag ? static_cast<VMObject*>(atomPointer(atom)) : nullptr;
    }
    case TraitsBindings::kStringSlot:
    case TraitsBindings::kNamespaceSlot:
    case TraitsBindings::kIntSlot:
    case TraitsBindings::kUintSlot:
    case TraitsBindings::kBooleanSlot:
    case TraitsBindings::kNumberSlot:
        return nullptr;
    default:
        return *reinterpret_cast<VMObject**>(place);
    }
}

void VMObject::coerceAndSetSlot(uint32_t index, Atom value)
{
    const TraitsBindings::SlotRecord& slot = traits()->getBindings()->slot(index);
    coerceAndSetSlotAt(slot.type, slot.position, value);
}

void VMObject::coerceAndSetSlotAt(Traits* type, uint32_t position, Atom value)
{
    const TraitsBindings::SlotRecord slot {type, position};
    char* place = reinterpret_cast<char*>(this) + slot.offset();
    VMCore* c = core();
    gc::GC* g = collector();
    switch (slot.slotKind()) {
    case TraitsBindings::kAtomSlot:
        if (slot.type && value == kUndefinedAtom)
            value = kNullObjectAtom;
        atomWriteBarrierRC(g, this, reinterpret_cast<Atom*>(place), value);
        return;
    case TraitsBindings::kStringSlot:
        gc::GC::writeBarrierRC(g, this, place, c->atomToStringOrNull(value));
        return;
    case TraitsBindings::kNamespaceSlot:
        if (atomIsNullOrUndefined(value)) {
            gc::GC::writeBarrierRC(g, this, place, nullptr);
            return;
        }
        if (atomKind(value) != kNamespaceTag)
            toplevel()->throwTypeError(1034, c->formatAtom(value), c->formatTypeName(slot.type));
        gc::GC::writeBarrierRC(g, this, place, atomPointer(value));
        return;
    case TraitsBindings::kIntSlot:
    case TraitsBindings::kUintSlot:
        *reinterpret_cast<int32_t*>(place) = c->atomToInt32(value);
        return;
    case TraitsBindings::kBooleanSlot:
        *reinterpret_cast<int32_t*>(place) = c->atomToBoolean(value) ? 1 : 0;
        return;
    case TraitsBindings::kNumberSlot:
        *reinterpret_cast<double*>(place) = c->atomToNumber(value);
        return;
    default:
        if (atomIsNullOrUndefined(value)) {
            gc::GC::writeBarrierRC(g, this, place, nullptr);
            return;
        }
        if (atomKind(value) != kObjectTag || !toplevel()->atomIsType(value, slot.type))
            toplevel()->throwTypeError(1034, c->formatAtom(value), c->formatTypeName(slot.type));
        gc::GC::writeBarrierRC(g, this, place, atomPointer(value));
        return;
    }
}

void VMObject::throwCantCreateProperty(Atom name)
{
    Toplevel* top = toplevel();
    Multiname m;
    top->publicName(core()->internAtom(name), m);
    top->throwReferenceError(1056, &m, traits());
}

void VMObject::throwCantInstantiate()
{
    Traits* t = traits();
    if (ClassClosure* c = asClassClosure())
        t = c->instanceTraits();
    toplevel()->throwArgumentError(2012, core()->formatTypeName(t));
}

bool VMObject::isFunction() const
{
    Traits* t = traits();
    Traits* function = core()->types->builtin(kBuiltinFunction);
    return t && function && t->isSubtypeOf(function);
}

CodeContext* VMObject::functionCodeContextIfFunction(VMObject* object)
{
    // Only function objects answer one, so no type test is needed: callers ask on every call.
    return object ? object->functionCodeContext() : nullptr;
}

CodeContext* VMObject::definingCodeContext(VMObject* object)
{
    if (!object || object->isFunction())
        return nullptr;
    Traits* t = object->traits();
    if (t && (t->kind() == Traits::kCatch || t->kind() == Traits::kActivation))
        return nullptr;
    MethodEnv* init = object->vtable() ? object->vtable()->init() : nullptr;
    return init ? init->blockEnv()->codeContext() : nullptr;
}

Atom VMObject::invokeCallNoArgs()
{
    Atom argv[1] = {kNullObjectAtom};
    return call(0, argv);
}

} // namespace vm
