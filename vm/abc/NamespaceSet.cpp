#include "vm/abc/NamespaceSet.h"

#include "vm/abc/Namespace.h"
#include "vm/core/TextWriter.h"

#include "gc/GCHeap.h"
#include "gc/RCObject.h"

#include <cstddef>

namespace vm {

NamespaceSet* NamespaceSet::create(gc::GC* collector, uint32_t count)
{
    if (count >= (1u << 28))
        gc::GCHeap::abortObjectTooLarge();
    size_t extra = sizeof(Namespace*) * count;
    // The destructor only drops the members' counts.
    void* memory = collector->allocWithExtra(sizeof(NamespaceSet), extra,
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily);
    return ::new (memory) NamespaceSet(count);
}

NamespaceSet* NamespaceSet::single(gc::GC* collector, Namespace* ns)
{
    NamespaceSet* set = create(collector, 1);
    set->setAt(0, ns);
    if (ns->isPublic())
        set->setContainsPublic();
    return set;
}

NamespaceSet::~NamespaceSet()
{
    for (uint32_t i = 0; i < count(); ++i)
        gc::RCObject::clearSlot(&members()[i]);
    countAndFlag_ = 0;
}

void NamespaceSet::setAt(uint32_t i, Namespace* ns)
{
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &members()[i], ns);
}

void NamespaceSet::write(TextWriter& writer) const
{
    writer.writeChar('{');
    for (uint32_t i = 0; i < count(); ++i) {
        if (i)
            writer.writeChar(',');
        if (at(i)->isPublic())
            writer.writeCString("public");
        else
            at(i)->write(writer);
    }
    writer.writeChar('}');
}

} // namespace vm
