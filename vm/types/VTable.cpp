#include "vm/types/VTable.h"

#include "vm/abc/NameTable.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <vector>

namespace vm {

// The implementations of the interface methods that share one slot, sorted
// by key so that a call finds its own with a binary search.
struct InterfaceDispatchThunk {
    struct Entry {
        uintptr_t key;
        uint32_t dispatchId;
    };
    uint32_t count;
    Entry entries[1];
};

namespace {

void sortEntries(InterfaceDispatchThunk::Entry* entries, uint32_t count)
{
    static const uint32_t gaps[] = {5985, 2660, 1182, 525, 233, 103, 46, 20, 9, 4, 1};
    for (uint32_t gap : gaps) {
        if (gap >= count && gap != 1)
            continue;
        for (uint32_t i = gap; i < count; ++i) {
            InterfaceDispatchThunk::Entry moving = entries[i];
            uint32_t j = i;
            for (; j >= gap && entries[j - gap].key > moving.key; j -= gap)
                entries[j] = entries[j - gap];
            entries[j] = moving;
        }
    }
}

} // namespace

VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount)
    : toplevel_(toplevel), base_(base), traits_(traits), methodCount_(methodCount)
{
    createInstance = base ? base->createInstance : nullptr;
}

VTable* VTable::create(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t minMethods)
{
    TraitsBindings* bindings = traits->getBindings();
    uint32_t count = bindings && bindings->methodCount() ? bindings->methodCount() : 1;
    if (count < minMethods)
        count = minMethods;
    gc::GC* collector = toplevel->core()->collector();
    void* memory = collector->allocWithExtra(sizeof(VTable), count * sizeof(MethodEnv*),
                                             gc::GC::kContainsPointers | gc::GC::kFinalize | gc::GC::kZero);
    return ::new (memory) VTable(traits, base, toplevel, count);
}

VMCore* VTable::core() const
{
    return toplevel_->core();
}

void VTable::setInstanceVTable(VTable* vtable)
{
    gc::GC::writeBarrier(collector(), this, &instanceVTable_, vtable);
}

void VTable::setInit(MethodEnv* env)
{
    gc::GC::writeBarrier(collector(), this, &init_, env);
}

void VTable::setMethod(uint32_t dispatchId, MethodEnv* env)
{
    gc::GC::writeBarrier(collector(), this, &methods()[dispatchId], env);
}

MethodEnv* VTable::makeMethodEnv(MethodInfo* method, ScopeChain* scope)
{
    MethodEnv* env = MethodEnv::create(method, scope);
    BlockEnv* blockEnv = scope->blockEnv();
    if (method->methodId() != -1 && blockEnv && method->pool() == blockEnv->pool() &&
        !blockEnv->registerMethodEnv(uint32_t(method->methodId()), env) && core()->isVerbose(kVerboseTraits)) {
        core()->console.writeCString("WARNING: tried to re-register global MethodEnv for ");
        core()->writeMethodName(core()->console, method);
        core()->console.writeCString("\n");
    }
    return env;
}

void VTable::link(ScopeChain* scope)
{
    if (linked_)
        return;
    if (!traits_->isResolved())
        traits_->resolve(true);
    if (traits_->init() && !init_)
        setInit(makeMethodEnv(traits_->init(), scope));
    TraitsBindings* bindings = traits_->getBindings();
    TraitsBindings* baseBindings = base_ ? base_->traits_->getBindings() : nullptr;
    uint32_t count = bindings->methodCount() < methodCount_ ? bindings->methodCount() : methodCount_;
    for (uint32_t id = 0; id < count; ++id) {
        MethodInfo* method = bindings->method(id);
        if (baseBindings && id < baseBindings->methodCount() && baseBindings->method(id) == method) {
            setMethod(id, base_->methodAt(id));
        } else if (method) {
            setMethod(id, makeMethodEnv(method, scope));
        } else if (core()->isVerbose(kVerboseTraits)) {
            core()->console.writeCString("WARNING: empty disp_id ").writeUint(id).writeCString(" on ");
            traits_->writeName(core()->console);
            core()->console.writeCString("\n");
        }
    }
    if (base_ && (base_->traits_->flags() & Traits::kTableByPointer))
        traits_->setFlag(Traits::kTableByPointer, true);
    for (uintptr_t& slot : interfaceSlots_)
        slot = 0;
    linked_ = true;
}

int32_t VTable::interfaceSlotOf(const MethodInfo* key, bool verifyOnly)
{
    return verifyOnly ? 0 : int32_t(reinterpret_cast<uintptr_t>(key) % kInterfaceSlots);
}

bool VTable::resolveOwnSlot(int32_t slot)
{
    if (!(traits_->flags() & Traits::kOwnInterfaces))
        return false;
    bool verifyOnly = core()->options.verifyOnly;
    TraitsBindings* classBindings = traits_->getBindings();
    std::vector<InterfaceDispatchThunk::Entry> found;
    auto consider = [&](MethodInfo* method, uint32_t classId) {
        if (method && interfaceSlotOf(method, verifyOnly) == slot)
            found.push_back({verifyOnly ? 0 : reinterpret_cast<uintptr_t>(method), classId});
    };
    for (Traits** s = traits_->secondaryList(); s && *s; ++s) {
        Traits* face = *s;
        if (!face->isInterface())
            continue;
        TraitsBindings* faceBindings = face->getBindings();
        NameTable* table = faceBindings->table();
        for (int32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
            intptr_t binding = intptr_t(table->valueAt(i));
            TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
            if (kind != TraitsBindings::kMethod && kind < TraitsBindings::kGet)
                continue;
            intptr_t own = classBindings->findBinding(table->nameAt(i), table->namespaceAt(i));
            if (own <= 0)
                continue;
            uint32_t faceId = TraitsBindings::idOf(binding);
            uint32_t classId = TraitsBindings::idOf(own);
            if (kind == TraitsBindings::kMethod || kind == TraitsBindings::kGet || kind == TraitsBindings::kGetSet)
                consider(faceBindings->method(faceId), classId);
            if (kind == TraitsBindings::kSet || kind == TraitsBindings::kGetSet)
                consider(faceBindings->method(faceId + 1), classId + 1);
        }
    }
    if (found.empty())
        return false;
    sortEntries(found.data(), uint32_t(found.size()));
    size_t size = sizeof(InterfaceDispatchThunk) + (found.size() - 1) * sizeof(InterfaceDispatchThunk::Entry);
    auto* thunk = static_cast<InterfaceDispatchThunk*>(
        collector()->alloc(size, gc::GC::kContainsPointers | gc::GC::kZero));
    thunk->count = uint32_t(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        thunk->entries[i] = found[i];
    gc::GC::writeBarrier(collector(), this, &interfaceSlots_[slot],
                         reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(thunk) | 1));
    return true;
}

void VTable::resolveSlot(int32_t slot)
{
    if (interfaceSlots_[slot] || resolveOwnSlot(slot))
        return;
    if (!base_)
        return;
    base_->resolveSlot(slot);
    gc::GC::writeBarrier(collector(), this, &interfaceSlots_[slot], reinterpret_cast<void*>(base_->interfaceSlots_[slot]));
}

uint32_t VTable::interfaceDispatchId(MethodInfo* key)
{
    bool verifyOnly = core()->options.verifyOnly;
    int32_t slot = interfaceSlotOf(key, verifyOnly);
    if (!interfaceSlots_[slot])
        resolveSlot(slot);
    uintptr_t wanted = verifyOnly ? 0 : reinterpret_cast<uintptr_t>(key);
    auto* thunk = reinterpret_cast<InterfaceDispatchThunk*>(interfaceSlots_[slot] & ~uintptr_t(1));
    if (thunk) {
        uint32_t low = 0, high = thunk->count;
        while (low < high) {
            uint32_t middle = (low + high) / 2;
            if (thunk->entries[middle].key < wanted)
                low = middle + 1;
            else
                high = middle;
        }
        if (low < thunk->count && thunk->entries[low].key == wanted && methodAt(thunk->entries[low].dispatchId))
            return thunk->entries[low].dispatchId;
    }
    VMCore* c = core();
    toplevel_->throwError(kClassReferenceError, 1070, c->formatMethodName(key), c->formatTypeName(traits_));
}

} // namespace vm
