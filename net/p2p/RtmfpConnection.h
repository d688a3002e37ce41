#pragma once

#include "net/ConnectionEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"

#include <pthread.h>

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
}

namespace net::p2p {

// What the connection's status queue delivers to: the script side of a NetGroup or of a stream in
// a group, numbered by the connection.
class RtmfpStatusTarget {
public:
    virtual ~RtmfpStatusTarget() = default;
    virtual void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>& fields) = 0;
    // A data message of a stream (its values, type 18 or 15 payload).
    virtual void deliverData(uint8_t type, const std::vector<uint8_t>& payload) { (void)type, (void)payload; }
    // A stream of the group `group` (the group layer's) ended where it was played.
    virtual void streamEnded(const void* group, const std::string& name) { (void)group, (void)name; }
    // On the network thread: what it joined goes.
    virtual void leave() = 0;
    // The connection closed: the group layer went with it; `tellClosed` tells the script side.
    virtual void connectionClosed() = 0;
    virtual void tellClosed() = 0;
    // The connection itself goes first.
    virtual void forgetConnection() = 0;
};

// A NetConnection over the secure peer-to-peer transport. Serverless ("rtmfp:" alone), it is
// connected at once and serves peer groups. The engine, its sockets and the group manager live on
// the connection's network thread; the player's thread reaches them through synchronous calls (which
// give up after 5 s when the thread no longer answers) or queued work, and hears back through the
// status queue it drains each frame.
class RtmfpConnection final : public HandedConnection, public RtmfpUdpHost, private RtmfpFlowListener {
public:
    enum State : int32_t { kNew = 0, kOpen = 1, kClosing = 2, kClosed = 3 };
    static constexpr uint32_t kCallLimitMs = 5000;
    static constexpr uint32_t kInitialServerKeepalive = 90000;
    static constexpr uint32_t kSessionTimeout = 45000;
    static constexpr uint32_t kPeerKeepalive = 20000;

    // `turnProxy` ("host" or "host:port", port 3478 by default) relays the sessions; none when empty.
    explicit RtmfpConnection(ConnectionListener& listener, std::string turnProxy = {});
    ~RtmfpConnection() override;
    RtmfpConnection(const RtmfpConnection&) = delete;
    RtmfpConnection& operator=(const RtmfpConnection&) = delete;

    // --- ConnectionPeer ---
    ConnectAnswer connect(const std::string* url, const vm::Atom* arguments, int32_t count) override;
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override;
    QueryAnswer query(int32_t number) override;
    void queueSharedObjectMessage(int32_t, std::vector<uint8_t>) override {}
    bool isConnected() const override { return state_ == kOpen; }
    std::optional<std::string> uri() const override { return uri_; }
    std::optional<std::string> proxyType() const override { return proxyType_; }
    void setProxyType(const std::string& type) override { proxyType_ = type; }
    std::optional<int32_t> maxPeerConnections() const override { return maxPeers_; }
    void setMaxPeerConnections(int32_t count) override { maxPeers_ = count; }
    bool hasServer() const override { return false; }
    bool isPeerToPeer() const override { return state_ == kOpen; }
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
    void queueData(uint64_t target, uint8_t type, std::vector<uint8_t> payload);
    // Every target hears that the stream `name` of the group `group` ended.
    void queueStreamEnd(const void* group, std::string name);
    uint64_t addTarget(RtmfpStatusTarget& target);
    void forgetTarget(uint64_t number);
    State state() const { return state_; }
    const std::string& nearId() const { return nearId_; }

    // --- on the network thread ---
    // What became of one flow message.
    enum class Received { kIgnored, kKeepalive, kFlowSync, kDelivered, kDropped };
    // A message of a flow (null: one of the connection's own flows, as its tests and fuzzer feed it).
    Received receiveFlowMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    RtmfpEngine* engine() const { return engine_; }
    RtmfpGroupManager* groupManager() const { return groupManager_; }
    uint32_t serverKeepalive() const { return serverKeepalive_; }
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
        // With a group, the end of its stream named by the code.
        const void* endedGroup = nullptr;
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

    // --- RtmfpFlowListener ---
    void onMessage(RtmfpRecvFlow* flow, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override;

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
};

} // namespace net::p2p
