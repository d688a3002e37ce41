#include "api/natives/events/ListenerList.h"

#include "api/natives/events/ListenerEntry.h"

namespace api {

ListenerList* ListenerList::create(gc::GC* collector, uint32_t capacity)
{
    return new (collector, kListenerStorageFlags) ListenerList(collector, capacity);
}

ListenerList::~ListenerList() = default;

void ListenerList::append(ListenerEntry* entry)
{
    entries_.add(entry);
    if (hash_)
        hash_->emplace(entry->identityHash(), entry);
}

void ListenerList::removeAt(uint32_t index)
{
    if (hash_)
        unhash(entries_.get(index));
    entries_.removeAt(index);
}

int32_t ListenerList::find(vm::VMObject* listener) const
{
    for (uint32_t i = 0; i < entries_.length(); ++i)
        if (entries_.get(i)->matches(listener))
            return int32_t(i);
    return -1;
}

bool ListenerList::containsMatch(vm::VMObject* listener)
{
    if (!hash_ && entries_.length() >= kHashThreshold)
        buildHash();
    if (!hash_)
        return find(listener) >= 0;
    const auto [first, last] = hash_->equal_range(ListenerEntry::identityHashOf(listener));
    for (auto it = first; it != last; ++it)
        if (it->second->matches(listener))
            return true;
    return false;
}

void ListenerList::purge(uint32_t collectionStamp)
{
    if (purgeStamp_ == collectionStamp)
        return;
    purgeStamp_ = collectionStamp;
    for (uint32_t i = 0; i < entries_.length();) {
        if (entries_.get(i)->isDead())
            removeAt(i);
        else
            ++i;
    }
}

ListenerList* ListenerList::snapshot() const
{
    ListenerList* copy = create(collector(), entries_.length());
    for (uint32_t i = 0; i < entries_.length(); ++i)
        copy->entries_.add(entries_.get(i));
    return copy;
}

void ListenerList::buildHash()
{
    hash_ = std::make_unique<MembershipHash>(127);
    for (uint32_t i = 0; i < entries_.length(); ++i)
        if (ListenerEntry* entry = entries_.get(i); !entry->isDead())
            hash_->emplace(entry->identityHash(), entry);
}

void ListenerList::unhash(ListenerEntry* entry)
{
    const auto [first, last] = hash_->equal_range(entry->identityHash());
    for (auto it = first; it != last; ++it) {
        if (it->second == entry) {
            hash_->erase(it);
            return;
        }
    }
}

} // namespace api
