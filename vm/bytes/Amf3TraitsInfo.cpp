#include "vm/bytes/Amf3TraitsInfo.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm {

Amf3TraitsInfo::Amf3TraitsInfo(Traits* traits)
{
    if (!traits)
        return;
    dynamic_ = traits->isDynamic();
    for (Traits* level = traits; level; level = level->base()) {
        TraitsBindings* bindings = level->getBindings();
        if (!bindings)
            continue;
        NameTable* table = bindings->table();
        TraitsBindings* baseBindings = bindings->base();
        for (int32_t i = table->nextIndex(0); i > 0; i = table->nextIndex(i)) {
            Namespace* ns = table->namespaceAt(i);
            auto binding = intptr_t(table->valueAt(i));
            TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
            if (!ns || !ns->isPublic() || (kind != TraitsBindings::kVar && kind != TraitsBindings::kGetSet))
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
