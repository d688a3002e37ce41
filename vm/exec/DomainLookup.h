#pragma once

#include <cstdint>

namespace vm {

class BlockEnv;
class Domain;
class DomainEnv;
class MethodInfo;
class Namespace;
class PoolObject;
class ScriptInitEnv;
class String;
struct Multiname;

// Finds the script that defines a global name, and that script's environment, as seen from a
// block or a domain environment. Definitions are searched root first, so a base domain's
// definition wins; every answer is cached at the levels the search touched, and a cached answer
// wins over later definitions. Scripts are identified by the MethodInfo of their initializer.
// Nothing here raises: callers turn none into ReferenceError 1065 and ambiguous into 1008.
class DomainLookup {
public:
    // The ambiguous answer, distinct from every script and environment.
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);

    // Enters the environments of a block's scripts in its domain environment's map: only those
    // whose script won a name of the block or of its domain.
    static void registerScriptEnvs(BlockEnv* blockEnv, ScriptInitEnv* const* envs, int32_t count);
    // The environment of a script (or kAmbiguous, which passes through) seen from an environment.
    static uintptr_t scriptEnvFor(DomainEnv* domainEnv, uintptr_t script);

    // By local name only: the first entry of that name whatever its namespace (given back).
    static MethodInfo* scriptByNameInDomain(Domain* domain, String* name, Namespace** foundNs);
    static MethodInfo* scriptByNameInBlock(PoolObject* pool, String* name);
    // By multiname: the domain walk never answers ambiguous; the block's private names may.
    static MethodInfo* scriptInDomain(Domain* domain, const Multiname& name, Namespace** foundNs);
    static uintptr_t scriptInBlock(PoolObject* pool, const Multiname& name);

    // A ScriptInitEnv, 0 for none (the player's lookups by name in an application domain).
    static ScriptInitEnv* scriptEnvInDomainEnv(DomainEnv* domainEnv, const Multiname& name);
    // A ScriptInitEnv, 0 for none or kAmbiguous (lazy definitions of compiled code).
    static uintptr_t scriptEnvForBlock(BlockEnv* blockEnv, const Multiname& name);
    // A ScriptInitEnv or 0 (the script debugger).
    static ScriptInitEnv* scriptEnvForBlockByName(BlockEnv* blockEnv, String* name);
};

} // namespace vm
