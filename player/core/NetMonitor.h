#pragma once

#include <cstdint>

namespace player {

class CorePlayer;

// A player's monitor of the device's network: the platform makes it on first demand
// (CorePlayer::startNetworkMonitor) and reports every change of reachability through it.
class NetMonitor
{
public:
    explicit NetMonitor(CorePlayer& player) : player_(player) {}
    virtual ~NetMonitor() = default;
    NetMonitor(const NetMonitor&) = delete;
    NetMonitor& operator=(const NetMonitor&) = delete;

    // Starts hearing the platform's reports; false when none will come.
    virtual bool start() = 0;

    // The reachability changed: the player, entered through its entry protocol, tells its content.
    void networkChanged(uint32_t flags);

    CorePlayer& player() const { return player_; }

private:
    CorePlayer& player_;
};

} // namespace player
