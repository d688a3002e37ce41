#pragma once

#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/stream/NetStreamCore.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace net {
class RtmfpFlow;
class RtmfpRecvFlow;
class RtmfpSendFlow;
}

namespace net::p2p {

class RtmfpConnection;

// The streams an "rtmfp://" connection plays and publishes through its server. Each is the engine
// of a server stream; what it sends leaves on flows of the server's session, one a kind (sound,
// pictures, data and commands) for each stream, and what the server sends back on flows that
// answer those reaches the stream of their id. The stream list and the player's side run on the
// player's thread, the flows on the connection's network thread.
class RtmfpServerStreams final : public stream::StreamConnection {
public:
    explicit RtmfpServerStreams(RtmfpConnection& connection);
    ~RtmfpServerStreams() override;
    RtmfpServerStreams(const RtmfpServerStreams&) = delete;
    RtmfpServerStreams& operator=(const RtmfpServerStreams&) = delete;

    // --- player's thread ---
    std::unique_ptr<StreamPeer> create(StreamListener& listener);
    // The frame's work of every stream, after the connection's own.
    void service();
    // The connection closed: the streams send nothing more and hear so at the next service.
    void detachAll();
    // The connection object goes first.
    void forgetAll();

    // --- network thread ---
    // The flow the server opened answers one of a stream's: taken when it is.
    bool accept(RtmfpRecvFlow* flow);
    void receive(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    void writable(RtmfpSendFlow* flow);
    void flowClosed(RtmfpFlow* flow);
    // Every flow closes.
    void dropFlows();
    // Whether the flow is one of the streams'.
    static bool owns(void* context);

    // --- stream::StreamConnection ---
    uint32_t now() const override;
    vm::Toplevel* toplevel() const override;
    uint32_t objectEncoding() const override;
    rtmp::ChunkWriter* writer() override { return &writer_; }
    void wakeTransport() override;
    int32_t registerCall(vm::Atom responder) override;
    bool takeCall(int32_t transaction, vm::Atom& responder) override;
    void respond(vm::Atom responder, bool isStatus, vm::Atom value) override;
    void sendConnectionCommand(const std::vector<uint8_t>& values, uint32_t streamId) override;
    void streamIdChanged() override {}
    std::string connectionUri() const override;
    int32_t contentVersion() const override;
    void removeStream(stream::NetStreamCore& stream) override;

private:
    // A stream's flows to the server and the server's flows back, which meet at its syncs.
    struct Flows {
        StreamFlows sending;
        std::vector<RtmfpRecvFlow*> in;
        FlowSyncMeeting meeting;
    };
    // Network thread: what the streams queued goes on their flows.
    void pump();
    void closeFlows(Flows& flows);
    void route(media::StreamMessage* message);
    void send(uint32_t streamId, size_t kind, std::vector<uint8_t> message, bool expiring);
    void deliver(uint32_t streamId, const FlowMessage& message);

    RtmfpConnection& connection_;
    rtmp::ChunkWriter writer_;
    std::mutex streamsLock_;
    std::vector<stream::NetStreamCore*> streams_;
    std::vector<stream::NetStreamCore*> closed_;
    // Under the lock: each numbered stream's settings as the player's thread last read them.
    std::map<uint32_t, StreamReliability> reliability_;
    // Network thread.
    std::map<uint32_t, Flows> flows_;
};

} // namespace net::p2p
