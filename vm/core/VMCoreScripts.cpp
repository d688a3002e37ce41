#include "vm/core/VMCore.h"
#include "vm/abc/PoolObject.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/ManualAllocator.h"

#include <new>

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

// The weak reference answers whether the pool lives; the pool itself is read only by the sweep
// that finds it dying, when nothing of that collection has been freed yet.
struct VMCore::LivePool {
    gc::GCWeakRef* watch;
    PoolObject* pool;
    LivePool* next;
};

void VMCore::addLivePool(PoolObject* pool)
{
    gc::GCWeakRef* watch = gc_->weakRefFor(pool);
    livePools_ = new (gc::manualAlloc(sizeof(LivePool))) LivePool {watch, pool, livePools_};
}

void VMCore::sweepLivePools()
{
    for (LivePool** link = &livePools_; LivePool* record = *link;) {
        if (gc::GC::weakTargetSurvives(record->watch)) {
            link = &record->next;
            continue;
        }
        if (!record->watch->isCleared())
            record->pool->detachStrings();
        *link = record->next;
        gc::manualFree(record);
    }
}

void VMCore::freeLivePools()
{
    while (LivePool* record = livePools_) {
        livePools_ = record->next;
        gc::manualFree(record);
    }
}

} // namespace vm
