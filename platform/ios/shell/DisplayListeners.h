#pragma once

#include <mutex>
#include <vector>

namespace platform {

// A holder of GPU state of the player's: it hears when the View's display is ready (a display
// context attached) and when it is going (about to be destroyed), so it can make its state again
// or let go of it in time.
class DisplayListener
{
public:
    virtual void displayReady() = 0;
    virtual void displayGoing() = 0;

protected:
    ~DisplayListener() = default;
};

// The player's display listeners, told in the order they came. A listener may add or remove
// listeners (itself too) from its notice: the notice goes on over the list as it stood, skipping
// those removed meanwhile. Once `remove` returns on another thread, the listener is not called
// again, so it may go.
class DisplayListeners
{
public:
    void add(DisplayListener& listener);
    void remove(DisplayListener& listener);
    void notifyReady();
    void notifyGoing();

private:
    void notify(void (DisplayListener::*notice)());

    // Held through a notice: the notifying thread's own changes re-enter it, another thread's wait.
    std::recursive_mutex lock_;
    std::vector<DisplayListener*> listeners_;
};

} // namespace platform
