#include "api/natives/events/ListenerTable.h"

#include "api/natives/events/ListenerEntry.h"
#include "api/natives/events/ListenerList.h"

namespace api {

PriorityBucket* PriorityBucket::create(gc::GC* collector, int32_t priority)
{
    return new (collector, kListenerStorageFlags) PriorityBucket(collector, priority);
}

ListenerList* PriorityBucket::find(vm::String* type) const
{
    const int32_t at = types_.indexOf(type);
    return at < 0 ? nullptr : lists_.get(uint32_t(at));
}

void PriorityBucket::put(vm::String* type, ListenerList* list)
{
    types_.add(type);
    lists_.add(list);
}

PriorityList* PriorityList::create(gc::GC* collector)
{
    return new (collector, kListenerStorageFlags) PriorityList(collector);
}

PriorityBucket* PriorityList::find(int32_t priority) const
{
    for (uint32_t i = 0; i < buckets_.length() && buckets_.get(i)->priority() <= priority; ++i)
        if (buckets_.get(i)->priority() == priority)
            return buckets_.get(i);
    return nullptr;
}

PriorityBucket* PriorityList::findOrInsert(int32_t priority)
{
    uint32_t at = 0;
    while (at < buckets_.length() && buckets_.get(at)->priority() < priority)
        ++at;
    if (at < buckets_.length() && buckets_.get(at)->priority() == priority)
        return buckets_.get(at);
    PriorityBucket* bucket = PriorityBucket::create(collector(), priority);
    buckets_.insert(at, bucket);
    return bucket;
}

ListenerTable* ListenerTable::create(gc::GC* collector)
{
    return new (collector, kListenerStorageFlags) ListenerTable();
}

PriorityList* ListenerTable::ensureList(bool useCapture)
{
    PriorityList*& list = useCapture ? capture_ : bubble_;
    if (!list)
        gc::GC::writeBarrier(collector(), this, &list, PriorityList::create(collector()));
    return list;
}

} // namespace api
