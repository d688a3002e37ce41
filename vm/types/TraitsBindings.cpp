#include "vm/types/TraitsBindings.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Traits.h"

#include "gc/GC.h"

namespace vm {

TraitsBindings* TraitsBindings::create(Traits* owner, TraitsBindings* base, NameTable* table, uint32_t slotCount,
                                       uint32_t methodCount, bool withRecords)
{
    gc::GC* collector = gc::GC::collectorOf(owner);
    size_t extra = withRecords ? sizeof(SlotRecord) * slotCount + sizeof(MethodInfo*) * methodCount : 0;
    // Held weakly by its traits, and nothing to release when it dies.
    void* memory = collector->allocWithExtra(sizeof(TraitsBindings), extra,
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily);
    auto* bindings = ::new (memory) TraitsBindings(owner, slotCount, methodCount, withRecords);
    gc::GC::writeBarrier(collector, bindings, &bindings->base_, base);
    gc::GC::writeBarrier(collector, bindings, &bindings->table_, table);
    if (withRecords && base && base->hasRecords_) {
        for (uint32_t i = 0; i < base->slotCount_ && i < slotCount; ++i) {
            bindings->slotRecords()[i].position = base->slot(i).position;
            bindings->setSlotType(i, base->slot(i).type);
        }
        for (uint32_t i = 0; i < base->methodCount_ && i < methodCount; ++i)
            bindings->setMethod(i, base->method(i));
    }
    return bindings;
}

void TraitsBindings::setMethod(uint32_t i, MethodInfo* method)
{
    gc::GC::writeBarrier(gc::GC::collectorOf(this), this, &methodRecords()[i], method);
}

void TraitsBindings::setSlotType(uint32_t i, Traits* type)
{
    gc::GC::writeBarrier(gc::GC::collectorOf(this), this, &slotRecords()[i].type, type);
}

TraitsBindings::SlotKind TraitsBindings::slotKindFor(const Traits* type)
{
    if (!type)
        return kAtomSlot;
    switch (type->builtinType()) {
    case kBuiltinObject:
    case kBuiltinVoid:
        return kAtomSlot;
    case kBuiltinString:
        return kStringSlot;
    case kBuiltinNamespace:
        return kNamespaceSlot;
    case kBuiltinInt:
        return kIntSlot;
    case kBuiltinUint:
        return kUintSlot;
    case kBuiltinBoolean:
        return kBooleanSlot;
    case kBuiltinNumber:
        return kNumberSlot;
    default:
        return kObjectSlot;
    }
}

intptr_t TraitsBindings::findBinding(const String* name, const Namespace* ns) const
{
    for (const TraitsBindings* level = this; level; level = level->base_) {
        if (intptr_t found = intptr_t(level->table_->get(name, ns)))
            return found;
    }
    return 0;
}

intptr_t TraitsBindings::findBindingInSet(const String* name, const NamespaceSet* set) const
{
    for (const TraitsBindings* level = this; level; level = level->base_) {
        if (intptr_t found = intptr_t(level->table_->getBySet(name, set, nullptr)))
            return found;
    }
    return 0;
}

intptr_t TraitsBindings::findByName(const String* name) const
{
    for (const TraitsBindings* level = this; level; level = level->base_) {
        if (intptr_t found = intptr_t(level->table_->getByName(name, nullptr)))
            return found;
    }
    return 0;
}

intptr_t TraitsBindings::findBindingAndDeclarer(const Multiname& name, Traits*& declarer) const
{
    declarer = nullptr;
    if (!name.name || (name.flags & (Multiname::kAttribute | Multiname::kRuntimeName | Multiname::kRuntimeNamespace)))
        return 0;
    for (const TraitsBindings* level = this; level; level = level->base_) {
        Namespace* matched = nullptr;
        intptr_t found = intptr_t(level->table_->getByMultiname(name, &matched));
        if (!found)
            continue;
        declarer = level->owner_;
        while (found != kAmbiguous && matched && matched == declarer->protectedNamespace() && declarer->base() &&
               declarer->base()->protectedNamespace()) {
            Traits* base = declarer->base();
            if (base->getBindings()->findBinding(name.name, base->protectedNamespace()) != found)
                break;
            declarer = base;
            matched = base->protectedNamespace();
        }
        return found;
    }
    return 0;
}

} // namespace vm
