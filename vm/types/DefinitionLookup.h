#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace vm {

class Domain;
class MethodInfo;
class Namespace;
class PoolObject;
class String;
class Traits;
class VMCore;
struct Multiname;

// Registers and finds classes (their Traits) and scripts by qualified name at
// two levels: the block that defines them and the domain chain that loaded
// the block, keeping the lookup caches of both filled.
class DefinitionLookup : public gc::GCObject {
public:
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);

    static DefinitionLookup* create(VMCore* core);
    VMCore* core() const { return core_; }

    Traits* findDomainTraits(Domain* domain, String* name, Namespace* ns, bool cache);
    void addDomainTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);
    Traits* findTraits(PoolObject* pool, String* name, Namespace* ns, bool cache);
    void addPoolTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);
    Traits* findTraitsCached(PoolObject* pool, String* name, Namespace* ns) { return findTraits(pool, name, ns, true); }
    Traits* findPoolTraitsByName(PoolObject* pool, String* name);
    // Traits, none, or kAmbiguous.
    uintptr_t findTraitsByMultiname(PoolObject* pool, const Multiname& name);

    MethodInfo* findDomainScript(Domain* domain, String* name, Namespace* ns, bool cache);
    void addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script);
    MethodInfo* findScript(PoolObject* pool, String* name, Namespace* ns, bool cache);
    uintptr_t findDomainScriptByMultiname(Domain* domain, const Multiname& name, Namespace** foundNs);
    uintptr_t findScriptByMultiname(PoolObject* pool, const Multiname& name);

private:
    explicit DefinitionLookup(VMCore* core) : core_(core) {}

    VMCore* core_;
};

} // namespace vm
