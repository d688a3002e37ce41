#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct sockaddr;

namespace platform::ns {
class RunLoop;
}

namespace platform::cfnet {

// The reachability of an address (SCNetworkReachability). While scheduled, a netlink listener
// follows the host's links and addresses, and each change reports the flags on the run loop the
// reference was scheduled on.
class NetworkReachability
{
public:
    static constexpr uint32_t kReachable = 1u << 1;
    using Callback = std::function<void(uint32_t flags)>;

    // IPv4 and IPv6 socket addresses only; null for any other.
    static std::unique_ptr<NetworkReachability> createWithAddress(const sockaddr* address);
    ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    // False without a callback.
    bool setCallback(Callback callback);
    // Starts following the host's changes; false when they cannot be heard or it is scheduled already.
    bool schedule(ns::RunLoop& loop, const std::string& mode);
    // No report runs after this returns.
    void unschedule();

    // The host's state: reachable when an interface other than loopback is up with an address.
    static uint32_t currentFlags();
    // Every scheduled reference reports the current flags, as on a change of the host's network.
    static void simulateChangeForTests();

    struct State;

private:
    NetworkReachability();

    std::shared_ptr<State> state_;
};

} // namespace platform::cfnet
