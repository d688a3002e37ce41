#include "vm/exec/DomainLookup.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/PoolObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"

#include <unordered_set>

namespace vm {

namespace {

MethodInfo* scriptOf(uintptr_t value)
{
    return reinterpret_cast<MethodInfo*>(value);
}

// A table's answer counts only when it is a script: the by-multiname walk of a domain passes
// over ambiguous entries.
bool isScript(uintptr_t value)
{
    return value && value != NameTable::kAmbiguous;
}

} // namespace

void DomainLookup::registerScriptEnvs(BlockEnv* blockEnv, ScriptInitEnv* const* envs, int32_t count)
{
    PoolObject* pool = blockEnv->pool();
    DomainEnv* domainEnv = blockEnv->domainEnv();
    std::unordered_set<uintptr_t> winners;
    auto addScripts = [&](NameTable* table) {
        for (int32_t i = table ? table->nextIndex(0) : 0; i; i = table->nextIndex(i))
            winners.insert(table->valueAt(i));
    };
    addScripts(pool->ownScripts());
    if (Domain* domain = domainEnv ? domainEnv->domain() : pool->domain())
        addScripts(domain->ownScripts());
    for (int32_t i = 0; i < count; ++i) {
        MethodInfo* script = envs[i]->method();
        blockEnv->registerMethodEnv(uint32_t(script->methodId()), envs[i]);
        if (domainEnv && winners.count(reinterpret_cast<uintptr_t>(script)))
            domainEnv->setScriptEnv(script, envs[i]);
    }
    blockEnv->toplevel()->addBlockEnv(blockEnv);
}

uintptr_t DomainLookup::scriptEnvFor(DomainEnv* domainEnv, uintptr_t script)
{
    if (!script || script == kAmbiguous)
        return script;
    if (!domainEnv)
        return 0;
    MethodInfo* method = scriptOf(script);
    if (ScriptInitEnv* own = domainEnv->scriptEnv(method))
        return reinterpret_cast<uintptr_t>(own);
    // A script of the environment's own domain is found only through its own map.
    Domain* domain = method->pool()->domain();
    for (int32_t i = 1; i < domainEnv->levelCount(); ++i) {
        DomainEnv* level = domainEnv->level(i);
        if (level->domain() != domain)
            continue;
        ScriptInitEnv* found = level->scriptEnv(method);
        domainEnv->setScriptEnv(method, found);
        return reinterpret_cast<uintptr_t>(found);
    }
    return 0;
}

MethodInfo* DomainLookup::scriptByNameInDomain(Domain* domain, String* name, Namespace** foundNs)
{
    Namespace* ns = nullptr;
    int32_t levels = domain->levelCount();
    for (int32_t i = 0; i < levels; ++i) {
        uintptr_t found = domain->level(i)->scriptsCache()->getByName(name, &ns);
        if (isScript(found)) {
            if (i > 0)
                domain->scriptsCache()->add(name, ns, found);
            *foundNs = ns;
            return scriptOf(found);
        }
    }
    for (int32_t i = levels - 1; i >= 0; --i) {
        Domain* level = domain->level(i);
        uintptr_t found = level->ownScripts()->getByName(name, &ns);
        if (!isScript(found))
            continue;
        if (i > 0)
            level->scriptsCache()->add(name, ns, found);
        domain->scriptsCache()->add(name, ns, found);
        *foundNs = ns;
        return scriptOf(found);
    }
    *foundNs = nullptr;
    return nullptr;
}

MethodInfo* DomainLookup::scriptByNameInBlock(PoolObject* pool, String* name)
{
    Namespace* ns = nullptr;
    uintptr_t found = pool->scriptsCache()->getByName(name, &ns);
    if (isScript(found))
        return scriptOf(found);
    found = pool->domain() ? reinterpret_cast<uintptr_t>(scriptByNameInDomain(pool->domain(), name, &ns)) : 0;
    if (!found)
        found = pool->ownScripts()->getByName(name, &ns);
    if (!isScript(found))
        return nullptr;
    pool->scriptsCache()->add(name, ns, found);
    return scriptOf(found);
}

MethodInfo* DomainLookup::scriptInDomain(Domain* domain, const Multiname& name, Namespace** foundNs)
{
    Namespace* ns = nullptr;
    int32_t levels = domain->levelCount();
    for (int32_t i = 0; i < levels; ++i) {
        uintptr_t found = domain->level(i)->scriptsCache()->getByMultiname(name, &ns);
        if (isScript(found)) {
            if (i > 0)
                domain->scriptsCache()->add(name.name, ns, found);
            *foundNs = ns;
            return scriptOf(found);
        }
    }
    for (int32_t i = levels - 1; i >= 0; --i) {
        Domain* level = domain->level(i);
        uintptr_t found = level->ownScripts()->getByMultiname(name, &ns);
        if (!isScript(found))
            continue;
        if (i > 0)
            level->scriptsCache()->add(name.name, ns, found);
        domain->scriptsCache()->add(name.name, ns, found);
        *foundNs = ns;
        return scriptOf(found);
    }
    *foundNs = nullptr;
    return nullptr;
}

uintptr_t DomainLookup::scriptInBlock(PoolObject* pool, const Multiname& name)
{
    Namespace* ns = nullptr;
    uintptr_t found = pool->scriptsCache()->getByMultiname(name, &ns);
    if (isScript(found))
        return found;
    found = pool->domain() ? reinterpret_cast<uintptr_t>(scriptInDomain(pool->domain(), name, &ns)) : 0;
    if (!found) {
        found = pool->ownScripts()->getByMultiname(name, &ns);
        if (found == NameTable::kAmbiguous)
            return kAmbiguous;
    }
    if (found)
        pool->scriptsCache()->add(name.name, ns, found);
    return found;
}

ScriptInitEnv* DomainLookup::scriptEnvInDomainEnv(DomainEnv* domainEnv, const Multiname& name)
{
    Namespace* ns = nullptr;
    MethodInfo* script = scriptInDomain(domainEnv->domain(), name, &ns);
    return reinterpret_cast<ScriptInitEnv*>(scriptEnvFor(domainEnv, reinterpret_cast<uintptr_t>(script)));
}

uintptr_t DomainLookup::scriptEnvForBlock(BlockEnv* blockEnv, const Multiname& name)
{
    return scriptEnvFor(blockEnv->domainEnv(), scriptInBlock(blockEnv->pool(), name));
}

ScriptInitEnv* DomainLookup::scriptEnvForBlockByName(BlockEnv* blockEnv, String* name)
{
    MethodInfo* script = scriptByNameInBlock(blockEnv->pool(), name);
    return reinterpret_cast<ScriptInitEnv*>(scriptEnvFor(blockEnv->domainEnv(), reinterpret_cast<uintptr_t>(script)));
}

} // namespace vm
