#include "vm/exec/DomainLookup.h"

#include "vm/abc/PoolObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"

namespace vm {

void DomainLookup::registerScriptEnvs(BlockEnv* blockEnv, ScriptInitEnv* const* envs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        blockEnv->registerMethodEnv(uint32_t(envs[i]->method()->methodId()), envs[i]);
    blockEnv->toplevel()->addBlockEnv(blockEnv);
}

uintptr_t DomainLookup::scriptEnvForBlock(BlockEnv* blockEnv, const Multiname& name)
{
    PoolObject* pool = blockEnv->pool();
    uintptr_t script = CoreTypes::of(pool->core())->lookup()->findScriptByMultiname(pool, name);
    if (!script || script == DefinitionLookup::kAmbiguous)
        return script ? kAmbiguous : 0;
    return reinterpret_cast<uintptr_t>(scriptEnvFor(blockEnv->domainEnv(), reinterpret_cast<MethodInfo*>(script)));
}

ScriptInitEnv* DomainLookup::scriptEnvFor(DomainEnv* domainEnv, MethodInfo* script)
{
    Toplevel* toplevel = domainEnv ? domainEnv->findToplevel() : nullptr;
    BlockEnv* blockEnv = toplevel ? toplevel->blockEnvFor(domainEnv, script->pool()) : nullptr;
    if (!blockEnv || script->methodId() < 0)
        return nullptr;
    return static_cast<ScriptInitEnv*>(blockEnv->methodEnvAt(uint32_t(script->methodId())));
}

} // namespace vm
