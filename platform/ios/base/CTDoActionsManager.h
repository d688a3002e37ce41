#pragma once

#include "platform/ios/base/DoActionsManager.h"

namespace platform {

// The iOS manager: the calling thread's pthread identifier, and its thread started plainly
// (mode 0, no name, no list).
class CTDoActionsManager final : public DoActionsManager
{
public:
    explicit CTDoActionsManager(Host& host) : DoActionsManager(host) {}

    // Deletes the manager when it is not null.
    static void destroy(CTDoActionsManager* manager) { delete manager; }

    pthread_t currentThreadId() override;
    void startThread() override;
};

} // namespace platform
