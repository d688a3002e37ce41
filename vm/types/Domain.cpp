#include "vm/types/Domain.h"

#include "vm/abc/NameTable.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"

namespace vm {

Domain* Domain::create(VMCore* core, Domain* base)
{
    gc::GC* collector = core->collector();
    int32_t levels = base ? base->levelCount_ + 1 : 1;
    void* memory = collector->allocWithExtra(sizeof(Domain), sizeof(Domain*) * size_t(levels),
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalize);
    auto* domain = ::new (memory) Domain(levels);
    domain->chain()[0] = domain;
    for (int32_t i = 1; i < levels; ++i)
        gc::GC::writeBarrier(collector, domain, &domain->chain()[i], base->chain()[i - 1]);
    gc::GC::writeBarrier(collector, domain, &domain->ownTraits_, NameTable::create(collector, NameTable::kTraits, 8));
    gc::GC::writeBarrier(collector, domain, &domain->traitsCache_, NameTable::create(collector, NameTable::kTraits, 8));
    gc::GC::writeBarrier(collector, domain, &domain->ownScripts_, NameTable::create(collector, NameTable::kScripts, 8));
    gc::GC::writeBarrier(collector, domain, &domain->scriptsCache_,
                         NameTable::create(collector, NameTable::kScripts, 8));
    return domain;
}

} // namespace vm
