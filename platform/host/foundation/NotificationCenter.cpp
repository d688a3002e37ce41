#include "platform/host/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform::ns {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter()
{
    pthread_mutex_init(&mutex_, nullptr);
}

NotificationCenter::~NotificationCenter()
{
    pthread_mutex_destroy(&mutex_);
}

uint64_t NotificationCenter::addObserver(const std::string& name, const void* object, Observer observer)
{
    pthread_mutex_lock(&mutex_);
    uint64_t id = nextId_++;
    entries_.push_back(Entry{id, name, object, std::move(observer)});
    pthread_mutex_unlock(&mutex_);
    return id;
}

void NotificationCenter::removeObserver(uint64_t observer)
{
    pthread_mutex_lock(&mutex_);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.id == observer; });
    pthread_mutex_unlock(&mutex_);
}

void NotificationCenter::post(const Notification& notification)
{
    // Observers may add or remove observers: deliver to a snapshot, skipping removed ones.
    pthread_mutex_lock(&mutex_);
    std::vector<Entry> matching;
    for (const Entry& entry : entries_) {
        if ((entry.name.empty() || entry.name == notification.name)
            && (!entry.object || entry.object == notification.object))
            matching.push_back(entry);
    }
    pthread_mutex_unlock(&mutex_);
    for (const Entry& entry : matching) {
        pthread_mutex_lock(&mutex_);
        bool stillThere = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == entry.id; });
        pthread_mutex_unlock(&mutex_);
        if (stillThere)
            entry.observer(notification);
    }
}

size_t NotificationCenter::observerCount() const
{
    pthread_mutex_lock(&mutex_);
    size_t count = entries_.size();
    pthread_mutex_unlock(&mutex_);
    return count;
}

} // namespace platform::ns
