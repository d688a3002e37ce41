#include "vm/types/DomainEnv.h"

#include "vm/abc/AtomHashtableObject.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/RCObject.h"

namespace vm {

DomainEnv* DomainEnv::create(VMCore* core, Domain* domain, DomainEnv* parent)
{
    gc::GC* collector = core->collector();
    int32_t levels = parent ? parent->levelCount_ + 1 : 1;
    void* memory = collector->allocWithExtra(sizeof(DomainEnv), sizeof(DomainEnv*) * size_t(levels),
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalize);
    auto* env = ::new (memory) DomainEnv(levels);
    env->chain()[0] = env;
    for (int32_t i = 1; i < levels; ++i)
        gc::GC::writeBarrier(collector, env, &env->chain()[i], parent->chain()[i - 1]);
    gc::GC::writeBarrier(collector, env, &env->domain_, domain);
    gc::GC::writeBarrier(collector, env, &env->scriptEnvs_,
                         AtomHashtableObject::create(collector, AtomHashtableObject::kStrong, 2));
    env->builtinMemory_ = static_cast<uint8_t*>(gc::GCHeap::systemAlloc(kMinimumMemory, gc::GCHeap::kSystemZero));
    env->setMemory(nullptr, 0);
    core->domainEnvs.add(env);
    return env;
}

DomainEnv::~DomainEnv()
{
    gc::RCObject::clearSlot(&memoryObject_);
    gc::GCHeap::systemFree(builtinMemory_);
    builtinMemory_ = nullptr;
    memoryBase_ = nullptr;
    domain_ = nullptr;
    toplevel_ = nullptr;
}

void DomainEnv::setToplevel(Toplevel* toplevel)
{
    gc::GC::writeBarrier(gc::GC::collectorOf(this), this, &toplevel_, toplevel);
}

Toplevel* DomainEnv::findToplevel() const
{
    for (int32_t i = 0; i < levelCount_; ++i) {
        if (Toplevel* found = chain()[i]->toplevel_)
            return found;
    }
    return nullptr;
}

// Scripts and environments are held elsewhere (the block and its block environment); the map
// keeps their addresses as integer atoms.
ScriptInitEnv* DomainEnv::scriptEnv(MethodInfo* script) const
{
    Atom value = scriptEnvs_->get(reinterpret_cast<uintptr_t>(script) | kIntegerTag);
    return atomKind(value) == kIntegerTag ? reinterpret_cast<ScriptInitEnv*>(value & ~uintptr_t(kIntegerTag))
                                          : nullptr;
}

void DomainEnv::setScriptEnv(MethodInfo* script, ScriptInitEnv* env)
{
    Atom key = reinterpret_cast<uintptr_t>(script) | kIntegerTag;
    if (env)
        scriptEnvs_->add(key, reinterpret_cast<uintptr_t>(env) | kIntegerTag);
}

void DomainEnv::setMemoryObject(ByteArrayObject* array)
{
    if (array == memoryObject_)
        return;
    if (memoryObject_)
        memoryObject_->bytes().removeSubscriber(this);
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &memoryObject_, array);
    if (!array || !array->bytes().addSubscriber(this))
        setMemory(nullptr, 0);
}

void DomainEnv::setMemory(uint8_t* base, uint64_t length)
{
    if (length < kMinimumMemory) {
        memoryBase_ = builtinMemory_;
        memorySize_ = kMinimumMemory;
        return;
    }
    memoryBase_ = base;
    memorySize_ = length > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(length);
}

} // namespace vm
