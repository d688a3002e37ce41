#include "vm/xml/E4XNodeList.h"

namespace vm {

namespace {
// Lists of nodes and namespaces only drop counts when they die.
constexpr int kListFlags =
    gc::GC::kZero | gc::GC::kContainsPointers | gc::GC::kExactlyTraced | gc::GC::kFinalizeLazily;
}

E4XNodeList* E4XNodeList::create(gc::GC* collector, uint32_t capacity)
{
    return new (collector, kListFlags) E4XNodeList(collector, capacity);
}

bool E4XNodeList::gcTrace(gc::GC* collector, size_t)
{
    items.gcTrace(collector);
    return false;
}

E4XNamespaceList* E4XNamespaceList::create(gc::GC* collector, uint32_t capacity)
{
    return new (collector, kListFlags) E4XNamespaceList(collector, capacity);
}

bool E4XNamespaceList::gcTrace(gc::GC* collector, size_t)
{
    items.gcTrace(collector);
    return false;
}

} // namespace vm
