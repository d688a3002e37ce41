#include "platform/ios/shell/DisplayListeners.h"

#include <algorithm>

namespace platform {

void DisplayListeners::add(DisplayListener& listener)
{
    std::lock_guard<std::mutex> locked(lock_);
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

void DisplayListeners::remove(DisplayListener& listener)
{
    std::lock_guard<std::mutex> locked(lock_);
    std::erase(listeners_, &listener);
}

void DisplayListeners::notifyReady()
{
    std::lock_guard<std::mutex> locked(lock_);
    for (DisplayListener* listener : listeners_)
        listener->displayReady();
}

void DisplayListeners::notifyGoing()
{
    std::lock_guard<std::mutex> locked(lock_);
    for (DisplayListener* listener : listeners_)
        listener->displayGoing();
}

} // namespace platform
