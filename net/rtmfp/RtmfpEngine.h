#pragma once

#include "net/rtmfp/RtmfpPacketEndpoint.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace net {

class RtmfpBuffer;
class RtmfpCryptoProvider;
class RtmfpEndpointDiscriminator;
class RtmfpFlowListener;
class RtmfpFlowMetadata;
class RtmfpGroupLayer;
class RtmfpList;
class RtmfpMetadataCodec;
class RtmfpPlatform;
class RtmfpRecvFlow;
class RtmfpSendFlow;
class RtmfpSession;
class RtmfpStartupSender;
class RtmfpTimer;
class RtmfpEngineTimers;

enum RtmfpDeferredKind : int32_t {
    DeferredRelease = 0,
    DeferredComputeInitiatorKeying = 1,
    DeferredFinishInitiatorKeying = 2,
    DeferredComputeResponderKeying = 3,
    DeferredFinishResponderKeying = 4,
    DeferredSignResponderKeying = 5,
    DeferredSendResponderKeying = 6,
    DeferredVerifyResponderKeying = 7,
    DeferredCompleteOpen = 8,
    DeferredRebuildInitiatorKeying = 9,
    DeferredRestartInitiatorKeying = 10,
    DeferredWritable = 11,
    DeferredDelivery = 12,
    DeferredShutdownComplete = 13,
    DeferredAddressChanged = 14,
};

// A timer that runs a function: the engine's protocol timers.
using RtmfpTimerFunction = std::function<void(RtmfpTimer* timer, uint32_t now)>;

// The root of the transport: interfaces, sessions, the handshake, timers, deferred work and the
// one packet buffer through which every packet is read or built. Driven from one thread.
class RtmfpEngine : public RtmfpObject {
public:
    static constexpr uint32_t DefaultRetransmitLimit = 120000;
    static constexpr uint32_t DefaultKeepaliveInterval = 3600000;
    static constexpr size_t PlaintextBytes = 8192;
    static constexpr size_t OutputBytes = 8188;
    static constexpr uint32_t StartupChunkLimit = 5000;
    static constexpr uint32_t MaximumWait = 5000;

    // Null when a collaborator is missing or the cookie secrets cannot be drawn.
    static RtmfpEngine* create(RtmfpPlatform* platform, RtmfpFlowListener* listener, RtmfpCryptoProvider* crypto,
                               RtmfpMetadataCodec* codec);
    ~RtmfpEngine() override;

    void shutdown();
    int32_t addInterface(int32_t platformInterface);
    bool hasInterface(int32_t interfaceId) const;
    bool onInterfaceWritable(int32_t interfaceId);
    void receivePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, int32_t interfaceId);
    uint32_t nextTimeout(bool timeCritical);
    int serviceTimers();
    void dispatchDeferred(int32_t kind, RtmfpObject* item);
    void pingOpenSessions();
    void setRetransmitLimit(uint32_t ms) { retransmitLimit_ = ms ? ms : DefaultRetransmitLimit; }
    void setKeepaliveInterval(uint32_t ms) { keepaliveInterval_ = ms ? ms : DefaultKeepaliveInterval; }
    uint32_t retransmitLimit() const { return retransmitLimit_; }
    uint32_t keepaliveInterval() const { return keepaliveInterval_; }

    // The addresses are Darwin-layout socket addresses; the peer is named by its EPD bytes.
    RtmfpSendFlow* openFlowToEndpoint(const uint8_t* const* addresses, size_t addressCount, uint32_t addressStep,
                                      const uint8_t* endpoint, size_t endpointLength,
                                      const RtmfpFlowMetadata* descriptor, uint32_t bufferCapacity, int priority,
                                      void* userContext);
    RtmfpSendFlow* openFlow(const uint8_t* const* addresses, size_t addressCount, uint32_t addressStep,
                            RtmfpEndpointDiscriminator* peer, const RtmfpFlowMetadata* descriptor,
                            uint32_t bufferCapacity, int priority, void* userContext);
    RtmfpSendFlow* openReturnFlow(RtmfpRecvFlow* receiveFlow, const RtmfpFlowMetadata* descriptor,
                                  uint32_t bufferCapacity, int priority, void* userContext);

    RtmfpPlatform* platform() const { return platform_; }
    RtmfpFlowListener* listener() const { return listener_; }
    RtmfpCryptoProvider* cryptoProvider() const { return crypto_; }
    RtmfpMetadataCodec* metadataCodec() const { return codec_; }
    RtmfpStartupSender* startupSender() const { return startupSender_; }
    // The group layer, once a group was joined: it hears of every group flow a peer opens. The
    // engine keeps a reference and closes its groups on shutdown.
    RtmfpGroupLayer* groupDirectory() const { return groupDirectory_; }
    void setGroupDirectory(RtmfpGroupLayer* directory);

    // For the sessions and flows.
    uint32_t now();
    uint64_t seconds() const { return seconds_; }
    const uint8_t* cookieSecret() const { return cookieSecret_; }
    RtmfpTimer* startTimer(uint32_t firstDelay, int32_t interval, RtmfpTimerFunction function);
    void postDeferred(int32_t kind, RtmfpObject* item);
    bool enqueueSender(RtmfpPacketEndpoint* sender, int priority, int32_t interfaceId);
    int32_t platformInterfaceOf(int32_t interfaceId) const;
    std::vector<int32_t> interfaceIds() const;
    bool isShuttingDown() const { return shuttingDown_; }
    void checkShutdownComplete();
    int32_t& timeCriticalReceivers() { return timeCriticalReceivers_; }
    int32_t& timeCriticalSenders() { return timeCriticalSenders_; }
    RtmfpBuffer* reassemblyBuffer() const { return reassembly_; }
    uint32_t idleLimit() const { return idleLimit_; }
    uint32_t nearCloseLinger() const { return nearCloseLinger_; }

    // Packet buffer: reading.
    const uint8_t* nextChunk(uint8_t* type, uint32_t* payloadLength);
    uint8_t packetFlags() const { return flags_; }
    uint16_t packetTimestamp() const { return timestamp_; }
    uint16_t packetTimestampEcho() const { return timestampEcho_; }
    // Packet buffer: building.
    bool beginPacket(uint32_t chunkLimit, bool startup);
    bool appendBytes(const void* source, uint32_t count);
    bool beginChunk(uint32_t type);
    uint32_t chunkPayloadLength() const { return length_ - chunkStart_ - 3; }
    bool appendChunkBytes(const void* source, uint32_t count);
    bool appendChunkVlu(uint64_t value);
    bool cancelChunk();
    uint32_t roomLeft() const { return building_ ? chunkLimit_ - length_ : 0; }
    uint32_t packetLength() const { return length_; }
    void setPacketFlags(uint8_t flags) { flags_ = flags; }
    void setTimestampEcho(uint16_t echo) { timestampEcho_ = echo; }
    bool finishPacket(RtmfpSessionCrypto* crypto, uint32_t farSessionId);
    // The chunks of the packet last built, as they stand until the buffer is used again (for
    // diagnostics: the platform sees only protected bytes).
    const uint8_t* builtChunks(uint32_t* length) const
    {
        *length = length_;
        return cursor_;
    }
    void writePacket(const RtmfpSocketAddress& address, int32_t platformInterface);

    // Session tables.
    RtmfpSession* createSession();
    void removeSession(uint32_t sessionId);
    RtmfpSession* sessionById(uint32_t sessionId) const;
    std::vector<RtmfpSession*> sessions() const;
    bool allocateTag(RtmfpSession* session, uint8_t tag[16]);
    void releaseTag(RtmfpSession* session, const uint8_t tag[16]);
    RtmfpSession* findOpeningByTag(const uint8_t* tag, size_t length) const;
    RtmfpSession* findOpeningByAddress(const RtmfpSocketAddress& address) const;
    void registerOpeningByPeerId(RtmfpSession* session, const RtmfpBuffer* peerId);
    RtmfpSession* findOpeningByPeerId(const RtmfpBuffer* peerId) const;
    void unregisterOpeningByPeerId(RtmfpSession* session, const RtmfpBuffer* peerId);
    void registerOpenAddress(RtmfpSession* session, const RtmfpSocketAddress& address);
    void unregisterOpenAddress(RtmfpSession* session, const RtmfpSocketAddress& address);
    RtmfpSession* findSessionByAddress(const RtmfpSocketAddress& address) const;
    void addOpenPeer(RtmfpSession* session, const RtmfpBuffer* peerId);
    void removeOpenPeer(RtmfpSession* session, const RtmfpBuffer* peerId);
    RtmfpSession* findSessionByPeerId(const RtmfpBuffer* peerId) const;
    RtmfpSession* findSession(const RtmfpBuffer* peerId, const std::vector<RtmfpSocketAddress*>& candidates) const;
    void addPendingOpen(RtmfpSendFlow* flow);
    void removePendingOpen(RtmfpSendFlow* flow);
    void sessionFailed(RtmfpSession* session);
    void sessionOpened(RtmfpSession* session, RtmfpSession* alternative, const RtmfpBuffer* peerId,
                       const RtmfpSocketAddress* address);

    // Handshake, responder side.
    void onInitiatorHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                          const RtmfpSocketAddress& source, int32_t interfaceId, bool forwarded);
    bool onInitiatorKeying(const uint8_t* chunk, uint32_t chunkLength, const RtmfpSocketAddress& source,
                           int32_t interfaceId);
    bool onResponderHello(const uint8_t* chunk, uint32_t chunkLength, const RtmfpSocketAddress& source,
                          int32_t interfaceId);
    bool onRedirect(const uint8_t* chunk, uint32_t chunkLength, const RtmfpSocketAddress& source);
    // 32-byte digest then the 32-byte cookie tag.
    void makeCookie(const RtmfpSocketAddress& address, bool previousBucket, uint8_t cookie[64]) const;
    bool isOwnCookie(const uint8_t* cookie, uint32_t length) const;

private:
    struct Interface {
        int32_t platformNumber;
        std::deque<RtmfpPacketEndpoint*> senders[8];
    };
    struct Deferred;
    friend class RtmfpEngineTimers;

    RtmfpEngine(RtmfpPlatform* platform, RtmfpFlowListener* listener, RtmfpCryptoProvider* crypto,
                RtmfpMetadataCodec* codec);
    bool start();
    void timersScheduleChanged();
    void onIdleTimer(uint32_t now);
    void computeResponderKeying(RtmfpObject* job);
    void finishResponderKeying(RtmfpObject* job);
    RtmfpSendFlow* openFlowWithPeer(const uint8_t* const* addresses, size_t addressCount, uint32_t addressStep,
                                    RtmfpBuffer* peer, const RtmfpFlowMetadata* descriptor,
                                    uint32_t bufferCapacity, int priority, void* userContext);
    bool setFlowMetadata(RtmfpSendFlow* flow, const RtmfpFlowMetadata* descriptor);

    RtmfpPlatform* platform_;
    RtmfpFlowListener* listener_;
    RtmfpCryptoProvider* crypto_;
    RtmfpMetadataCodec* codec_;
    std::vector<Interface> interfaces_;
    RtmfpList* sessions_;
    std::map<std::string, RtmfpSession*> openingByTag_;
    std::map<std::string, RtmfpSession*> openingByPeerId_;
    std::vector<RtmfpSendFlow*> pendingOpens_;
    std::map<std::string, RtmfpSession*> openByAddress_;
    std::map<std::string, std::vector<RtmfpSession*>> openByPeerId_;
    RtmfpEngineTimers* timers_;
    std::multimap<RtmfpObject*, int32_t> deferredItems_;
    RtmfpStartupSender* startupSender_;
    RtmfpGroupLayer* groupDirectory_ = nullptr;
    uint8_t cookieSecret_[64] = {};
    uint8_t cookieTag_[32] = {};
    uint64_t seconds_ = 0;
    int32_t timeCriticalReceivers_ = 0;
    int32_t timeCriticalSenders_ = 0;

    uint8_t flags_ = 0;
    uint16_t timestamp_ = 0;
    uint16_t timestampEcho_ = 0;
    uint8_t* cursor_ = nullptr;
    uint32_t length_ = 0;
    uint32_t chunkStart_ = 0;
    uint32_t chunkLimit_ = 0;
    bool building_ = false;
    uint8_t plaintext_[PlaintextBytes + 16] = {};
    uint8_t output_[4 + OutputBytes + 12] = {};
    size_t outputLength_ = 0;

    RtmfpBuffer* reassembly_;
    uint32_t lastSendTime_ = 0;
    RtmfpTimer* secondsTimer_ = nullptr;
    RtmfpTimer* idleTimer_ = nullptr;
    uint32_t idleInterval_ = 3600000;
    uint32_t retransmitLimit_ = DefaultRetransmitLimit;
    uint32_t idleLimit_ = 300000;
    uint32_t nearCloseLinger_ = 90000;
    uint32_t keepaliveInterval_ = DefaultKeepaliveInterval;
    bool timeCritical_ = false;
    uint32_t timeCriticalDeadline_ = 0;
    bool shuttingDown_ = false;
    bool shutdownReported_ = false;
};

} // namespace net
