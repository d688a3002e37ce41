#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class BlockEnv;
class CodeContext;
class DomainEnv;
class MethodEnv;
class PoolObject;
class Toplevel;
class VMObject;
struct Multiname;

// The cache of global definitions compiled code reads by multiname index:
// three header words (this class's virtual table, the count, the owner),
// then one counted global object per multiname of the block.
class DefinitionSlotTable : public gc::GCFinalizedObject {
public:
    static DefinitionSlotTable* create(gc::GC* collector, BlockEnv* owner, uint32_t count);
    ~DefinitionSlotTable() override;

    uint64_t count() const { return count_; }
    BlockEnv* owner() const { return owner_; }
    VMObject** slots() const
    {
        return reinterpret_cast<VMObject**>(reinterpret_cast<uintptr_t>(this) + sizeof(DefinitionSlotTable));
    }
    uint32_t indexOf(VMObject* const* slot) const { return uint32_t(slot - slots()); }
    void store(VMObject** slot, VMObject* value);

private:
    DefinitionSlotTable(BlockEnv* owner, uint32_t count) : count_(count), owner_(owner) {}

    uint64_t count_;
    BlockEnv* owner_;
};

// A loaded block at run time: its pool, the code context and domain
// environment it runs in, the method environments by method id (then those of
// the compiled activation initializers by their numbers) and the definition
// slots of its compiled code.
class BlockEnv : public gc::GCFinalizedObject {
public:
    static BlockEnv* create(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv);

    PoolObject* pool() const { return pool_; }
    CodeContext* codeContext() const { return codeContext_; }
    DomainEnv* domainEnv() const { return domainEnv_; }
    Toplevel* toplevel() const;
    DefinitionSlotTable* definitions() const { return definitions_; }
    uint32_t methodCount() const { return methodCount_; }
    MethodEnv* methodEnvAt(uint32_t methodId) const { return methodId < methodCount_ ? envs()[methodId] : nullptr; }
    // Keeps the first environment registered for a method id.
    bool registerMethodEnv(uint32_t methodId, MethodEnv* env);
    // Replaces the environment at a position (a method id or, beyond the block's methods, an
    // activation initializer's number from the compiled-block descriptor).
    void storeMethodEnv(uint32_t position, MethodEnv* env);
    // Calls of each method while a debugger is attached (the table is made on the first count).
    // Inline once the table is made: every debugged call counts.
    void countInvocation(int32_t methodId)
    {
        if (invocationCounts_ && uint32_t(methodId) < methodCount_)
            ++invocationCounts_[methodId];
        else
            countFirstInvocation(methodId);
    }
    uint64_t invocationCount(int32_t methodId) const;
    // Multiname n of the block, decoded on first use; the pool keeps its parts alive.
    const Multiname* multiname(uint32_t index);

private:
    void countFirstInvocation(int32_t methodId);

    BlockEnv(PoolObject* pool, CodeContext* codeContext, DomainEnv* domainEnv, uint32_t methodCount)
        : pool_(pool), codeContext_(codeContext), domainEnv_(domainEnv), methodCount_(methodCount)
    {
    }
    MethodEnv** envs() const { return reinterpret_cast<MethodEnv**>(reinterpret_cast<uintptr_t>(this) + sizeof(BlockEnv)); }

    PoolObject* pool_;
    CodeContext* codeContext_;
    DomainEnv* domainEnv_;
    DefinitionSlotTable* definitions_ = nullptr;
    Multiname* multinames_ = nullptr;
    uint8_t* decoded_ = nullptr;
    uint64_t* invocationCounts_ = nullptr;
    uint32_t methodCount_;
};

} // namespace vm
