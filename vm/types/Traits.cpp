#include "vm/types/Traits.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VerifyError.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/CacheKey.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/TraitsMetadata.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vm {

namespace {

uint32_t round8(uint32_t value)
{
    return (value + 7) & ~7u;
}

bool isSlotKindOf32Bits(TraitsBindings::SlotKind kind)
{
    return kind == TraitsBindings::kIntSlot || kind == TraitsBindings::kUintSlot ||
           kind == TraitsBindings::kBooleanSlot;
}

Traits** allocateList(gc::GC* collector, size_t entries)
{
    if (entries > (size_t(1) << 28))
        gc::GCHeap::abortObjectTooLarge();
    return static_cast<Traits**>(collector->alloc(sizeof(Traits*) * entries, gc::GC::kContainsPointers | gc::GC::kZero));
}

} // namespace

template <class T>
void Traits::store(T** place, T* value)
{
    gc::GC::writeBarrier(gc::GC::collectorOf(this), this, place, value);
}

Traits* Traits::newTraits(PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotAreaStart,
                          const uint8_t* traitsPosition, Kind kind)
{
    return new (pool->core()->collector(), gc::GC::kContainsPointers | gc::GC::kZero)
        Traits(pool, base, instanceSize, slotAreaStart, traitsPosition, kind);
}

Traits::Traits(PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotAreaStart,
               const uint8_t* traitsPosition, Kind kind)
    : core_(pool->core())
    , cacheKey_(newCacheKey())
    , base_(base)
    , pool_(pool)
    , traitsPosition_(traitsPosition)
    , instanceSize_(instanceSize)
    , slotAreaStart_(slotAreaStart)
    , kind_(kind)
{
    buildPrimaryDisplay();
    buildSecondaryList();
}

Traits* Traits::newParameterizedTraits(Traits* templateTraits, String* name, Namespace* ns, Traits* base,
                                       Traits* parameter)
{
    Traits* traits = newTraits(templateTraits->pool_, base, templateTraits->instanceSize_,
                               templateTraits->slotAreaStart_, nullptr, kParameterized);
    traits->setFlag(kDynamic, templateTraits->isDynamic());
    traits->store(&traits->typeParameter_, parameter);
    traits->setNames(ns, name, nullptr);
    return traits;
}

Traits* Traits::newCatchTraits(bool raise, PoolObject* pool, const uint8_t* typePosition, String* name,
                               Namespace* ns)
{
    Traits* traits = newTraits(pool, nullptr, kObjectBaseSize, kObjectBaseSize, typePosition, kCatch);
    traits->setFlag(kFinal, true);
    traits->setNames(ns, name, nullptr);
    traits->resolve(raise);
    return traits;
}

Traits::~Traits()
{
    gc::RCObject::clearSlot(&ns_);
    gc::RCObject::clearSlot(&name_);
    gc::RCObject::clearSlot(&protectedNs_);
    gc::RCObject::clearSlot(&typeName_);
}

void Traits::setNames(Namespace* ns, String* name, Namespace* protectedNs)
{
    gc::GC* collector = gc::GC::collectorOf(this);
    gc::GC::writeBarrierRC(collector, this, &ns_, ns);
    gc::GC::writeBarrierRC(collector, this, &name_, name);
    gc::GC::writeBarrierRC(collector, this, &protectedNs_, protectedNs);
}

void Traits::setName(String* name)
{
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &name_, name);
    gc::RCObject::clearSlot(&typeName_);
}

void Traits::setInstanceTraits(Traits* traits)
{
    store(&instanceTraits_, traits);
}

void Traits::setInit(MethodInfo* method)
{
    store(&init_, method);
}

void Traits::setDeclaringScope(ScopeTypeList* scope)
{
    store(&declaringScope_, scope);
}

// --- subtyping ---

void Traits::buildPrimaryDisplay()
{
    if (!base_) {
        if (kind_ == kInterface) {
            position_ = kSecondaryPosition;
        } else {
            position_ = 0;
            display_[0] = this;
        }
        return;
    }
    for (int32_t i = 0; i < kDisplaySize; ++i)
        display_[i] = base_->display_[i];
    if (base_->position_ == kSecondaryPosition || base_->position_ == kDisplaySize - 1) {
        position_ = kSecondaryPosition;
        return;
    }
    position_ = uint8_t(base_->position_ + 1);
    display_[position_] = this;
}

int32_t Traits::collectNewInterfaces(Traits**& list)
{
    list = nullptr;
    if ((kind_ != kInstance && kind_ != kInterface) || !traitsPosition_)
        return 0;
    const uint8_t* p = traitsPosition_;
    TraitEntry::readU32(p);
    TraitEntry::readU32(p);
    uint8_t flags = *p++;
    if (flags & 0x08)
        TraitEntry::readU32(p);
    uint32_t count = TraitEntry::readU32(p);
    std::vector<Traits*> direct;
    for (uint32_t i = 0; i < count; ++i) {
        if (Traits* named = pool_->resolveTypeName(TraitEntry::readU32(p), false, false))
            direct.push_back(named);
    }
    // Depth first, the first declared interface first; each interface brings its own
    // (already flattened) supertypes.
    std::vector<Traits*> stack(direct.rbegin(), direct.rend());
    std::vector<Traits*> found;
    while (!stack.empty()) {
        Traits* t = stack.back();
        stack.pop_back();
        bool known = base_ && base_->isSubtypeOf(t);
        for (Traits* f : found)
            known = known || f == t;
        if (known)
            continue;
        found.push_back(t);
        std::vector<Traits*> parents;
        for (Traits** s = t->secondary_; s && *s; ++s) {
            if ((*s)->isInterface())
                parents.push_back(*s);
        }
        stack.insert(stack.end(), parents.rbegin(), parents.rend());
    }
    if (found.empty())
        return 0;
    list = allocateList(gc::GC::collectorOf(this), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        gc::GC::writeBarrier(gc::GC::collectorOf(this), list, &list[i], found[i]);
    return int32_t(found.size());
}

void Traits::buildSecondaryList()
{
    gc::GC* collector = gc::GC::collectorOf(this);
    Traits** added = nullptr;
    int32_t count = collectNewInterfaces(added);
    Traits** baseList = base_ ? base_->secondary_ : core_->types->emptySecondaryList();
    size_t baseLength = 0;
    while (baseList && baseList[baseLength])
        ++baseLength;
    bool baseNeedsEntry = base_ && base_->position_ == kSecondaryPosition && (!baseLength || baseList[0] != base_);
    if (count) {
        flags_ |= kOwnInterfaces;
        size_t total = baseLength + size_t(count) + (baseNeedsEntry ? 1 : 0);
        Traits** list = allocateList(collector, total + 1);
        size_t n = 0;
        for (size_t i = 0; i < baseLength; ++i)
            gc::GC::writeBarrier(collector, list, &list[n++], baseList[i]);
        for (int32_t i = 0; i < count; ++i)
            gc::GC::writeBarrier(collector, list, &list[n++], added[i]);
        if (baseNeedsEntry)
            gc::GC::writeBarrier(collector, list, &list[n++], base_);
        store(&secondary_, list);
        return;
    }
    if (baseNeedsEntry) {
        Traits** list = allocateList(collector, baseLength + 2);
        gc::GC::writeBarrier(collector, list, &list[0], base_);
        for (size_t i = 0; i < baseLength; ++i)
            gc::GC::writeBarrier(collector, list, &list[i + 1], baseList[i]);
        base_->store(&base_->secondary_, list);
        store(&secondary_, list);
        return;
    }
    store(&secondary_, baseList);
}

bool Traits::isSecondarySubtypeOf(Traits* t)
{
    if (missCache_ == ~reinterpret_cast<uintptr_t>(t))
        return false;
    if (this == t)
        return true;
    for (Traits** s = secondary_; s && *s; ++s) {
        if (*s == t) {
            store(&hitCache_, t);
            return true;
        }
    }
    missCache_ = ~reinterpret_cast<uintptr_t>(t);
    return false;
}

bool Traits::isMachineType(const Traits* t)
{
    if (!t)
        return false;
    switch (t->builtinType_) {
    case kBuiltinBoolean:
    case kBuiltinInt:
    case kBuiltinNumber:
    case kBuiltinObject:
    case kBuiltinUint:
    case kBuiltinVoid:
        return true;
    default:
        return false;
    }
}

bool Traits::isAssignableTo(const Traits* from, const Traits* to)
{
    if (!isRepresentationCompatible(from, to))
        return false;
    if (!to)
        return true;
    for (const Traits* t = from; t; t = t->base_) {
        if (t == to)
            return true;
    }
    return false;
}

Traits* Traits::typeOfBinding(intptr_t binding)
{
    TraitsBindings* bindings = getBindings();
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kVar:
    case TraitsBindings::kConst:
        return bindings->hasRecords() && id < bindings->slotCount() ? bindings->slot(id).type : nullptr;
    case TraitsBindings::kGet:
    case TraitsBindings::kGetSet:
        if (bindings->hasRecords() && id < bindings->methodCount() && bindings->method(id))
            return bindings->method(id)->getSignature()->returnType;
        return nullptr;
    default:
        return nullptr;
    }
}

int32_t Traits::indexOfNamespace() const
{
    for (uint32_t i = 1; i < pool_->namespaceCount(); ++i) {
        if (pool_->namespaceAt(i) == ns_)
            return int32_t(i);
    }
    return -1;
}

bool Traits::isRepresentationCompatible(const Traits* a, const Traits* b)
{
    auto atomLike = [](const Traits* t) {
        return !t || t->builtinType_ == kBuiltinObject || t->builtinType_ == kBuiltinVoid;
    };
    return a == b || (atomLike(a) && atomLike(b)) || (!isMachineType(a) && !isMachineType(b) && a && b);
}

// --- names ---

void Traits::writeName(TextWriter& writer) const
{
    if (!name_) {
        writer.writeCString("Traits@").writeHex(reinterpret_cast<uintptr_t>(this));
        return;
    }
    if (ns_ && !ns_->isPublic() && ns_->kind() == Namespace::kPublic) {
        ns_->write(writer);
        writer.writeCString("::");
    }
    writer.writeString(name_);
}

void Traits::describe(TextWriter& writer) const
{
    static const char* const kKindWords[] = {"instance", "class", "script", "catch",
                                             "activation", "singleton", "rt", "interface"};
    if (ns_)
        ns_->write(writer);
    writer.writeCString("::");
    if (name_)
        writer.writeString(name_);
    writer.writeCString(", type:").writeCString(kKindWords[kind_]).writeCString(",domain:");
    Domain* domain = pool_->domain();
    if (String* domainName = core_->domainName(domain))
        writer.writeString(domainName);
    else
        writer.writeChar('@').writeHex(reinterpret_cast<uintptr_t>(domain));
}

String* Traits::typeName()
{
    if (typeName_)
        return typeName_;
    TextWriter writer(core_);
    writeName(writer);
    String* text = writer.toString();
    if (text->length() > 0 && text->charAt(text->length() - 1) == '$')
        text = text->substring(0, text->length() - 1);
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &typeName_, text);
    return typeName_;
}

const uint8_t* Traits::traitListPosition() const
{
    if (!traitsPosition_)
        return nullptr;
    const uint8_t* p = traitsPosition_;
    switch (kind_) {
    case kInstance:
    case kInterface: {
        TraitEntry::readU32(p);
        TraitEntry::readU32(p);
        uint8_t flags = *p++;
        if (flags & 0x08)
            TraitEntry::readU32(p);
        uint32_t count = TraitEntry::readU32(p);
        for (uint32_t i = 0; i < count; ++i)
            TraitEntry::readU32(p);
        TraitEntry::readU32(p);
        return p;
    }
    case kClass:
    case kScript:
        TraitEntry::readU32(p);
        return p;
    case kActivation:
        return p;
    default:
        return nullptr;
    }
}

// --- bindings ---

TraitsBindings* Traits::getBindings()
{
    if (bindings_) {
        if (auto* found = static_cast<TraitsBindings*>(bindings_->target()))
            return found;
    }
    return buildBindings(false, isResolved());
}

namespace {

// Whether the declaration may stand over the base binding; the override
// attribute is required exactly where the table says.
bool overrideIsLegal(intptr_t baseBinding, TraitEntry::Kind declared, bool hasOverride)
{
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(baseBinding);
    switch (kind) {
    case TraitsBindings::kNone:
        return !hasOverride;
    case TraitsBindings::kMethod:
        return declared == TraitEntry::kMethod && hasOverride;
    case TraitsBindings::kVar:
    case TraitsBindings::kConst:
        return false;
    case TraitsBindings::kGet:
        return declared != TraitEntry::kMethod && (declared == TraitEntry::kGetter ? hasOverride : true);
    case TraitsBindings::kSet:
        return declared != TraitEntry::kMethod && (declared == TraitEntry::kSetter ? hasOverride : true);
    case TraitsBindings::kGetSet:
        return declared != TraitEntry::kMethod && hasOverride;
    default:
        return false;
    }
}

} // namespace

TraitsBindings* Traits::buildBindings(bool raise, bool withRecords)
{
    VMCore* core = core_;
    gc::GC* collector = core->collector();
    if (core->options.verbose & kVerboseTraits) {
        core->console.writeCString("Generate TraitsBindings for ").writeString(typeName()).writeCString("\n");
    }
    NameTable* table = NameTable::create(collector, NameTable::kBindings, capacityHint ? (1 << capacityHint) : 2);
    TraitsBindings* baseBindings = base_ ? base_->getBindings() : nullptr;
    uint32_t baseSlots = baseBindings ? baseBindings->slotCount() : 0;
    uint32_t baseMethods = baseBindings ? baseBindings->methodCount() : 0;

    if (baseBindings && protectedNs_ && base_->protectedNs_) {
        for (int32_t i = baseBindings->table()->nextIndex(0); i; i = baseBindings->table()->nextIndex(i)) {
            if (baseBindings->table()->namespaceAt(i) == base_->protectedNs_)
                table->add(baseBindings->table()->nameAt(i), protectedNs_, baseBindings->table()->valueAt(i));
        }
    }

    bool useIds = true;
    for (Traits* level = base_; level; level = level->base_) {
        TraitsBindings* levelBindings = level->getBindings();
        uint32_t levelBase = level->base_ ? level->base_->getBindings()->slotCount() : 0;
        if (levelBindings->slotCount() > levelBase && level->pool_ != pool_)
            useIds = false;
    }

    if (kind_ == kCatch) {
        const uint8_t* p = traitsPosition_;
        Traits* type = pool_->resolveTypeName(TraitEntry::readU32(p), raise, false);
        table->add(name_, ns_, uintptr_t(TraitsBindings::makeBinding(0, TraitsBindings::kVar)));
        TraitsBindings* bindings = TraitsBindings::create(this, nullptr, table, 1, 0, true);
        TraitsBindings::SlotKind slotKind = TraitsBindings::slotKindFor(type);
        bindings->setSlotType(0, type);
        bindings->slot(0).position = (uint32_t(instanceSize_) << 2) | slotKind;
        store(&bindings_, collector->weakRefFor(bindings));
        core->bindingsCache->add(bindings);
        return bindings;
    }

    const uint8_t* list = traitListPosition();
    uint32_t traitCount = list ? TraitEntry::readU32(list) : 0;
    const uint8_t* first = list;
    uint32_t slotCount = baseSlots;
    uint32_t methodCount = baseMethods;
    auto fail1107 = [&]() {
        if (raise)
            throwVerifyError(core, 1107);
    };

    // First pass: names, slot indexes and dispatch ids.
    const uint8_t* p = first;
    for (uint32_t t = 0; t < traitCount; ++t) {
        TraitEntry entry;
        TraitEntry::read(p, entry);
        Multiname name;
        pool_->decodeMultinameAt(entry.nameIndex, name);
        Namespace* ns = name.namespaceAt(0);
        if (entry.kind() == TraitEntry::kFunction)
            continue;
        if (entry.isSlotLike()) {
            uint32_t index;
            if (!useIds || entry.id == 0) {
                index = slotCount++;
            } else {
                if (entry.id > traitCount + baseSlots)
                    fail1107();
                index = entry.id - 1;
                if (entry.id > slotCount)
                    slotCount = entry.id;
            }
            if (raise && index < baseSlots)
                throwVerifyError(core, 1053, name.name, base_->typeName());
            if (table->get(name.name, ns))
                fail1107();
            if (raise && kind_ == kInterface)
                throwVerifyError(core, 1057, typeName());
            table->add(name.name, ns,
                       uintptr_t(TraitsBindings::makeBinding(
                           index, entry.kind() == TraitEntry::kSlot ? TraitsBindings::kVar : TraitsBindings::kConst)));
            continue;
        }
        Namespace* lookupNs = (ns == protectedNs_ && base_ && base_->protectedNs_) ? base_->protectedNs_ : ns;
        intptr_t own = intptr_t(table->get(name.name, ns));
        intptr_t baseBinding = baseBindings ? baseBindings->findBinding(name.name, lookupNs) : 0;
        bool hasOverride = entry.kindByte & TraitEntry::kOverrideBit;
        if (entry.kind() == TraitEntry::kMethod) {
            if (!overrideIsLegal(baseBinding, TraitEntry::kMethod, hasOverride)) {
                if ((core->options.verbose & kVerboseTraits) || core->options.verifyOnly) {
                    core->console.writeCString("illegal override in ").writeString(typeName()).writeCString(": ");
                    core->console.writeString(name.name).writeCString("\n");
                }
                if (raise)
                    throwVerifyError(core, 1053, name.name, typeName());
            }
            intptr_t binding = TraitsBindings::kindOf(baseBinding) == TraitsBindings::kMethod
                                   ? baseBinding
                                   : TraitsBindings::makeBinding(methodCount++, TraitsBindings::kMethod);
            table->add(name.name, ns, uintptr_t(binding));
            continue;
        }
        intptr_t existing = own ? own : baseBinding;
        if (!own && !overrideIsLegal(baseBinding, entry.kind(), hasOverride) && raise)
            throwVerifyError(core, 1053, name.name, typeName());
        TraitsBindings::BindingKind existingKind = TraitsBindings::kindOf(existing);
        TraitsBindings::BindingKind half = entry.kind() == TraitEntry::kGetter ? TraitsBindings::kGet
                                                                                 : TraitsBindings::kSet;
        intptr_t binding;
        if (existingKind == TraitsBindings::kNone) {
            binding = TraitsBindings::makeBinding(methodCount, half);
            methodCount += 2;
        } else if (existingKind >= TraitsBindings::kGet) {
            TraitsBindings::BindingKind merged = existingKind == half ? half : TraitsBindings::kGetSet;
            binding = TraitsBindings::makeBinding(TraitsBindings::idOf(existing), merged);
        } else {
            fail1107();
            continue;
        }
        table->add(name.name, ns, uintptr_t(binding));
    }

    TraitsBindings* bindings =
        TraitsBindings::create(this, baseBindings, table, slotCount, methodCount, withRecords);

    if (withRecords) {
        // Slot layout: 32-bit slots, then references, then Numbers, each group in entry order.
        uint32_t start = slotAreaStart_ ? slotAreaStart_
                         : base_ && base_->tablePosition_ ? base_->tablePosition_
                         : base_ ? base_->totalSize_
                                 : instanceSize_;
        uint32_t count32 = 0, countRef = 0, countNumber = 0;
        struct Placed {
            uint32_t index;
            Traits* type;
        };
        std::vector<Placed> slots;
        std::vector<bool> claimed(slotCount, false);
        p = first;
        for (uint32_t t = 0; t < traitCount; ++t) {
            TraitEntry entry;
            TraitEntry::read(p, entry);
            Multiname name;
            pool_->decodeMultinameAt(entry.nameIndex, name);
            if (entry.isSlotLike()) {
                intptr_t binding = bindings->table()->get(name.name, name.namespaceAt(0));
                uint32_t index = TraitsBindings::idOf(binding);
                Traits* type = entry.kind() == TraitEntry::kClass ? pool_->classAt(entry.index)
                                                                  : pool_->resolveTypeName(entry.typeIndex, raise, false);
                if (index >= slotCount || bindings->slot(index).position > 15 || claimed[index]) {
                    fail1107();
                    continue;
                }
                claimed[index] = true;
                TraitsBindings::SlotKind slotKind = TraitsBindings::slotKindFor(type);
                if (isSlotKindOf32Bits(slotKind))
                    ++count32;
                else if (slotKind == TraitsBindings::kNumberSlot)
                    ++countNumber;
                else
                    ++countRef;
                bindings->setSlotType(index, type);
                slots.push_back({index, type});
            } else if (entry.isMethodLike()) {
                intptr_t binding = bindings->table()->get(name.name, name.namespaceAt(0));
                uint32_t id = TraitsBindings::idOf(binding) + (entry.kind() == TraitEntry::kSetter ? 1 : 0);
                if (id < methodCount) {
                    MethodInfo* method = pool_->methodAt(entry.index);
                    MethodInfo* overridden = id < baseMethods ? bindings->method(id) : nullptr;
                    if (overridden && (overridden->flags() & MethodInfo::kFinal)) {
                        if (core->options.verbose & kVerboseTraits) {
                            core->console.writeCString("illegal override of final ");
                            overridden->writeName(core->console);
                            core->console.writeCString(" in ").writeString(typeName()).writeCString("\n");
                        }
                        if (raise)
                            throwVerifyError(core, 1053, name.name, typeName());
                    }
                    bindings->setMethod(id, method);
                }
            }
        }
        uint32_t cursor32 = start;
        uint32_t cursorRef = countRef ? round8(start + 4 * count32) : start + 4 * count32;
        uint32_t cursorNumber = countNumber ? round8(cursorRef + 8 * countRef) : cursorRef + 8 * countRef;
        for (const Placed& placed : slots) {
            TraitsBindings::SlotKind slotKind = TraitsBindings::slotKindFor(placed.type);
            uint32_t offset;
            if (isSlotKindOf32Bits(slotKind)) {
                offset = cursor32;
                cursor32 += 4;
            } else if (slotKind == TraitsBindings::kNumberSlot) {
                offset = cursorNumber;
                cursorNumber += 8;
            } else {
                offset = cursorRef;
                cursorRef += 8;
            }
            bindings->slot(placed.index).position = ((offset >> 2) << 4) | slotKind;
        }
        uint32_t end = countNumber ? cursorNumber : countRef ? cursorRef : cursor32;
        for (uint32_t i = baseSlots; i < slotCount; ++i) {
            if (bindings->slot(i).position > 15)
                continue;
            if (core->options.verbose & kVerboseTraits) {
                core->console.writeCString("WARNING: slot ").writeUint(i + 1).writeCString(" on ");
                core->console.writeString(typeName()).writeCString(" not defined by compiler.  Using *\n");
            }
            uint32_t offset = round8(end);
            bindings->slot(i).position = ((offset >> 2) << 4) | TraitsBindings::kAtomSlot;
            end = offset + 8;
        }
    }
    if ((flags_ & kOwnInterfaces) && kind_ != kInterface)
        addInterfaceBindings(table, baseBindings);

    if (!capacityHint) {
        uint8_t d = 1;
        while ((1 << d) < table->capacity())
            ++d;
        capacityHint = d;
    }
    if (core->options.verbose & kVerboseTraits) {
        core->console.writeString(typeName()).writeCString(" bindings\n");
        for (int32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
            core->console.writeString(table->nameAt(i)).writeCString(":");
            core->console.writeInt64(int64_t(table->valueAt(i))).writeCString("\n");
        }
        core->console.writeString(typeName()).writeCString(" end bindings \n");
    }
    store(&bindings_, collector->weakRefFor(bindings));
    core->bindingsCache->add(bindings);
    return bindings;
}

// --- metadata ---

TraitsMetadata* Traits::getMetadata()
{
    if (metadata_) {
        if (auto* found = static_cast<TraitsMetadata*>(metadata_->target()))
            return found;
    }
    return buildMetadata();
}

TraitsMetadata* Traits::buildMetadata()
{
    if (core_->options.verbose & kVerboseTraits)
        core_->console.writeCString("Generate TraitsMetadata for ").writeString(typeName()).writeCString("\n");
    TraitsBindings* bindings = getBindings();
    TraitsMetadata* baseMetadata = base_ ? base_->getMetadata() : nullptr;
    TraitsMetadata* metadata = TraitsMetadata::create(core_->collector(), baseMetadata, pool_, bindings->slotCount(),
                                                      bindings->methodCount(), metadataPosition);
    const uint8_t* p = traitListPosition();
    uint32_t count = p ? TraitEntry::readU32(p) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        TraitEntry entry;
        TraitEntry::read(p, entry);
        if (!entry.metadata || entry.kind() == TraitEntry::kFunction)
            continue;
        Multiname name;
        pool_->decodeMultinameAt(entry.nameIndex, name);
        intptr_t binding = bindings->findBinding(name.name, name.namespaceAt(0));
        uint32_t id = TraitsBindings::idOf(binding);
        if (entry.isSlotLike()) {
            if (id < metadata->slotCount())
                metadata->setSlotMetadata(id, entry.metadata);
        } else {
            id += entry.kind() == TraitEntry::kSetter ? 1 : 0;
            if (id < metadata->methodCount())
                metadata->setMethodMetadata(id, entry.metadata);
        }
    }
    store(&metadata_, core_->collector()->weakRefFor(metadata));
    core_->metadataCache->add(metadata);
    return metadata;
}

// --- interfaces and overrides ---

namespace {

bool kindsFit(TraitsBindings::BindingKind wanted, TraitsBindings::BindingKind found)
{
    if (wanted == TraitsBindings::kMethod)
        return found == TraitsBindings::kMethod;
    return found >= TraitsBindings::kGet;
}

} // namespace

void Traits::addInterfaceBindings(NameTable* table, TraitsBindings* baseBindings)
{
    Namespace* pub = core_->publicNamespaceFor(pool_->apiVersion());
    for (Traits** s = secondary_; s && *s; ++s) {
        Traits* iface = *s;
        if (!iface->isInterface() || (base_ && base_->isSubtypeOf(iface)))
            continue;
        NameTable* ifaceTable = iface->getBindings()->table();
        for (int32_t i = ifaceTable->nextIndex(0); i; i = ifaceTable->nextIndex(i)) {
            String* name = ifaceTable->nameAt(i);
            Namespace* ns = ifaceTable->namespaceAt(i);
            auto wanted = TraitsBindings::kindOf(intptr_t(ifaceTable->valueAt(i)));
            intptr_t own = intptr_t(table->get(name, ns));
            if (!own && baseBindings)
                own = baseBindings->findBinding(name, ns);
            if (own && kindsFit(wanted, TraitsBindings::kindOf(own)))
                continue;
            intptr_t found = intptr_t(table->get(name, pub));
            if (!found && baseBindings)
                found = baseBindings->findBinding(name, pub);
            if (found && kindsFit(wanted, TraitsBindings::kindOf(found)))
                table->add(name, ns, uintptr_t(found));
        }
    }
}

bool Traits::checkOverrideSignature(MethodInfo* virt, MethodInfo* over)
{
    MethodSignature* vs = virt->getSignature();
    MethodSignature* os = over->getSignature();
    TextWriter& console = core_->console;
    auto lines = [&](bool withParams) {
        console.writeCString("   virt ");
        if (withParams) {
            console.writeCString("params=").writeInt(vs->paramCount).writeCString(" optional=").writeInt(vs->optionalCount);
            console.writeChar(' ');
        } else if (vs->returnType) {
            vs->returnType->writeName(console);
            console.writeChar(' ');
        }
        virt->writeName(console);
        console.writeCString("\n   over ");
        if (withParams) {
            console.writeCString("params=").writeInt(os->paramCount).writeCString(" optional=").writeInt(os->optionalCount);
            console.writeChar(' ');
        } else if (os->returnType) {
            os->returnType->writeName(console);
            console.writeChar(' ');
        }
        over->writeName(console);
        console.writeCString("\n");
    };
    if (vs->returnType != os->returnType) {
        console.writeCString("\nreturn types dont match\n");
        lines(false);
        return false;
    }
    if (vs->paramCount != os->paramCount || vs->optionalCount != os->optionalCount) {
        console.writeCString("\nparam count mismatch\n");
        lines(true);
        return false;
    }
    Traits* receiver = vs->paramType(0);
    if (!(isSubtypeOf(receiver) && isRepresentationCompatible(receiver, this))) {
        bool objectReceiver = receiver && receiver->builtinType_ == kBuiltinObject;
        if (isMachineType(this) || !objectReceiver) {
            console.writeCString("\nparam 0 incompatible\n");
            lines(false);
            return false;
        }
        over->setFlags(MethodInfo::kReceiverConversion);
    }
    for (int32_t i = 1; i <= vs->paramCount; ++i) {
        if (vs->paramType(i) != os->paramType(i)) {
            console.writeCString("\nparam ").writeInt(i).writeCString(" incompatible\n");
            lines(false);
            return false;
        }
    }
    if (virt->flags() & MethodInfo::kReceiverConversion)
        over->setFlags(MethodInfo::kReceiverConversion);
    return true;
}

bool Traits::checkInterfaces(TraitsBindings* bindings)
{
    bool ok = true;
    for (Traits** s = secondary_; s && *s; ++s) {
        Traits* iface = *s;
        if (!iface->isInterface())
            continue;
        TraitsBindings* ifaceBindings = iface->getBindings();
        NameTable* table = ifaceBindings->table();
        for (int32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
            intptr_t wanted = intptr_t(table->valueAt(i));
            intptr_t found = bindings->findBinding(table->nameAt(i), table->namespaceAt(i));
            auto wantedKind = TraitsBindings::kindOf(wanted);
            auto foundKind = TraitsBindings::kindOf(found);
            uint32_t wantedId = TraitsBindings::idOf(wanted);
            uint32_t foundId = TraitsBindings::idOf(found);
            auto compare = [&](uint32_t ifaceId, uint32_t classId) {
                MethodInfo* virt = ifaceId < ifaceBindings->methodCount() ? ifaceBindings->method(ifaceId) : nullptr;
                MethodInfo* over = classId < bindings->methodCount() ? bindings->method(classId) : nullptr;
                if (!virt)
                    return true;
                return over && checkOverrideSignature(virt, over);
            };
            if (wantedKind == TraitsBindings::kMethod) {
                ok = foundKind == TraitsBindings::kMethod && compare(wantedId, foundId) && ok;
                continue;
            }
            bool wantsGet = wantedKind == TraitsBindings::kGet || wantedKind == TraitsBindings::kGetSet;
            bool wantsSet = wantedKind == TraitsBindings::kSet || wantedKind == TraitsBindings::kGetSet;
            bool hasGet = foundKind == TraitsBindings::kGet || foundKind == TraitsBindings::kGetSet;
            bool hasSet = foundKind == TraitsBindings::kSet || foundKind == TraitsBindings::kGetSet;
            if (wantsGet)
                ok = hasGet && compare(wantedId, foundId) && ok;
            if (wantsSet)
                ok = hasSet && compare(wantedId + 1, foundId + 1) && ok;
        }
    }
    return ok;
}

// --- slot release map ---

void Traits::buildSlotReleaseMap(TraitsBindings* bindings)
{
    uint32_t area = totalSize_ - instanceSize_ - (tablePosition_ ? 16 : 0);
    bool wordForm = area < 252;
    uint8_t* bits = nullptr;
    if (!wordForm) {
        size_t bytes = ((area / 4 + 65) / 8) & ~size_t(7);
        bits = static_cast<uint8_t*>(core_->collector()->alloc(bytes, gc::GC::kZero));
    }
    uintptr_t word = 1;
    bool any = false;
    for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
        const TraitsBindings::SlotRecord& record = bindings->slot(i);
        TraitsBindings::SlotKind kind = record.slotKind();
        if (kind > TraitsBindings::kObjectSlot || record.offset() < instanceSize_)
            continue;
        uint32_t unit = (record.offset() - instanceSize_) / 4;
        if (unit * 4 >= area)
            continue;
        any = true;
        if (wordForm)
            word |= uintptr_t(1) << (2 + unit);
        else
            bits[unit / 8] |= uint8_t(1 << (unit % 8));
    }
    if (!any) {
        slotReleaseMap_ = 1;
        return;
    }
    if (wordForm)
        slotReleaseMap_ = word | 2;
    else
        store(reinterpret_cast<uint8_t**>(&slotReleaseMap_), bits);
}

void Traits::destroySlots(void* object) const
{
    if (!hasReleaseMap())
        return;
    auto* bytes = static_cast<uint8_t*>(object) + instanceSize_;
    const uint32_t area = totalSize_ - instanceSize_ - (tablePosition_ ? 16 : 0);
    for (uint32_t unit = 0; unit * 4 < area; ++unit) {
        if (!slotNeedsRelease(unit))
            continue;
        Atom value;
        std::memcpy(&value, bytes + unit * 4, sizeof(value));
        if (atomKind(value) <= kNamespaceTag && value > 7)
            static_cast<gc::RCObject*>(atomPointer(value))->dropRef();
    }
    std::memset(bytes, 0, area);
}

bool Traits::slotNeedsRelease(uint32_t unit) const
{
    if (slotReleaseMap_ & 1)
        return unit + 2 < 64 && (slotReleaseMap_ >> (2 + unit)) & 1;
    const auto* bits = reinterpret_cast<const uint8_t*>(slotReleaseMap_);
    return (bits[unit / 8] >> (unit % 8)) & 1;
}

// --- resolution ---

// Where the object ends: after its native part and after every slot of its chain. A native part
// that does not reserve room for its class's slots has them placed right after it, so they count
// here as much as the slots of script subclasses do.
uint32_t Traits::slotAreaEnd(TraitsBindings* bindings) const
{
    uint32_t end = instanceSize_;
    for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
        const TraitsBindings::SlotRecord& slot = bindings->slot(i);
        end = std::max(end, slot.offset() + (isSlotKindOf32Bits(slot.slotKind()) ? 4u : 8u));
    }
    return round8(end);
}

namespace {

// Whether a slot's initial value is stored as something other than all zero bits, and so
// has to be written into each new object.
bool defaultNeedsStore(VMCore* core, TraitsBindings::SlotKind kind, Atom value)
{
    switch (kind) {
    case TraitsBindings::kAtomSlot:
        return true;
    case TraitsBindings::kBooleanSlot:
        return value != kFalseAtom;
    case TraitsBindings::kIntSlot:
    case TraitsBindings::kUintSlot:
        return !(atomIsInteger(value) && atomIntegerValue(value) == 0);
    case TraitsBindings::kNumberSlot: {
        double number = core->atomToNumber(value);
        return number != 0.0 || std::signbit(number) || std::isnan(number);
    }
    default:
        return !atomIsNull(value);
    }
}

} // namespace

uint32_t Traits::visitSlotDefaults(SlotDefaultVisit visit, void* context, bool raise)
{
    const uint8_t* p = traitListPosition();
    uint32_t count = p ? TraitEntry::readU32(p) : 0;
    TraitsBindings* bindings = count ? getBindings() : nullptr;
    uint32_t visited = 0;
    for (uint32_t i = 0; i < count; ++i) {
        TraitEntry entry;
        TraitEntry::read(p, entry);
        if (entry.kind() != TraitEntry::kSlot && entry.kind() != TraitEntry::kConst)
            continue;
        Traits* type = pool_->resolveTypeName(entry.typeIndex, raise, false);
        Atom value = pool_->slotDefaultValue(entry.valueIndex, entry.valueKind, raise, type);
        if (!defaultNeedsStore(core_, TraitsBindings::slotKindFor(type), value))
            continue;
        // The bindings hold the slot index the slot-id rules gave this name.
        Multiname name;
        pool_->decodeMultinameAt(entry.nameIndex, name);
        intptr_t binding = bindings->findBinding(name.name, name.namespaceAt(0));
        TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
        if (kind != TraitsBindings::kVar && kind != TraitsBindings::kConst)
            continue;
        ++visited;
        if (visit)
            visit(context, TraitsBindings::idOf(binding), value);
    }
    return visited;
}

void Traits::bindCompiledActivations()
{
    if (init_)
        init_->bindActivation();
    TraitsBindings* bindings = getBindings();
    for (uint32_t i = 0; bindings && i < bindings->methodCount(); ++i) {
        MethodInfo* method = bindings->method(i);
        if (method && method->declaringTraits() == this)
            method->bindActivation();
    }
}

void Traits::buildInitMethod()
{
    if (init_)
        return;
    if (visitSlotDefaults(nullptr, nullptr, false))
        setInit(MethodInfo::newSlotInitializer(this));
}

void Traits::resolve(bool raise)
{
    if (isResolved())
        return;
    std::vector<Traits*> pending;
    auto collect = [&](Traits* t) {
        if (!t || t == this || t->isResolved())
            return;
        for (Traits* known : pending) {
            if (known == t)
                return;
        }
        for (size_t i = 0; i < pending.size(); ++i) {
            if (pending[i]->isSubtypeOf(t)) {
                pending.insert(pending.begin() + long(i), t);
                return;
            }
        }
        pending.push_back(t);
    };
    for (int32_t i = 0; i < kDisplaySize && display_[i] && display_[i] != this; ++i)
        collect(display_[i]);
    for (Traits** s = secondary_; s && *s; ++s)
        collect(*s);
    for (Traits* t : pending)
        t->resolveSelf(raise);
    resolveSelf(raise);
}

void Traits::resolveSelf(bool raise)
{
    if (isResolved())
        return;
    bindings_ = nullptr;
    TraitsBindings* bindings = buildBindings(raise, true);
    buildInitMethod();
    if (kind_ == kSingleton || kind_ == kParameterized) {
        totalSize_ = instanceSize_;
    } else {
        totalSize_ = slotAreaEnd(bindings);
    }
    bool inheritsTable = base_ && base_->base_ && base_->tablePosition_ && builtinType_ != kBuiltinXMLList &&
                         builtinType_ != kBuiltinXML;
    if (isDynamic() || inheritsTable) {
        tablePosition_ = round8(totalSize_);
        totalSize_ = tablePosition_ + 16;
    }
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        if (MethodInfo* method = bindings->method(i))
            method->resolveSignature(raise);
    }
    if (init_)
        init_->resolveSignature(raise);
    bool legal = true;
    if (TraitsBindings* baseBindings = bindings->base()) {
        for (uint32_t i = 0; i < baseBindings->methodCount() && baseBindings->hasRecords(); ++i) {
            MethodInfo* virt = baseBindings->method(i);
            MethodInfo* over = bindings->method(i);
            if (virt && over && virt != over)
                legal = checkOverrideSignature(virt, over) && legal;
        }
    }
    if (kind_ != kInterface)
        legal = checkInterfaces(bindings) && legal;
    if (!legal) {
        if (raise)
            throwVerifyError(core_, 1053, name_, typeName());
        if (core_->options.verifyOnly)
            core_->console.writeCString("ILLEGAL OVERRIDE\n");
    }
    buildSlotReleaseMap(bindings);
    flags_ |= kResolved;
    if (core_->options.verbose & kVerboseTraits) {
        core_->console.writeCString("Resolved ");
        describe(core_->console);
        core_->console.writeCString("\n");
    }
}

} // namespace vm
