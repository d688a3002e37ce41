#include "platform/host/cfnet/NetworkReachability.h"

#include "platform/host/foundation/RunLoop.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::cfnet {

struct NetworkReachability::State : std::enable_shared_from_this<NetworkReachability::State>
{
    std::mutex mutex;
    Callback callback;
    ns::RunLoop* loop = nullptr;
    std::string mode;
    bool scheduled = false;
    int netlink = -1;
    int wake = -1;
    std::thread listener;

    // Any thread: the report runs on the scheduled loop, unless it was unscheduled by then.
    void post(uint32_t flags)
    {
        std::lock_guard hold(mutex);
        if (!scheduled)
            return;
        loop->perform([self = shared_from_this(), flags] { self->deliver(flags); }, {mode});
    }

    void deliver(uint32_t flags)
    {
        Callback report;
        {
            std::lock_guard hold(mutex);
            if (!scheduled)
                return;
            report = callback;
        }
        report(flags);
    }

    void listen()
    {
        pollfd sources[2] = {{netlink, POLLIN, 0}, {wake, POLLIN, 0}};
        char buffer[8192];
        for (;;) {
            if (poll(sources, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (sources[1].revents)
                return;
            if (!(sources[0].revents & POLLIN))
                continue;
            // Every message of the link and address groups is a change; an overrun is one too.
            ssize_t received = recv(netlink, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received < 0 && errno != ENOBUFS) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return;
            }
            post(currentFlags());
        }
    }

    void stop()
    {
        if (listener.joinable()) {
            uint64_t one = 1;
            ssize_t written = write(wake, &one, sizeof one);
            (void)written;
            listener.join();
        }
        for (int* descriptor : {&netlink, &wake}) {
            if (*descriptor >= 0)
                close(*descriptor);
            *descriptor = -1;
        }
    }
};

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The scheduled references, for the test hook.
std::vector<NetworkReachability::State*>& scheduledStates()
{
    static std::vector<NetworkReachability::State*> states;
    return states;
}

} // namespace

NetworkReachability::NetworkReachability() : state_(std::make_shared<State>()) {}

NetworkReachability::~NetworkReachability()
{
    unschedule();
}

std::unique_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr* address)
{
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return nullptr;
    return std::unique_ptr<NetworkReachability>(new NetworkReachability());
}

bool NetworkReachability::setCallback(Callback callback)
{
    if (!callback)
        return false;
    std::lock_guard hold(state_->mutex);
    state_->callback = std::move(callback);
    return true;
}

bool NetworkReachability::schedule(ns::RunLoop& loop, const std::string& mode)
{
    State& state = *state_;
    {
        std::lock_guard hold(state.mutex);
        if (state.scheduled || !state.callback)
            return false;
    }
    state.netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    state.wake = eventfd(0, EFD_CLOEXEC);
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (state.netlink < 0 || state.wake < 0 || bind(state.netlink, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        state.stop();
        return false;
    }
    {
        std::lock_guard hold(state.mutex);
        state.loop = &loop;
        state.mode = mode;
        state.scheduled = true;
    }
    state.listener = std::thread([&state] { state.listen(); });
    std::lock_guard hold(registryMutex());
    scheduledStates().push_back(&state);
    return true;
}

void NetworkReachability::unschedule()
{
    State& state = *state_;
    {
        std::lock_guard hold(registryMutex());
        auto& states = scheduledStates();
        states.erase(std::remove(states.begin(), states.end(), &state), states.end());
    }
    {
        std::lock_guard hold(state.mutex);
        state.scheduled = false;
    }
    state.stop();
}

uint32_t NetworkReachability::currentFlags()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return 0;
    uint32_t flags = 0;
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        const bool hasAddress = entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
        if (hasAddress && (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK))
            flags |= kReachable;
    }
    freeifaddrs(interfaces);
    return flags;
}

void NetworkReachability::simulateChangeForTests()
{
    const uint32_t flags = currentFlags();
    std::lock_guard hold(registryMutex());
    for (State* state : scheduledStates())
        state->post(flags);
}

} // namespace platform::cfnet
