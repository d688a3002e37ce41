#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::ns {

struct Notification
{
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::string> userInfo;
};

// NSNotificationCenter: in-process observers, posts delivered synchronously on the posting thread.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every name; a null object every sender.
    uint64_t addObserver(const std::string& name, const void* object, Observer observer);
    void removeObserver(uint64_t observer);
    void post(const Notification& notification);
    size_t observerCount() const;

private:
    struct Entry
    {
        uint64_t id;
        std::string name;
        const void* object;
        Observer observer;
    };

    mutable pthread_mutex_t mutex_;
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
};

} // namespace platform::ns
