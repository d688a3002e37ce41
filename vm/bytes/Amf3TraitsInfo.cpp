#include "vm/bytes/Amf3TraitsInfo.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/TraitsMetadata.h"

namespace vm {

namespace {

bool slotIsTransient(TraitsMetadata* metadata, uint32_t slot, String* transient)
{
    PoolObject* pool = nullptr;
    const uint8_t* list = metadata->slotMetadata(slot, &pool);
    return list && pool->metadataListHasName(list, transient);
}

bool methodIsTransient(TraitsMetadata* metadata, uint32_t dispatchId, String* transient)
{
    PoolObject* pool = nullptr;
    const uint8_t* list = metadata->methodMetadata(dispatchId, &pool);
    return list && pool->metadataListHasName(list, transient);
}

// Variables and accessors with both halves, none of them marked [Transient].
bool isSerialized(TraitsMetadata* metadata, intptr_t binding, String* transient)
{
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kVar:
        return !metadata || !slotIsTransient(metadata, id, transient);
    case TraitsBindings::kGetSet:
        return !metadata
               || !(methodIsTransient(metadata, id, transient) || methodIsTransient(metadata, id + 1, transient));
    default:
        return false;
    }
}

} // namespace

Amf3TraitsInfo::Amf3TraitsInfo(Traits* traits)
{
    if (!traits)
        return;
    dynamic_ = traits->isDynamic();
    VMCore* core = traits->core();
    String* transient = core->internConstantString("Transient");
    for (Traits* level = traits; level; level = level->base()) {
        TraitsBindings* bindings = level->getBindings();
        if (!bindings)
            continue;
        TraitsMetadata* metadata = level->getMetadata();
        NameTable* table = bindings->table();
        TraitsBindings* baseBindings = bindings->base();
        for (int32_t i = table->nextIndex(0); i > 0; i = table->nextIndex(i)) {
            Namespace* ns = table->namespaceAt(i);
            auto binding = intptr_t(table->valueAt(i));
            if (!ns || !ns->isPublic() || !core->isApiVisible(ns) || !isSerialized(metadata, binding, transient))
                continue;
            String* name = table->nameAt(i);
            // Inherited entries belong to the base class's turn.
            if (baseBindings && baseBindings->table()->get(name, ns) == uintptr_t(binding))
                continue;
            names_.push_back(name);
            namespaces_.push_back(ns);
        }
    }
}

void Amf3TraitsInfo::sealedMember(uint32_t i, Multiname& out) const
{
    out = Multiname();
    out.name = names_[i];
    out.ns = namespaces_[i];
    out.flags = Multiname::kQualified;
}

bool Amf3TraitsInfo::findPublicMember(Traits* traits, String* name, Multiname& out)
{
    TraitsBindings* bindings = traits ? traits->getBindings() : nullptr;
    if (!bindings)
        return false;
    Namespace* ns = nullptr;
    uintptr_t binding = bindings->table()->getByName(name, &ns);
    if (!binding || binding == NameTable::kAmbiguous || !ns || !ns->isPublic())
        return false;
    out = Multiname();
    out.name = name;
    out.ns = ns;
    out.flags = Multiname::kQualified;
    return true;
}

} // namespace vm
