#include "vm/types/BlockEnv.h"

#include "vm/abc/BlockRecords.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"

#include <cstring>

namespace vm {

DefinitionSlotTable* DefinitionSlotTable::create(gc::GC* collector, BlockEnv* owner, uint32_t count)
{
    void* memory = collector->allocWithExtra(sizeof(DefinitionSlotTable), size_t(count) * sizeof(VMObject*),
                                             gc::GC::kContainsPointers | gc::GC::kFinalize | gc::GC::kZero);
    std::memset(memory, 0, sizeof(DefinitionSlotTable) + size_t(count) * sizeof(VMObject*));
    return ::new (memory) DefinitionSlotTable(owner, count);
}

DefinitionSlotTable::~DefinitionSlotTable()
{
    for (uint64_t i = 0; i < count_; ++i)
        gc::RCObject::clearSlot(&slots()[i]);
}

void DefinitionSlotTable::store(VMObject** slot, VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, slot, value);
}

namespace {

// The block's methods, widened to hold every activation initializer number the descriptor names.
uint32_t environmentCount(const PoolObject* pool)
{
    uint32_t count = pool->methodCount();
    const CompiledBlockDescriptor* descriptor = pool->descriptor;
    if (!descriptor || !descriptor->activations)
        return count;
    for (uint64_t i = 0; i < descriptor->methodCount; ++i) {
        int32_t number = descriptor->activations[i].initializer;
        if (number >= 0 && uint32_t(number) >= count)
            count = uint32_t(number) + 1;
    }
    return count;
}

} // namespace

BlockEnv* BlockEnv::create(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv)
{
    gc::GC* collector = pool->core()->collector();
    uint32_t count = environmentCount(pool);
    void* memory = collector->allocWithExtra(sizeof(BlockEnv), size_t(count) * sizeof(MethodEnv*),
                                             gc::GC::kContainsPointers | gc::GC::kFinalize | gc::GC::kZero);
    std::memset(memory, 0, sizeof(BlockEnv) + size_t(count) * sizeof(MethodEnv*));
    BlockEnv* env = ::new (memory) BlockEnv(pool, codeContext, domainEnv, count);
    gc::GC::writeBarrier(collector, env, &env->definitions_,
                         DefinitionSlotTable::create(collector, env, pool->multinameCount()));
    return env;
}

Toplevel* BlockEnv::toplevel() const
{
    return domainEnv_ ? domainEnv_->findToplevel() : nullptr;
}

bool BlockEnv::registerMethodEnv(uint32_t methodId, MethodEnv* env)
{
    if (methodId >= methodCount_ || envs()[methodId])
        return false;
    gc::GC::writeBarrier(collector(), this, &envs()[methodId], env);
    return true;
}

void BlockEnv::storeMethodEnv(uint32_t position, MethodEnv* env)
{
    if (position < methodCount_)
        gc::GC::writeBarrier(collector(), this, &envs()[position], env);
}

void BlockEnv::countFirstInvocation(int32_t methodId)
{
    if (methodId < 0 || uint32_t(methodId) >= methodCount_)
        return;
    if (!invocationCounts_) {
        gc::GC* g = collector();
        size_t size = size_t(methodCount_) * sizeof(uint64_t);
        void* table = g->alloc(size, gc::GC::kZero);
        std::memset(table, 0, size);
        gc::GC::writeBarrier(g, this, &invocationCounts_, table);
    }
    ++invocationCounts_[methodId];
}

uint64_t BlockEnv::invocationCount(int32_t methodId) const
{
    if (!invocationCounts_ || methodId < 0 || uint32_t(methodId) >= methodCount_)
        return 0;
    return invocationCounts_[methodId];
}

const Multiname* BlockEnv::multiname(uint32_t index)
{
    uint32_t count = pool_->multinameCount();
    if (index >= count)
        return nullptr;
    if (!multinames_) {
        gc::GC* g = collector();
        size_t size = size_t(count) * (sizeof(Multiname) + 1);
        auto* memory = static_cast<char*>(g->alloc(size, gc::GC::kContainsPointers | gc::GC::kZero));
        std::memset(memory, 0, size);
        gc::GC::writeBarrier(g, this, &multinames_, memory);
        decoded_ = reinterpret_cast<uint8_t*>(memory + size_t(count) * sizeof(Multiname));
    }
    if (!decoded_[index]) {
        pool_->decodeMultinameAt(index, multinames_[index]);
        decoded_[index] = 1;
    }
    return &multinames_[index];
}

} // namespace vm
