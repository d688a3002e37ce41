#pragma once

#include "net/rtmfp/RtmfpPlatform.h"
#include "net/rtmfp/RtmfpTurnClient.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace net {

class RtmfpEngine;

// Runs an engine on Linux UDP sockets: one IPv4 and one IPv6 socket, a work pipe for deferred
// work, and a poll loop that sleeps until the engine's next timeout. The clock is read once per
// turn so that everything in a turn sees the same time. With a relay, once it has an allocation,
// every packet but those for the server leaves through it, and the socket of the server's family
// hands its datagrams to the relay first.
// A group manager given to it gets the host's IP-multicast sockets: joined (source-specific with a
// source) on open, polled with the others, and sending from the unicast socket of the family.
class RtmfpUdpHost : public RtmfpPlatform, public RtmfpTurnDelegate, public RtmfpMulticastSocketListener {
public:
    static constexpr int32_t IPv4Interface = 1;
    static constexpr int32_t IPv6Interface = 2;

    // Ports 0 take any free port; false when neither socket opens.
    bool open(uint16_t ipv4Port, uint16_t ipv6Port);
    ~RtmfpUdpHost() override;
    // Every socket and the pipe close; the host is not opened again.
    void closeSockets();
    // Adds the open sockets as the engine's interfaces.
    void attach(RtmfpEngine* engine);
    // One turn: waits at most `maximumWait` ms (and never past the engine's next timeout).
    void runOnce(uint32_t maximumWait);
    uint16_t localPort(int32_t platformInterface) const;
    // From any thread: the loop's wait ends and the turn runs `runQueuedWork`.
    void wake();
    // Not counted: the owner closes the relay and clears it before dropping it.
    void setRelay(RtmfpTurnClient* relay) { relay_ = relay; }

    uint32_t now() override { return turnTime_; }
    void doLater(int32_t kind, RtmfpObject* item, void* context) override;
    void notifyWhenWritable(int32_t platformInterface) override;
    void writePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, size_t socketAddressLength,
                     int32_t platformInterface) override;
    void onShutdownComplete() override { shutdownComplete_ = true; }

    void onAllocated(RtmfpTurnClient*, void*) override {}
    void onAllocationFailed(RtmfpTurnClient*, void*) override {}
    void onRelayData(RtmfpTurnClient* client, void* context, const uint8_t* data, size_t length,
                     const uint8_t* peerSockaddr, size_t peerLength, int32_t interfaceTag) override;
    void sendToServer(RtmfpTurnClient* client, void* context, const uint8_t* data, size_t length,
                      const uint8_t* serverSockaddr, size_t serverLength) override;
    bool shutdownComplete() const { return shutdownComplete_; }

    // Not counted; cleared before the manager goes.
    void setGroupManager(RtmfpGroupManager* manager) { groupManager_ = manager; }
    int32_t openMulticast(RtmfpGroupManager* manager, void* context, const RtmfpSocketAddress& address,
                          const RtmfpSocketAddress* source, int32_t index) override;
    void closeMulticast(RtmfpGroupManager* manager, void* context, int32_t socket) override;
    void sendMulticast(RtmfpGroupManager* manager, void* context, const uint8_t* bytes, size_t length,
                       const RtmfpSocketAddress& address) override;

protected:
    // Work other threads handed the loop, run at the end of every turn.
    virtual void runQueuedWork() {}

private:
    static uint32_t readClock();
    void receiveFrom(int32_t platformInterface);
    void runDeferred();
    void receiveMulticast(size_t slot);
    void flushWrites();
    void writeDirect(const uint8_t* bytes, size_t length, const uint8_t* socketAddress);
    int socketOf(int32_t platformInterface) const;

    RtmfpEngine* engine_ = nullptr;
    RtmfpTurnClient* relay_ = nullptr;
    RtmfpGroupManager* groupManager_ = nullptr;
    struct MulticastSocket {
        int fd;
        int32_t index;
    };
    // A socket number is its place here plus one; closed places keep fd -1.
    std::vector<MulticastSocket> multicast_;
    int sockets_[2] = {-1, -1};
    int32_t interfaceIds_[2] = {0, 0};
    bool wantsWritable_[2] = {false, false};
    int pipe_[2] = {-1, -1};
    std::deque<std::pair<int32_t, RtmfpObject*>> deferred_;
    std::vector<uint8_t> receiveArea_;
    // The datagrams of a turn leave together at its end; outside a turn each leaves at once.
    bool inTurn_ = false;
    struct PendingWrite {
        int fd;
        uint32_t addressLength;
        uint32_t length;
        uint8_t address[28];
    };
    std::vector<PendingWrite> pendingWrites_;
    std::vector<uint8_t> writeArea_;
    uint32_t turnTime_ = readClock();
    bool shutdownComplete_ = false;
};

} // namespace net
