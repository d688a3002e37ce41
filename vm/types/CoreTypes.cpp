#include "vm/types/CoreTypes.h"

#include "vm/core/VMCore.h"
#include "vm/types/DefinitionLookup.h"

#include "gc/GC.h"
#include "gc/ManualAllocator.h"

namespace vm {

void* CoreTypes::operator new(size_t size)
{
    return gc::manualAlloc(size);
}

void CoreTypes::operator delete(void* memory)
{
    gc::manualFree(memory);
}

CoreTypes::CoreTypes(VMCore* core)
    : gc::GCRoot(core->collector())
    , core_(core)
    , lookup_(DefinitionLookup::create(core))
    , emptySecondaryList_(static_cast<Traits**>(
          core->collector()->alloc(sizeof(Traits*), gc::GC::kContainsPointers | gc::GC::kZero)))
{
}

} // namespace vm
