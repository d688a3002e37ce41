#pragma once

#include <pthread.h>

#include <mutex>
#include <vector>

namespace player {

// An object the player calls on every network tick and when its view is attached or detached.
class ServiceListener
{
public:
    virtual ~ServiceListener() = default;
    // Answers whether it did any work.
    virtual bool tick() = 0;
    virtual void viewDetached() {}
    virtual void viewAttached() {}
};

// The player's service listeners. Calls run outside the list's lock, so a listener may add or
// remove listeners, itself included; removal from another thread waits for a running call of that
// listener to return, so a listener is never destroyed while it is being called.
class ServiceListeners
{
public:
    void add(ServiceListener* listener);
    void remove(ServiceListener* listener);
    // Every listener's tick, in order; whether any did work.
    bool tickAll();
    void viewDetached();
    void viewAttached();

private:
    template <class Call>
    bool each(Call call);

    std::mutex lock_;
    std::vector<ServiceListener*> listeners_;
    ServiceListener* calling_ = nullptr;
    pthread_t callingThread_ {};
};

} // namespace player
