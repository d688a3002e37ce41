#pragma once

#include <cstddef>
#include <functional>

namespace platform::ns {

// NSThread: detached threads of the stand-ins. The host counts them, so a test that leaves one
// running fails.
class Thread
{
public:
    // detachNewThreadSelector: starts the body on a new detached thread; false when none could be made.
    static bool detach(std::function<void()> body);
    static bool isMainThread();
    // Stand-in threads started and not yet finished.
    static size_t liveCount();
};

} // namespace platform::ns
