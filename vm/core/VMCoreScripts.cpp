#include "vm/core/VMCore.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/types/VTable.h"

namespace vm {

Toplevel* VMCore::createToplevel(CodeContextFactory* factory)
{
    return ScriptLoader::createToplevel(this, factory);
}

ScriptInitEnv* VMCore::handleActionBlock(const uint8_t* bytes, uint32_t length, Toplevel* toplevel,
                                         DomainEnv* domainEnv, CodeContext* codeContext, int32_t apiVersion)
{
    return ScriptLoader::handleActionBlock(bytes, length, toplevel, domainEnv, codeContext, apiVersion);
}

ScriptInitEnv* VMCore::prepareScripts(Toplevel* toplevel, BlockEnv* blockEnv)
{
    return ScriptLoader::prepareScripts(toplevel, blockEnv);
}

ScriptInitEnv* VMCore::newScriptEnv(Toplevel* toplevel, BlockEnv* blockEnv, Traits* scriptTraits)
{
    return ScriptLoader::newScriptEnv(toplevel, blockEnv, scriptTraits);
}

VTable* VMCore::newVTable(Traits* traits, VTable* base, Toplevel* toplevel)
{
    return VTable::create(traits, base, toplevel);
}

} // namespace vm
