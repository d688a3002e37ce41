#include "player/core/ServiceListeners.h"

#include <sched.h>

#include <algorithm>

namespace player {

void ServiceListeners::add(ServiceListener* listener)
{
    std::lock_guard<std::mutex> hold(lock_);
    listeners_.push_back(listener);
}

void ServiceListeners::remove(ServiceListener* listener)
{
    for (;;) {
        std::unique_lock<std::mutex> hold(lock_);
        if (calling_ != listener || pthread_equal(callingThread_, pthread_self())) {
            std::erase(listeners_, listener);
            return;
        }
        hold.unlock();
        sched_yield();
    }
}

template <class Call>
bool ServiceListeners::each(Call call)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The list may change during a call: walk a copy, skipping listeners removed meanwhile.
    const std::vector<ServiceListener*> listeners = listeners_;
    bool worked = false;
    for (ServiceListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            continue;
        calling_ = listener;
        callingThread_ = pthread_self();
        hold.unlock();
        worked = call(*listener) || worked;
        hold.lock();
        calling_ = nullptr;
    }
    return worked;
}

bool ServiceListeners::tickAll()
{
    return each([](ServiceListener& listener) { return listener.tick(); });
}

void ServiceListeners::viewDetached()
{
    each([](ServiceListener& listener) {
        listener.viewDetached();
        return false;
    });
}

void ServiceListeners::viewAttached()
{
    each([](ServiceListener& listener) {
        listener.viewAttached();
        return false;
    });
}

} // namespace player
