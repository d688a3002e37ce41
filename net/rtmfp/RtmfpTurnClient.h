#pragma once

#include "net/rtmfp/RtmfpBytesLess.h"
#include "net/rtmfp/RtmfpObject.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace net {

class RtmfpEngine;
class RtmfpTimer;
class RtmfpTurnClient;

// The owner's side of a relay client: it sends the client's messages to the server on the socket
// that talks to it, and hands relayed (and pass-through) datagrams to the engine.
class RtmfpTurnDelegate {
public:
    virtual ~RtmfpTurnDelegate() = default;
    virtual void onAllocated(RtmfpTurnClient* client, void* context) = 0;
    virtual void onAllocationFailed(RtmfpTurnClient* client, void* context) = 0;
    virtual void onRelayData(RtmfpTurnClient* client, void* context, const uint8_t* data, size_t length,
                             const uint8_t* peerSockaddr, size_t peerLength, int32_t interfaceTag) = 0;
    virtual void sendToServer(RtmfpTurnClient* client, void* context, const uint8_t* data, size_t length,
                              const uint8_t* serverSockaddr, size_t serverLength) = 0;
};

// Keeps an allocation on a TURN relay (RFC 5766 over STUN, RFC 5389; IPv6 relays per RFC 6156),
// wraps datagrams for peers in Send indications and unwraps Data indications. It owns no socket.
// Before the first datagram to a peer, and every 240 s while datagrams go to it, it asks for a
// permission, without which a relay drops them. With credentials it answers the server's 401 with
// long-term credentials. Timers hold the client by pointer: the owner calls `close` before it
// drops its reference.
class RtmfpTurnClient : public RtmfpObject {
public:
    static constexpr uint32_t RequestInterval = 5000;
    static constexpr uint32_t AllocationTimeout = 39000;
    static constexpr uint32_t PermissionRefresh = 240000;
    static constexpr size_t MaximumSend = 65532;
    static constexpr size_t MaximumSoftware = 1024;
    static constexpr uint32_t MagicCookie = 0x2112A442;

    enum MessageType : uint16_t {
        AllocateRequest = 0x0003,
        RefreshRequest = 0x0004,
        CreatePermissionRequest = 0x0008,
        SendIndication = 0x0016,
        DataIndication = 0x0017,
        AllocateSuccess = 0x0103,
        RefreshSuccess = 0x0104,
        CreatePermissionSuccess = 0x0108,
        AllocateError = 0x0113,
        RefreshError = 0x0114,
        CreatePermissionError = 0x0118,
    };
    enum Attribute : uint16_t {
        Username = 0x0006,
        MessageIntegrity = 0x0008,
        ErrorCode = 0x0009,
        Lifetime = 0x000D,
        XorPeerAddress = 0x0012,
        Data = 0x0013,
        Realm = 0x0014,
        Nonce = 0x0015,
        XorRelayedAddress = 0x0016,
        RequestedAddressFamily = 0x0017,
        RequestedTransport = 0x0019,
        Software = 0x8022,
    };

    // Aborts without an engine or a delegate.
    RtmfpTurnClient(RtmfpEngine* engine, RtmfpTurnDelegate* delegate, void* context);
    ~RtmfpTurnClient() override;

    // A null server only stops. Fails once closed, for a family other than 2 or 30 or a bad
    // server address.
    bool start(const uint8_t* serverSockaddr, uint8_t family);
    bool setSoftware(const char* text);
    // Long-term credentials for a server that asks for them; empty texts clear them.
    void setCredentials(const std::string& user, const std::string& password);
    bool send(const uint8_t* data, size_t length, const uint8_t* peerSockaddr);
    void handleDatagram(const uint8_t* data, size_t length, const uint8_t* sourceSockaddr, size_t sourceLength,
                        int32_t interfaceTag);
    // The relayed address's length (0 without one); copies it when `output` is given.
    size_t relayedAddress(uint8_t* output, size_t* length) const;
    void stop();
    void close();

    bool isAllocated() const { return flags_ & Allocated; }
    bool isClosed() const { return flags_ & Closed; }
    const RtmfpSocketAddress* serverAddress() const { return server_; }
    // The delay before the next Refresh after a success granting `lifetime` seconds.
    static uint32_t refreshDelay(uint32_t lifetime);
    // A datagram that reads as a STUN message (header only; its attributes are not checked).
    static bool isStunMessage(const uint8_t* data, size_t length);

private:
    enum Flags : uint8_t {
        Closed = 1,
        Allocated = 2,
    };
    struct Message;

    void onRequestTick();
    void onAllocationTimeout();
    void cancelTimers();
    bool beginMessage(Message* message, uint16_t type);
    bool finishAndSend(Message* message, bool authenticate);
    bool appendXorAddress(Message* message, uint16_t type, const RtmfpSocketAddress& address);
    bool createPermission(const RtmfpSocketAddress& peer);
    bool acceptResponse(const uint8_t* transactionId);

    RtmfpEngine* engine_;
    RtmfpTurnDelegate* delegate_;
    void* context_;
    uint8_t family_ = RtmfpSocketAddress::FamilyIPv4;
    RtmfpSocketAddress* server_ = nullptr;
    RtmfpSocketAddress* relayed_ = nullptr;
    RtmfpTimer* requestTimer_ = nullptr;
    RtmfpTimer* timeoutTimer_ = nullptr;
    uint64_t counter_ = 0;
    // Responses are taken for ids issued from this counter value on (past the last one answered).
    uint64_t firstOutstanding_ = 0;
    std::string software_;
    uint8_t flags_ = 0;

    std::string user_;
    std::string password_;
    std::string realm_;
    std::string nonce_;
    // Peer address bytes (family, address) to the engine time their permission was last asked.
    std::map<std::vector<uint8_t>, uint32_t, RtmfpBytesLess> permissions_;
};

} // namespace net
