#include "vm/exec/MethodLinks.h"

#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"

#include <mutex>
#include <unordered_map>

namespace vm {

namespace {

enum LinkKind { kOwnScope, kActivationScope, kTraitsScope, kHandlers, kKindCount };

struct LinkTables {
    std::mutex lock;
    std::unordered_map<const void*, void*> maps[kKindCount];
};

LinkTables& tables()
{
    static LinkTables links;
    return links;
}

void* find(LinkKind kind, const void* key)
{
    LinkTables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.maps[kind].find(key);
    return it == t.maps[kind].end() ? nullptr : it->second;
}

void store(LinkKind kind, const void* key, void* value)
{
    LinkTables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    t.maps[kind][key] = value;
}

} // namespace

ScopeTypeList* MethodLinks::ownScope(MethodInfo* method)
{
    return static_cast<ScopeTypeList*>(find(kOwnScope, method));
}

ScopeTypeList* MethodLinks::declaringScope(MethodInfo* method)
{
    if (ScopeTypeList* own = ownScope(method))
        return own;
    Traits* declarer = method->declaringTraits();
    return declarer ? traitsScope(declarer) : nullptr;
}

void MethodLinks::bindToScope(MethodInfo* method, ScopeTypeList* scope)
{
    store(kOwnScope, method, scope);
    method->setFlags(MethodInfo::kFunctionClosure | MethodInfo::kHasDeclarer);
}

ScopeTypeList* MethodLinks::activationScope(MethodInfo* method)
{
    if (auto* scope = static_cast<ScopeTypeList*>(find(kActivationScope, method)))
        return scope;
    Traits* activation = method->activationTraits();
    return activation ? traitsScope(activation) : nullptr;
}

void MethodLinks::setActivationScope(MethodInfo* method, ScopeTypeList* scope)
{
    store(kActivationScope, method, scope);
}

ScopeTypeList* MethodLinks::traitsScope(Traits* traits)
{
    return static_cast<ScopeTypeList*>(find(kTraitsScope, traits));
}

void MethodLinks::setTraitsScope(Traits* traits, ScopeTypeList* scope)
{
    store(kTraitsScope, traits, scope);
}

ExceptionHandlerTable* MethodLinks::handlers(MethodInfo* method)
{
    return static_cast<ExceptionHandlerTable*>(find(kHandlers, method));
}

void MethodLinks::setHandlers(MethodInfo* method, ExceptionHandlerTable* table)
{
    store(kHandlers, method, table);
}

} // namespace vm
