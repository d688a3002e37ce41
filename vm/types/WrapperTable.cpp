#include "vm/types/WrapperTable.h"

#include "vm/abc/AtomHashtableObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"

namespace vm {

WrapperTable* WrapperTable::create(Toplevel* toplevel)
{
    gc::GC* collector = toplevel->core()->collector();
    auto* table = new (collector, gc::GC::kContainsPointers | gc::GC::kZero) WrapperTable(toplevel);
    gc::GC::writeBarrier(collector, table, &table->table_,
                         AtomHashtableObject::create(collector, AtomHashtableObject::kWeakValues, 0));
    return table;
}

Atom WrapperTable::keyOf(const void* native)
{
    return reinterpret_cast<uintptr_t>(native) | kIntegerTag;
}

Atom WrapperTable::registerWrapper(const void* native, VMObject* wrapper)
{
    if (VMObject* existing = findWrapper(native))
        return existing->toAtom();
    table_->add(keyOf(native), wrapper->toAtom(), toplevel_);
    return wrapper->toAtom();
}

VMObject* WrapperTable::findWrapper(const void* native)
{
    Atom value = table_->get(keyOf(native));
    if (atomKind(value) != kObjectTag || atomIsNull(value))
        return nullptr;
    return static_cast<VMObject*>(atomPointer(value));
}

} // namespace vm
