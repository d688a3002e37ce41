#pragma once

#include <cstdint>

namespace vm {

class BlockEnv;
class CodeContext;
class CompatibilityFlags;
class DomainEnv;
class MethodInfo;
class ScriptInitEnv;
class Toplevel;
class Traits;
class VMCore;

// The embedder's maker of code contexts for domain environments.
class CodeContextFactory {
public:
    virtual ~CodeContextFactory() = default;
    virtual CodeContext* newCodeContext(DomainEnv* domainEnv, CompatibilityFlags* compatibility) = 0;
};

// Builds the first toplevel of a core over its builtin block and prepares
// the scripts of blocks loaded later.
class ScriptLoader {
public:
    // The core's builtin block must be parsed; its Object and Class are
    // bootstrapped, its main script runs and Error is created.
    static Toplevel* createToplevel(VMCore* core, CodeContextFactory* factory);
    // Parses a compiled-block stub into the domain environment's domain and
    // prepares its scripts; answers the main script's environment, not run yet.
    static ScriptInitEnv* handleActionBlock(const uint8_t* bytes, uint32_t length, Toplevel* toplevel,
                                            DomainEnv* domainEnv, CodeContext* codeContext, int32_t apiVersion);
    static ScriptInitEnv* prepareScripts(Toplevel* toplevel, BlockEnv* blockEnv);
    static ScriptInitEnv* newScriptEnv(Toplevel* toplevel, BlockEnv* blockEnv, Traits* scriptTraits);
    static void prepareScriptMethod(Toplevel* toplevel, MethodInfo* method);
};

} // namespace vm
