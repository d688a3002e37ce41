#include "legacy/StreamConsumerList.h"

namespace legacy {

void StreamConsumerList::add(StreamConsumer* stream, intptr_t* backReference)
{
    for (Entry* entry = head_; entry; entry = entry->next) {
        if (entry->stream == stream)
            return;
    }
    head_ = new Entry {head_, stream, backReference};
}

void StreamConsumerList::remove(StreamConsumer* stream)
{
    for (Entry** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->stream == stream) {
            Entry* gone = *link;
            *link = gone->next;
            if (gone->backReference)
                *gone->backReference = 0;
            delete gone;
            return;
        }
    }
}

void StreamConsumerList::clear()
{
    while (Entry* entry = head_) {
        head_ = entry->next;
        if (entry->backReference)
            *entry->backReference = 0;
        delete entry;
    }
}

} // namespace legacy
