#include "vm/types/DefinitionLookup.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/Domain.h"

namespace vm {

namespace {

using TableOf = NameTable* (Domain::*)() const;

// The domain search shared by classes and scripts: caches nearest first,
// then the own tables outermost first, so that a base domain's definition
// wins over a nearer one.
uintptr_t searchDomain(Domain* domain, TableOf cacheOf, TableOf ownOf, String* name, Namespace* ns, bool cache)
{
    int32_t levels = domain->levelCount();
    for (int32_t i = 0; i < levels; ++i) {
        if (uintptr_t found = (domain->level(i)->*cacheOf)()->get(name, ns)) {
            if (i > 0 && cache)
                (domain->*cacheOf)()->add(name, ns, found);
            return found;
        }
    }
    for (int32_t i = levels - 1; i >= 0; --i) {
        Domain* level = domain->level(i);
        if (uintptr_t found = (level->*ownOf)()->get(name, ns)) {
            if (cache) {
                if (i > 0)
                    (level->*cacheOf)()->add(name, ns, found);
                (domain->*cacheOf)()->add(name, ns, found);
            }
            return found;
        }
    }
    return 0;
}

bool isPrivate(const Namespace* ns)
{
    return ns->kind() == Namespace::kPrivate;
}

} // namespace

DefinitionLookup* DefinitionLookup::create(VMCore* core)
{
    return new (core->collector(), gc::GC::kContainsPointers) DefinitionLookup(core);
}

Traits* DefinitionLookup::findDomainTraits(Domain* domain, String* name, Namespace* ns, bool cache)
{
    return reinterpret_cast<Traits*>(
        searchDomain(domain, &Domain::traitsCache, &Domain::ownTraits, name, ns, cache));
}

void DefinitionLookup::addDomainTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits)
{
    if (!findDomainTraits(pool->domain(), name, ns, false))
        pool->domain()->ownTraits()->add(name, ns, reinterpret_cast<uintptr_t>(traits));
}

Traits* DefinitionLookup::findTraits(PoolObject* pool, String* name, Namespace* ns, bool cache)
{
    if (uintptr_t found = pool->traitsCache()->get(name, ns))
        return reinterpret_cast<Traits*>(found);
    uintptr_t found = pool->domain() ? reinterpret_cast<uintptr_t>(findDomainTraits(pool->domain(), name, ns, cache)) : 0;
    if (!found)
        found = pool->ownTraits()->get(name, ns);
    if (found && cache)
        pool->traitsCache()->add(name, ns, found);
    return reinterpret_cast<Traits*>(found);
}

void DefinitionLookup::addPoolTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits)
{
    if (!findTraits(pool, name, ns, false))
        pool->ownTraits()->add(name, ns, reinterpret_cast<uintptr_t>(traits));
}

Traits* DefinitionLookup::findPoolTraitsByName(PoolObject* pool, String* name)
{
    return reinterpret_cast<Traits*>(pool->ownTraits()->getByName(name, nullptr));
}

uintptr_t DefinitionLookup::findTraitsByMultiname(PoolObject* pool, const Multiname& name)
{
    if ((name.flags & (Multiname::kAttribute | Multiname::kRuntimeNamespace | Multiname::kRuntimeName)) || !name.name)
        return 0;
    uint32_t count = name.namespaceCount();
    uintptr_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Namespace* ns = name.namespaceAt(i);
        if (!ns)
            continue;
        uintptr_t found = reinterpret_cast<uintptr_t>(findTraits(pool, name.name, ns, true));
        if (!found)
            continue;
        if (result && result != found)
            return kAmbiguous;
        result = found;
    }
    return result;
}

MethodInfo* DefinitionLookup::findDomainScript(Domain* domain, String* name, Namespace* ns, bool cache)
{
    return reinterpret_cast<MethodInfo*>(
        searchDomain(domain, &Domain::scriptsCache, &Domain::ownScripts, name, ns, cache));
}

void DefinitionLookup::addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script)
{
    if (isPrivate(ns) || !pool->domain()) {
        if (!findScript(pool, name, ns, false))
            pool->ownScripts()->add(name, ns, reinterpret_cast<uintptr_t>(script));
        return;
    }
    if (!findDomainScript(pool->domain(), name, ns, false))
        pool->domain()->ownScripts()->add(name, ns, reinterpret_cast<uintptr_t>(script));
}

MethodInfo* DefinitionLookup::findScript(PoolObject* pool, String* name, Namespace* ns, bool cache)
{
    if (uintptr_t found = pool->scriptsCache()->get(name, ns))
        return reinterpret_cast<MethodInfo*>(found);
    uintptr_t found =
        pool->domain() ? reinterpret_cast<uintptr_t>(findDomainScript(pool->domain(), name, ns, cache)) : 0;
    if (!found)
        found = pool->ownScripts()->get(name, ns);
    if (found && cache)
        pool->scriptsCache()->add(name, ns, found);
    return reinterpret_cast<MethodInfo*>(found);
}

uintptr_t DefinitionLookup::findDomainScriptByMultiname(Domain* domain, const Multiname& name, Namespace** foundNs)
{
    Namespace* matched = nullptr;
    int32_t levels = domain->levelCount();
    for (int32_t i = 0; i < levels; ++i) {
        uintptr_t found = domain->level(i)->scriptsCache()->getByMultiname(name, &matched);
        if (found && found != NameTable::kAmbiguous) {
            if (i > 0)
                domain->scriptsCache()->add(name.name, matched, found);
            *foundNs = matched;
            return found;
        }
    }
    for (int32_t i = levels - 1; i >= 0; --i) {
        Domain* level = domain->level(i);
        uintptr_t found = level->ownScripts()->getByMultiname(name, &matched);
        if (found == NameTable::kAmbiguous)
            return kAmbiguous;
        if (found) {
            if (i > 0)
                level->scriptsCache()->add(name.name, matched, found);
            domain->scriptsCache()->add(name.name, matched, found);
            *foundNs = matched;
            return found;
        }
    }
    *foundNs = nullptr;
    return 0;
}

uintptr_t DefinitionLookup::findScriptByMultiname(PoolObject* pool, const Multiname& name)
{
    Namespace* matched = nullptr;
    uintptr_t found = pool->scriptsCache()->getByMultiname(name, &matched);
    if (found && found != NameTable::kAmbiguous)
        return found;
    if (pool->domain()) {
        found = findDomainScriptByMultiname(pool->domain(), name, &matched);
        if (found == kAmbiguous)
            return found;
        if (found) {
            pool->scriptsCache()->add(name.name, matched, found);
            return found;
        }
    }
    found = pool->ownScripts()->getByMultiname(name, &matched);
    if (found && found != NameTable::kAmbiguous)
        pool->scriptsCache()->add(name.name, matched, found);
    return found;
}

} // namespace vm
