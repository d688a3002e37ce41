#pragma once

#include <cstdint>

namespace vm {

class BlockEnv;
class DomainEnv;
class MethodInfo;
class ScriptInitEnv;
struct Multiname;

// Finds the script environment that defines a global name, as seen from a
// block or a domain environment. The first definition in the domain chain
// wins; two different scripts defining the name answer the ambiguous marker.
class DomainLookup {
public:
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);

    // Makes the block's script environments findable from its domain environment.
    static void registerScriptEnvs(BlockEnv* blockEnv, ScriptInitEnv* const* envs, int32_t count);
    // A ScriptInitEnv, 0 for none or kAmbiguous.
    static uintptr_t scriptEnvForBlock(BlockEnv* blockEnv, const Multiname& name);
    static ScriptInitEnv* scriptEnvFor(DomainEnv* domainEnv, MethodInfo* script);
};

} // namespace vm
