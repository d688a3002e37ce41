#pragma once

#include "player/core/NetMonitor.h"

#include <memory>

namespace platform {

namespace cfnet {
class NetworkReachability;
}

// The device's network monitor of one player: the reachability of the address 0.0.0.0, heard on
// the run loop of the thread that starts it (the player's).
class CocoaNetMonitor final : public player::NetMonitor
{
public:
    explicit CocoaNetMonitor(player::CorePlayer& player);
    ~CocoaNetMonitor() override;

    bool start() override;

private:
    std::unique_ptr<cfnet::NetworkReachability> reachability_;
};

} // namespace platform
