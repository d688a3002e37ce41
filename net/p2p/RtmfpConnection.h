#pragma once

#include "net/ConnectionEngine.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace net {
class RtmfpCryptoProvider;
class RtmfpEngine;
class RtmfpGroupManager;
class RtmfpSession;
}

namespace net::p2p {

class RtmfpPeerStream;
class RtmfpServerStreams;

// What the connection's status queue delivers to: the script side of a NetGroup or of a stream in
// a group, numbered by the connection.
class RtmfpStatusTarget {
public:
    virtual ~RtmfpStatusTarget() = default;
    virtual void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>& fields) = 0;
    // A data message of a stream (its values, type 18 or 15 payload).
    virtual void deliverData(uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp)
    {
        (void)type, (void)payload, (void)timestamp;
    }
    // A stream of the group `group` (the group layer's) ended where it was played.
    virtual void streamEnded(const void* group, const std::string& name) { (void)group, (void)name; }
    // On the network thread: what it joined goes.
    virtual void leave() = 0;
    // The connection closed: the group layer went with it; `tellClosed` tells the script side.
    virtual void connectionClosed() = 0;
    virtual void tellClosed() = 0;
    // The connection itself goes first.
    virtual void forgetConnection() = 0;
    // The frame's work of a stream, after the queued statuses: what its devices gave goes out,
    // what it plays plays.
    virtual void service() {}
};

// A NetConnection over the secure peer-to-peer transport. Serverless ("rtmfp:" alone), it is
// connected at once and serves peer groups and direct streams between peers; with a server
// ("rtmfp://host[:port]/app") it opens a session to it, connects as an RTMP connection does and,
// once the server accepts, tells it this end's addresses and hands the group layer its flow. The engine, its
// sockets and the group manager live on the connection's network thread; the player's thread
// reaches them through synchronous calls (which give up after 5 s when the thread no longer
// answers) or queued work, and hears back through the status queue it drains each frame.
class RtmfpConnection final : public HandedConnection, public RtmfpUdpHost, private RtmfpFlowListener {
public:
    enum State : int32_t { kNew = 0, kOpen = 1, kClosing = 2, kClosed = 3 };
    static constexpr uint32_t kCallLimitMs = 5000;
    static constexpr uint32_t kInitialServerKeepalive = 90000;
    static constexpr uint32_t kSessionTimeout = 45000;
    static constexpr uint32_t kPeerKeepalive = 20000;
    // Peer streams accepted at most while script sets no maxPeerConnections.
    static constexpr int32_t kDefaultMaxPeers = 8;
    // A peer's flow is held to this much until its publisher accepts it, then gets the full window.
    static constexpr uint32_t kRequestWindow = 4096;
    static constexpr uint32_t kPeerWindow = 0xFFFC00;
    static constexpr int32_t kServerPort = 1935;
    // The server's command flow gives up on a message after this long.
    static constexpr uint32_t kServerFlowLimit = 120000;

    // `turnProxy` ("host" or "host:port", port 3478 by default) relays the sessions; none when empty.
    explicit RtmfpConnection(ConnectionListener& listener, std::string turnProxy = {});
    ~RtmfpConnection() override;
    RtmfpConnection(const RtmfpConnection&) = delete;
    RtmfpConnection& operator=(const RtmfpConnection&) = delete;

    // --- ConnectionPeer ---
    ConnectAnswer connect(const std::string* url, const vm::Atom* arguments, int32_t count) override;
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override;
    QueryAnswer query(int32_t number) override;
    void queueSharedObjectMessage(int32_t type, std::vector<uint8_t> message) override;
    bool isConnected() const override { return state_ == kOpen && (serverless_ || established_); }
    std::optional<std::string> uri() const override { return uri_; }
    std::optional<std::string> proxyType() const override { return proxyType_; }
    void setProxyType(const std::string& type) override { proxyType_ = type; }
    std::optional<int32_t> maxPeerConnections() const override { return maxPeers_; }
    void setMaxPeerConnections(int32_t count) override { maxPeers_ = count; }
    bool hasServer() const override { return !serverless_; }
    bool isPeerToPeer() const override { return isConnected(); }
    std::unique_ptr<StreamPeer> createStream(const std::string* peerID, StreamListener& listener) override;
    std::unique_ptr<GroupPeer> joinGroup(const std::string& specifier, GroupListener& listener) override;
    // The frame's work: queued statuses reach the connection's and the groups' script sides.
    void service() override;

    // --- for the groups and streams, on the player's thread ---
    // Runs `work` on the network thread and returns once it ran: false (and `work` never runs)
    // outside the open state, or when the thread did not take it up within kCallLimitMs.
    bool callOnNetworkThread(const std::function<void()>& work);
    // Runs `work` on the network thread later; nothing waits for it.
    void queueOnNetworkThread(std::function<void()> work);
    const ConnectionScript& script() const { return script_; }
    // A status for the target numbered `target` (0: the connection), from either thread.
    void queueStatus(uint64_t target, std::string code, std::string level, std::vector<StatusField> fields = {});
    void queueData(uint64_t target, uint8_t type, std::vector<uint8_t> payload, uint32_t timestamp);
    // Every target hears that the stream `name` of the group `group` ended.
    void queueStreamEnd(const void* group, std::string name);
    uint64_t addTarget(RtmfpStatusTarget& target);
    void forgetTarget(uint64_t number);
    State state() const { return state_; }
    const std::string& nearId() const { return nearId_; }
    // Calls with a responder by transaction: the answer finds its responder again.
    int32_t registerCall(vm::Atom responder);
    bool takeCall(int32_t transaction, vm::Atom& responder);
    void respond(vm::Atom responder, bool isStatus, vm::Atom value) { listener_.respond(responder, isStatus, value); }
    // A command of these values on the command flow to the server.
    void sendCommand(std::vector<uint8_t> values);

    // --- direct streams, on the player's thread ---
    // `target` is the stream's own status target.
    uint64_t addPeerStream(RtmfpPeerStream& stream, RtmfpStatusTarget& target);
    void forgetPeerStream(uint64_t number);
    RtmfpPeerStream* peerStream(uint64_t number) const;
    // The direct publishers that publish `name`.
    std::vector<RtmfpPeerStream*> directPublishers(const std::string& name) const;
    // A link to the peer `farId` (hex) whose first message, `request`, asks to play; what the peer
    // answers reaches the stream numbered `stream`.
    uint64_t openPeerLink(const std::string& farId, uint64_t stream, std::vector<uint8_t> request);
    // `expiring`: the message may be given up once its lifetime on the flow is over.
    void writePeerLinks(const std::vector<uint64_t>& links, std::vector<uint8_t> message, bool expiring = false);
    void closePeerLinks(const std::vector<uint64_t>& links);
    // The peer on `link` plays "false": the publisher that serves it lets it go.
    void stopPeer(uint64_t link);
    // The peer on `link` no longer plays from its publisher, and hears `message` on the link, which stays.
    void stopPeerLink(uint64_t link, std::vector<uint8_t> message);
    // The peers that a publisher let go with `name`, which the publisher numbered `publisher` now
    // publishes, are asked about at the next service.
    void reacceptPeers(uint64_t publisher, const std::string& name);
    // The peer on `link`, heard through `stream`, plays from `publisher` again and hears `messages`.
    void relinkPeer(uint64_t link, uint64_t stream, uint64_t publisher, std::vector<std::vector<uint8_t>> messages);
    // The connection's clock, which direct streams count their time on.
    double clockSeconds() const;

    // --- on the network thread ---
    // What became of one flow message.
    enum class Received { kIgnored, kKeepalive, kFlowSync, kDelivered, kDropped };
    // A message of a flow (null: one of the connection's own flows, as its tests and fuzzer feed it).
    Received receiveFlowMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    RtmfpEngine* engine() const { return engine_; }
    RtmfpGroupManager* groupManager() const { return groupManager_; }
    uint32_t serverKeepalive() const { return serverKeepalive_; }
    // The session to the server, while its command flow is open.
    RtmfpSession* serverSession() const;
    // A new flow on the server's session for the stream `streamId`; null without a server.
    RtmfpSendFlow* openServerFlow(uint64_t streamId, uint32_t capacity, int priority, void* context);
    // The relay when the TURN proxy resolved (network thread).
    RtmfpTurnClient* relay() const { return relay_; }
    // Datagrams the connection's sockets sent, unicast and multicast.
    uint64_t datagramsSent() const { return datagramsSent_.load(); }

    // --- platform slots the connection keeps for itself ---
    void writePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, size_t socketAddressLength,
                     int32_t platformInterface) override;
    void onShutdownComplete() override;
    void sendMulticast(RtmfpGroupManager* manager, void* context, const uint8_t* bytes, size_t length,
                       const RtmfpSocketAddress& address) override;

private:
    struct Call;
    struct PendingStatus {
        uint64_t target;
        std::string code;
        std::string level;
        std::vector<StatusField> fields;
        // A data message when not 0.
        uint8_t dataType = 0;
        std::vector<uint8_t> data;
        uint32_t timestamp = 0;
        // With a group, the end of its stream named by the code.
        const void* endedGroup = nullptr;
        // Else work of the connection's own.
        std::function<void()> work;
    };

    bool start();
    // The TURN proxy's first address, when it resolves, becomes the engine's relay.
    void startRelay();
    void runNetworkThread();
    void runQueuedWork() override;
    // Ends the groups and the engine and waits for the network thread to end.
    void requestClose();
    void releaseEngine();
    bool onNetworkThread() const { return std::this_thread::get_id() == threadId_; }

    // A link of a direct stream: the flows to the peer (the data flow the link began with, then a
    // flow for each kind of media sent on it) and the ones from it (the first, then the media).
    struct PeerLink {
        StreamFlows flows;
        RtmfpRecvFlow* in = nullptr;
        std::vector<RtmfpRecvFlow*> mediaIn;
        FlowSyncMeeting meeting;
        // The stream that hears the peer, and the publisher the peer plays; 0 while none.
        uint64_t stream = 0;
        uint64_t publisher = 0;
        bool requested = false;
        RtmfpSendFlow* out() const { return flows.out[StreamFlows::kData]; }
    };
    // A message of the kind its type names: media opens its kind's flow back to the peer.
    void writeLink(uint64_t link, PeerLink& peer, const std::vector<uint8_t>& message, bool expiring = false);
    // Work for the player's thread at its next service.
    void queueWork(std::function<void()> work);
    // Player's thread: a peer's first message on a flow it opened asks to play a stream.
    void answerPeerRequest(uint64_t link, const std::string& farId, const std::vector<uint8_t>& request);
    // Network thread: a message of one of the link's flows back, in the order the peer sent it.
    void receiveLinkMessage(uint64_t link, RtmfpRecvFlow* flow, const FlowMessage& message);
    // Network thread: the link's flows close and its streams hear it went.
    void dropPeerLink(uint64_t link);
    // Network thread: a media flow of the link went, which leaves the link standing; false for
    // its data flows.
    bool forgetMediaFlow(uint64_t link, RtmfpFlow* flow);
    // The player's thread hears that the link went: its publisher's count of accepted peers drops
    // and its streams (each 0 for none) are told.
    void tellLinkGone(uint64_t link, uint64_t stream, uint64_t publisher);

    // --- the server session ---
    // Network thread: the session to the server at `target`, its command flow opened with `connect`.
    void openServerSession(const std::string& url, const std::string& host, int32_t port, std::vector<uint8_t> connect);
    void writeServer(const std::vector<uint8_t>& message);
    // Player's thread: a command message of the server; the answer to the connect.
    void answerServer(uint8_t type, const std::vector<uint8_t>& payload);
    void answerConnect(bool accepted, vm::Atom info);
    // Network thread: the server accepted; it hears this end's addresses, the groups its flow.
    void establish();
    // Network thread: the server's flows went; the script side hears the end.
    void dropServer();
    std::vector<std::string> peerInfoAddresses() const;
    // Network thread: the server session's nonce, near or far, in hexadecimal.
    std::string serverNonce(bool near) const;

    // --- RtmfpFlowListener ---
    void onReceiveFlow(RtmfpRecvFlow* flow) override;
    void onMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override;
    void onReceiveFlowClosed(RtmfpRecvFlow* flow, void* context, bool) override;
    bool onWritable(RtmfpSendFlow* flow, void* context) override;
    void onSendFlowException(RtmfpSendFlow* flow, void* context, uint64_t) override;

    ConnectionListener& listener_;
    ConnectionScript script_;
    std::optional<std::string> uri_;
    std::optional<std::string> proxyType_;
    std::optional<int32_t> maxPeers_;
    std::atomic<State> state_ {kNew};
    std::string nearId_;

    RtmfpSignatureCodec codec_;
    RtmfpCryptoProvider* crypto_ = nullptr;
    RtmfpEngine* engine_ = nullptr;
    RtmfpGroupManager* groupManager_ = nullptr;
    std::string turnProxy_;
    RtmfpTurnClient* relay_ = nullptr;
    uint32_t serverKeepalive_ = kInitialServerKeepalive;
    std::atomic<uint64_t> datagramsSent_ {0};
    uint32_t closingSince_ = 0;
    const uint64_t clockStart_;

    bool serverless_ = true;
    // The server accepted the connect.
    std::atomic<bool> established_ {false};
    // Network thread: the command flow to the server, the server's flow back, what waits for the
    // command flow to open, and the server's peer ID in hexadecimal once it did.
    RtmfpSendFlow* serverFlow_ = nullptr;
    RtmfpRecvFlow* serverReturn_ = nullptr;
    WaitingMessages serverWaiting_;
    std::string serverPeerId_;
    // The server's URL and addresses, which name its session for every flow opened to it.
    std::string serverUrl_;
    std::vector<std::array<uint8_t, RtmfpSocketAddress::StorageBytes>> serverAddresses_;
    // The streams through the server.
    std::unique_ptr<RtmfpServerStreams> serverStreams_;
    // Player's thread: calls with a responder by transaction (the responders stay alive in the
    // script object), and the next transaction (the connect takes 1).
    std::vector<std::pair<int32_t, vm::Atom>> pendingCalls_;
    int32_t nextTransaction_ = 2;

    std::thread thread_;
    std::thread::id threadId_;
    std::mutex callsLock_;
    std::deque<std::shared_ptr<Call>> calls_;
    pthread_mutex_t doneLock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t doneSignal_ = PTHREAD_COND_INITIALIZER;

    std::mutex statusLock_;
    std::deque<PendingStatus> statuses_;
    // The joined groups and group streams by their number; player's thread.
    std::map<uint64_t, RtmfpStatusTarget*> targets_;
    uint64_t nextTarget_ = 1;
    bool closedTargetsPending_ = false;

    // Direct streams by their number, and the peers they accepted; player's thread.
    std::map<uint64_t, RtmfpPeerStream*> peerStreams_;
    int32_t acceptedPeers_ = 0;
    // While a publisher's script side decides on a peer, the stream made for that peer's ID takes
    // the peer's link.
    struct Offer {
        uint64_t link = 0;
        std::string farId;
        uint64_t adopted = 0;
    } offer_;
    // Network thread; numbers are drawn on either thread.
    std::map<uint64_t, PeerLink> links_;
    std::atomic<uint64_t> nextLink_ {1};
};

} // namespace net::p2p
