#include "platform/ios/shell/DisplayListeners.h"

#include <algorithm>

namespace platform {

void DisplayListeners::add(DisplayListener& listener)
{
    std::lock_guard<std::recursive_mutex> locked(lock_);
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

void DisplayListeners::remove(DisplayListener& listener)
{
    std::lock_guard<std::recursive_mutex> locked(lock_);
    std::erase(listeners_, &listener);
}

void DisplayListeners::notifyReady()
{
    notify(&DisplayListener::displayReady);
}

void DisplayListeners::notifyGoing()
{
    notify(&DisplayListener::displayGoing);
}

void DisplayListeners::notify(void (DisplayListener::*notice)())
{
    std::lock_guard<std::recursive_mutex> locked(lock_);
    const std::vector<DisplayListener*> told = listeners_;
    for (DisplayListener* listener : told) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            (listener->*notice)();
    }
}

} // namespace platform
