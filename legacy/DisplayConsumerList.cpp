#include "legacy/DisplayConsumerList.h"

#include "display/DisplayObjectHandle.h"
#include "display/SObject.h"

namespace legacy {

display::SObject* DisplayConsumerList::objectOf(const Entry* entry)
{
    return entry && entry->handle ? entry->handle->object : nullptr;
}

void DisplayConsumerList::setObject(Entry* entry, display::SObject* object)
{
    if (entry->handle && entry->handle == object->handle)
        return;
    if (entry->handle)
        entry->handle->release();
    entry->handle = display::DisplayObjectHandle::of(*object);
    entry->handle->addReference();
}

void DisplayConsumerList::add(display::SObject* object, intptr_t* backReference)
{
    for (Entry* entry = head_; entry; entry = entry->next) {
        if (objectOf(entry) == object)
            return;
    }
    auto* entry = new Entry;
    setObject(entry, object);
    entry->backReference = backReference;
    entry->next = head_;
    head_ = entry;
}

void DisplayConsumerList::destroy(Entry* entry)
{
    if (entry->backReference)
        *entry->backReference = 0;
    if (entry->handle)
        entry->handle->release();
    entry->handle = nullptr;
    delete entry;
}

void DisplayConsumerList::remove(display::SObject* object)
{
    for (Entry** link = &head_; *link; link = &(*link)->next) {
        if (objectOf(*link) == object) {
            Entry* gone = *link;
            *link = gone->next;
            destroy(gone);
            return;
        }
    }
}

display::SObject* DisplayConsumerList::removeReference(const intptr_t* backReference)
{
    for (Entry** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->backReference == backReference) {
            Entry* gone = *link;
            display::SObject* object = objectOf(gone);
            *link = gone->next;
            destroy(gone);
            return object;
        }
    }
    return nullptr;
}

void DisplayConsumerList::clear()
{
    while (Entry* entry = head_) {
        head_ = entry->next;
        destroy(entry);
    }
}

} // namespace legacy
