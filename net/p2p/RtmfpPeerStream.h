#pragma once

#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpStreamPeer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace net::p2p {

// A script NetStream on an RTMFP connection that streams straight between two peers, without a
// group: a direct publisher ("directConnections") whose sends reach every peer it accepted, a
// player of another peer's stream (named by that peer's ID), or, on the publisher's side, the
// stream of one peer that plays it. Each peer it streams with is one link of the connection: a
// flow each way, which live on the network thread.
class RtmfpPeerStream final : public RtmfpStreamPeer, private RtmfpStatusTarget {
public:
    enum class Role { kPublisher, kPlayer, kSubscriber };
    enum PeerCommand : int32_t { kGetFarID = 340, kGetNearNonce = 341, kGetFarNonce = 342 };

    // A subscriber is made for the link the connection accepted from the peer `farId`.
    RtmfpPeerStream(RtmfpConnection& connection, StreamListener& listener, Role role, std::string farId, uint64_t link = 0);
    ~RtmfpPeerStream() override;
    RtmfpPeerStream(const RtmfpPeerStream&) = delete;
    RtmfpPeerStream& operator=(const RtmfpPeerStream&) = delete;

    Role role() const { return role_; }
    uint64_t number() const { return number_; }
    // A name published or played, as streams compare them: "/" first.
    static std::string streamName(const std::string& name);
    // The name a publisher publishes ("/" first), empty while it publishes none.
    const std::string& publishedName() const { return published_; }
    // A peer asks to play what this publisher publishes: its script side decides.
    bool askPeerConnect(const std::string& farId) { return listener_.peerConnect(farId); }
    // The link of the peer who plays this publisher's stream is one of its subscribers.
    void addSubscriber(uint64_t link) { subscribers_.push_back(link); }
    // The peer's link went: a subscriber or player stream tells its script side.
    void linkClosed(uint64_t link);

    // --- StreamPeer ---
    bool hasConnection() const override { return connection_ != nullptr; }
    std::optional<std::array<double, 19>> multicastStatistics() const override { return std::nullopt; }
    bool publishesPeerToPeer() const override { return role_ == Role::kPublisher && !published_.empty(); }
    std::optional<double> multicastSetting(int32_t) const override { return std::nullopt; }
    void setMulticastSetting(int32_t, double) override {}

private:
    // --- RtmfpStatusTarget ---
    void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>&) override
    {
        listener_.status(code, level, {});
    }
    // A message of the peer's flow: a command ("onStatus") or a data message.
    void deliverData(uint8_t type, const std::vector<uint8_t>& payload) override;
    void leave() override {}
    void connectionClosed() override { links_.clear(), subscribers_.clear(); }
    void tellClosed() override { listener_.streamClosed(); }
    void forgetConnection() override { connection_ = nullptr; }

    // --- RtmfpStreamPeer ---
    void close() override;
    void send(const vm::Atom* arguments, int32_t count) override;
    void streamCommand(const std::string& name, const vm::Atom* values, int32_t count) override;
    // The far peer's ID and the nonces.
    vm::Atom otherCommand(int32_t method) override;

    void publish(const std::string& name);
    // Start, length and reset, when given, travel after the name; start and length in seconds.
    void play(const vm::Atom* values, int32_t count);
    // The links this stream streams on, as far as they are its own.
    std::vector<uint64_t> ownLinks() const;

    RtmfpConnection* connection_;
    StreamListener& listener_;
    const Role role_;
    const std::string farId_;
    const uint64_t number_;
    std::string published_;
    // A player's or subscriber's one link; a publisher's accepted peers.
    std::vector<uint64_t> links_;
    std::vector<uint64_t> subscribers_;
};

} // namespace net::p2p
