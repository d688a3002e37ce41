#include "vm/types/ScopeChain.h"

#include "vm/abc/Namespace.h"
#include "vm/core/AtomBarriers.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <cstring>

namespace vm {

ScopeTypeList* ScopeTypeList::allocate(gc::GC* collector, Traits* owner, int32_t size, int32_t fullSize)
{
    void* memory = collector->allocWithExtra(sizeof(ScopeTypeList), size_t(fullSize) * sizeof(uintptr_t),
                                             gc::GC::kContainsPointers | gc::GC::kZero);
    return ::new (memory) ScopeTypeList(owner, size, fullSize);
}

ScopeTypeList* ScopeTypeList::fromTraits(gc::GC* collector, Traits* owner, Traits* const* types)
{
    int32_t count = 0;
    while (types[count])
        ++count;
    ScopeTypeList* list = allocate(collector, owner, count - 1, count);
    for (int32_t i = 0; i < count; ++i)
        list->entries()[i] = reinterpret_cast<uintptr_t>(types[i]);
    return list;
}

ScopeTypeList* ScopeTypeList::create(gc::GC* collector, Traits* owner, const ScopeTypeList* outer,
                                     Traits* const* types, int32_t count, int32_t withCount, Traits* extra)
{
    int32_t outerSize = outer ? outer->size_ : 0;
    int32_t size = outerSize + count;
    ScopeTypeList* list = allocate(collector, owner, size, size + (extra ? 1 : 0));
    for (int32_t i = 0; i < outerSize; ++i)
        list->entries()[i] = outer->entries()[i];
    for (int32_t i = 0; i < count; ++i)
        list->entries()[outerSize + i] = reinterpret_cast<uintptr_t>(types[i]) | (i >= count - withCount ? 1 : 0);
    if (extra)
        list->entries()[size] = reinterpret_cast<uintptr_t>(extra);
    return list;
}

ScopeTypeList* ScopeTypeList::cloneWithNewTraits(Traits* owner)
{
    if (owner == traits_)
        return this;
    ScopeTypeList* list = allocate(gc::GC::collectorOf(this), owner, size_, fullSize_);
    std::memcpy(list->entries(), entries(), size_t(fullSize_) * sizeof(uintptr_t));
    return list;
}

bool ScopeTypeList::equals(const ScopeTypeList* a, const ScopeTypeList* b)
{
    if (a == b)
        return a != nullptr;
    if (!a || !b || a->size_ != b->size_ || a->fullSize_ != b->fullSize_ || a->traits_ != b->traits_)
        return false;
    return std::memcmp(a->entries(), b->entries(), size_t(a->fullSize_) * sizeof(uintptr_t)) == 0;
}

ScopeChain* ScopeChain::create(VTable* vtable, BlockEnv* blockEnv, ScopeTypeList* types, const ScopeChain* outer,
                               Namespace* defaultXmlNamespace)
{
    gc::GC* collector = gc::GC::collectorOf(types);
    void* memory = collector->allocWithExtra(sizeof(ScopeChain), size_t(types->size()) * sizeof(Atom),
                                             gc::GC::kContainsPointers | gc::GC::kFinalize | gc::GC::kZero);
    ScopeChain* chain = ::new (memory) ScopeChain(vtable, blockEnv, types);
    gc::GC::writeBarrierRC(collector, chain, &chain->defaultXmlNamespace_, defaultXmlNamespace);
    int32_t outerSize = outer ? outer->size() : 0;
    for (int32_t i = 0; i < outerSize && i < types->size(); ++i)
        atomInitBarrierRC(collector, chain, &chain->values()[i], outer->values()[i]);
    return chain;
}

ScopeChain::~ScopeChain()
{
    atomClearRange(values(), uint32_t(size_));
    gc::RCObject::clearSlot(&defaultXmlNamespace_);
}

ScopeChain* ScopeChain::cloneWithNewVTable(VTable* vtable, BlockEnv* blockEnv, ScopeTypeList* types)
{
    if (vtable == vtable_ && blockEnv == blockEnv_)
        return this;
    ScopeTypeList* list = types ? types : types_->cloneWithNewTraits(vtable->traits());
    ScopeChain* chain = create(vtable, blockEnv, list, nullptr, defaultXmlNamespace_);
    for (int32_t i = 0; i < size() && i < list->size(); ++i)
        chain->setScope(i, values()[i]);
    return chain;
}

void ScopeChain::setScope(int32_t i, Atom value)
{
    atomWriteBarrierRC(collector(), this, &values()[i], value);
}

} // namespace vm
