#pragma once

#include "net/ConnectionEngine.h"
#include "net/rtmp/StreamRouter.h"
#include "net/stream/NetStreamCore.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace media {
class StreamMessage;
}

namespace vm {
class AtomList;
}

namespace net {
class RemotingPacket;
}

namespace net::rtmp {

class NetConnectionIO;
class RtmpConnectionEngine;
class StreamMessageQueue;

// The connection core of one script NetConnection over RTMP: the connect command and its reply,
// numbered calls matched to their responders, server calls run on the client and answered, and
// every outcome as a status. The transport works on its own threads; everything here runs on the
// player's thread, in the engine's service of each frame.
class RtmpConnection final : public ConnectionPeer, private StreamRouter, private stream::StreamConnection {
public:
    RtmpConnection(RtmpConnectionEngine& engine, ConnectionListener& listener);
    ~RtmpConnection() override;

    // --- ConnectionPeer ---
    ConnectAnswer connect(const std::string* url, const vm::Atom* arguments, int32_t count) override;
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override;
    QueryAnswer query(int32_t number) override;
    void queueSharedObjectMessage(int32_t type, std::vector<uint8_t> message) override;
    bool isConnected() const override { return handed_ ? handed_->isConnected() : connected_; }
    std::optional<std::string> uri() const override { return handed_ ? handed_->uri() : uri_; }
    std::optional<std::string> proxyType() const override { return proxyType_; }
    void setProxyType(const std::string& type) override { proxyType_ = type; }
    std::optional<int32_t> maxPeerConnections() const override { return maxPeers_; }
    void setMaxPeerConnections(int32_t count) override;
    bool hasServer() const override { return !handed_ && !connectionless_; }
    bool isPeerToPeer() const override { return handed_ && handed_->isPeerToPeer(); }
    // The core an "rtmfp:" connection was handed to; null for any other.
    HandedConnection* handed() const { return handed_.get(); }
    // A server stream of a connected server connection, a stream of a connection without a server,
    // or one of the peer-to-peer core.
    std::unique_ptr<StreamPeer> createStream(const std::string* peerID, StreamListener& listener) override;
    bool attachStream(StreamPeer& stream) override;
    // Groups are the peer-to-peer core's.
    std::unique_ptr<GroupPeer> joinGroup(const std::string& specifier, GroupListener& listener) override;

    // The frame's service: queued statuses, then up to 16 commands and 16 shared-object messages,
    // then the end of a transport that closed.
    void service();
    // The device's network changed: a connection made or being made says so. The link stays: this
    // platform reports no local address of a stream, and an address it does not know counts as
    // still local.
    void networkChanged();
    // While the player is paused (the application in the background) the transport reads nothing
    // and each stream has asked the server to stop sending; resumed, they ask it to send again.
    void suspend(bool suspended);
    // The remoting requests still waiting for their gateway's answer.
    size_t remotingRequestsOutstanding() const { return remotingRequests_.size(); }
    // The movie whose code connected (null before a connect).
    const void* movie() const { return script_.movie; }
    // The player closes: the transport ends without a word to script, and the connection, which
    // may outlive the engine, no longer reaches it.
    void engineEnding();
    // The ports the transport tried (the last transport's once it ended), for tests and logs.
    std::string transportAttempts() const;
    // The live transport (null without one): what it carried so far, for tests and logs.
    const NetConnectionIO* transport() const { return io_.get(); }

private:
    enum : int32_t { kClose = 1, kCall = 2, kAddHeader = 3 };
    struct RemotingRequest;
    struct LocalStatus {
        std::string code;
        std::string level;
        std::string description;
        bool closes = false;
    };

    void endTransport();
    // Connected to a server, with a transport: server streams may ride on it.
    bool carriesServerStreams() const { return !handed_ && !connectionless_ && connected_ && io_; }
    stream::NetStreamCore* findStream(const StreamPeer& peer);
    // The connection closed: its streams go, their script sides told at the next service.
    void closeStreams();
    // Messages for a stream id no stream has yet wait here until a stream takes that id.
    void releaseOrphans();
    void notifyClosedStreams();
    bool hasStreams();
    void serviceStreams();

    // --- StreamRouter, on the receive thread ---
    void routeStreamMessage(media::StreamMessage* message) override;
    void routeStreamEvent(uint16_t event, uint32_t streamId) override;

    // --- StreamConnection ---
    uint32_t now() const override;
    vm::Toplevel* toplevel() const override { return script_.toplevel; }
    uint32_t objectEncoding() const override { return script_.objectEncoding; }
    ChunkWriter* writer() override;
    void wakeTransport() override;
    int32_t registerCall(vm::Atom responder) override;
    bool takeCall(int32_t transaction, vm::Atom& responder) override;
    void respond(vm::Atom responder, bool isStatus, vm::Atom value) override { listener_.respond(responder, isStatus, value); }
    bool responderHandles(vm::Atom responder, bool isStatus) override { return listener_.responderHandles(responder, isStatus); }
    void sendConnectionCommand(const std::vector<uint8_t>& values, uint32_t streamId) override;
    // The messages that came for the stream's id before the server's answer named it go to it.
    void streamIdChanged() override;
    std::string connectionUri() const override { return uri_.value_or(std::string()); }
    int32_t contentVersion() const override { return script_.contentVersion; }
    int32_t serverCapabilities() const override { return serverCapabilities_; }
    void removeStream(stream::NetStreamCore& stream) override;
    void linkStream(stream::NetStreamCore& stream) override;
    diag::Telemetry* telemetry() const override;
    bool serverless() const override { return connectionless_; }
    // Remoting over HTTP: the frame's calls go in one request; answers are read as they come.
    vm::Atom remotingCommand(int32_t method, const vm::Atom* arguments, int32_t count);
    void flushRemoting();
    void finishRemotingRequests();
    void endRemoting();
    bool dispatchRemoting(const std::string& uri, vm::Atom value, bool isBody, std::vector<int32_t>& answered);
    void queueStatus(std::string code, std::string level, std::string description = {}, bool closes = false);
    void deliverStatuses();
    void dispatchStatus(const std::string& code, const std::string& level, const std::string& description);
    void dispatchInfo(vm::Atom info);
    // False when the message is dropped and the frame's commands end.
    bool handleCommand(media::StreamMessage& message);
    bool handleConnectReply(bool accepted, vm::AtomList& values);
    void answerServerCall(const std::string& name, double transaction, vm::AtomList& values);
    // A command message of the values, type 17 under object encoding 3, else 20.
    media::StreamMessage* commandMessage(const std::vector<uint8_t>& values) const;
    uint32_t objectEncodingOf(vm::Atom info);

    RtmpConnectionEngine& engine_;
    ConnectionListener& listener_;
    std::unique_ptr<StreamMessageQueue> commands_;
    std::unique_ptr<NetConnectionIO> io_;
    std::string lastAttempts_;
    std::unique_ptr<RemotingPacket> remoting_;
    // An "rtmfp:" connection: every call goes to its core.
    std::unique_ptr<HandedConnection> handed_;
    std::string remotingHost_;
    int32_t remotingPort_ = 0;
    std::string remotingPath_;
    bool remotingSecure_ = false;
    std::vector<std::unique_ptr<RemotingRequest>> remotingRequests_;
    std::optional<std::string> uri_;
    std::optional<std::string> proxyType_;
    std::optional<int32_t> maxPeers_;
    std::deque<LocalStatus> statuses_;
    // The live streams; the receive thread reads the list under its lock.
    std::mutex streamsLock_;
    std::vector<stream::NetStreamCore*> streams_;
    // Received for stream ids no stream has (yet), in the order they came; under the same lock.
    std::vector<media::StreamMessage*> orphans_;
    size_t orphanBytes_ = 0;
    // Streams of a closed transport whose script sides are still to be told.
    std::vector<stream::NetStreamCore*> closedStreams_;
    // Calls with a responder, by transaction id; their responders stay alive in the script object.
    std::vector<std::pair<int32_t, vm::Atom>> pendingCalls_;
    ConnectionScript script_;
    int32_t transactions_ = 1;
    int32_t serverCapabilities_ = 0;
    bool connected_ = false;
    bool connectionless_ = false;
    bool inStatusDispatch_ = false;
    // The connection's end has been told: the transport goes without another status.
    bool endReported_ = false;
    // The transport ended and its end was told; the streams keep the connection.
    bool keptForStreams_ = false;
    bool suspended_ = false;
    bool engineGone_ = false;
    // Counts the transports ended: script run from a handler may close or connect again under the caller.
    uint32_t transportsEnded_ = 0;
};

} // namespace net::rtmp
