#include "vm/types/MethodSignature.h"

#include "vm/core/AtomBarriers.h"

#include "gc/GC.h"

namespace vm {

MethodSignature* MethodSignature::create(gc::GC* collector, int32_t paramCount, int32_t defaultCount)
{
    size_t extra = sizeof(Traits*) * size_t(paramCount + 1) + sizeof(Atom) * size_t(defaultCount);
    // Held weakly by its method; the destructor only drops the counts of the default values.
    void* memory = collector->allocWithExtra(sizeof(MethodSignature), extra,
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily);
    return ::new (memory) MethodSignature(paramCount, defaultCount);
}

MethodSignature::~MethodSignature()
{
    atomClearRange(defaults(), uint32_t(defaultCapacity_));
}

void MethodSignature::setParamType(int32_t i, Traits* type)
{
    gc::GC::writeBarrier(gc::GC::collectorOf(this), this, &types()[i], type);
}

void MethodSignature::setDefaultValue(int32_t j, Atom value)
{
    atomWriteBarrierRC(gc::GC::collectorOf(this), this, &defaults()[j], value);
}

} // namespace vm
