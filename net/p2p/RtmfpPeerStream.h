#pragma once

#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/p2p/RtmfpStreamPeer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace net::p2p {

// A script NetStream on an RTMFP connection that streams straight between two peers, without a
// group: a direct publisher ("directConnections") whose sends reach every peer it accepted, a
// player of another peer's stream (named by that peer's ID), or, on the publisher's side, the
// stream of one peer that plays it. Each peer it streams with is one link of the connection: a
// flow each way for commands and data, and one for each kind of media the publisher sends, which
// live on the network thread. A publisher sends its camera's pictures and its microphone's sound
// to each peer it serves; a player plays them through a stream engine of its own, as a stream
// through a server plays what the server sends.
class RtmfpPeerStream final : public RtmfpStreamPeer, private RtmfpStatusTarget {
public:
    enum class Role { kPublisher, kPlayer, kSubscriber };

    // A subscriber is made for the link the connection accepted from the peer `farId`.
    RtmfpPeerStream(RtmfpConnection& connection, StreamListener& listener, Role role, std::string farId, uint64_t link = 0);
    ~RtmfpPeerStream() override;
    RtmfpPeerStream(const RtmfpPeerStream&) = delete;
    RtmfpPeerStream& operator=(const RtmfpPeerStream&) = delete;

    Role role() const { return role_; }
    uint64_t number() const { return number_; }
    // The name a publisher publishes ("/" first), empty while it publishes none.
    const std::string& publishedName() const { return published_; }
    // A peer asks to play what this publisher publishes: its script side decides.
    bool askPeerConnect(const std::string& farId) { return listener_.peerConnect(farId); }
    // The peer on `link` plays what this publisher publishes, heard through the subscriber stream
    // numbered `stream` (0: none), whose time counts from now.
    void addSubscriber(uint64_t link, uint64_t stream);
    // A subscriber that a publisher let go when it stopped publishing, still linked to its peer,
    // waits for `name` to be published again.
    bool awaits(const std::string& name) const { return role_ == Role::kSubscriber && !running_ && !links_.empty() && played_ == name; }
    // This publisher's script side decides on such a subscriber; `accepted`, it is served again
    // and its time runs on from where it stood, else its peer hears "NetStream.Play.Failed".
    bool askPeerReconnect(RtmfpPeerStream& subscriber) { return listener_.peerReconnect(subscriber.listener_); }
    void takeBack(RtmfpPeerStream& subscriber, bool accepted);
    // The peer on `link` stops playing this publisher's stream: it hears "NetStream.Play.Stop", as
    // does this stream's script side. False when this publisher does not serve it.
    bool stopSubscriber(uint64_t link);
    // The peer's link went: a subscriber or player stream tells its script side.
    void linkClosed(uint64_t link);
    // Sound packets (kind 0) or pictures (1) this publisher sent its peers, one count for each peer.
    int32_t mediaSent(size_t kind) const { return mediaSent_[kind]; }

    // --- StreamPeer ---
    bool hasConnection() const override { return connection_ != nullptr; }
    std::optional<std::array<double, 19>> multicastStatistics() const override { return std::nullopt; }
    bool publishesPeerToPeer() const override { return role_ == Role::kPublisher && !published_.empty(); }
    std::optional<double> multicastSetting(int32_t) const override { return std::nullopt; }
    void setMulticastSetting(int32_t, double) override {}
    bool servesPeer(const StreamPeer& subscriber) const override;
    // A publisher keeps its sample access, which the peers it accepts hear first.
    bool flag(Flag which) const override;
    bool setFlag(Flag which, bool value) override;
    std::vector<uint8_t> sampleAccessMessage() const;

private:
    // --- RtmfpStatusTarget ---
    void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>& fields) override;
    // A message of the peer's flow: a command ("onStatus") or a data message.
    void deliverData(uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp) override;
    void leave() override {}
    void connectionClosed() override;
    void tellClosed() override { listener_.streamClosed(); }
    void forgetConnection() override;
    // The microphone's packets go to the peers; a player plays what came.
    void service() override { serviceMedia(); }

    // --- RtmfpStreamPeer ---
    void close() override;
    void send(const vm::Atom* arguments, int32_t count) override;
    void streamCommand(const std::string& name, const vm::Atom* values, int32_t count) override;
    // The far peer's ID and the nonces, the publisher's buffer time; a player's engine answers
    // the rest.
    vm::Atom otherCommand(int32_t method, const vm::Atom* arguments, int32_t count) override;

    void publish(const std::string& name);
    // Start, length and reset, when given, travel after the name; start and length in seconds.
    void play(const vm::Atom* values, int32_t count);
    // The links this stream streams on, as far as they are its own.
    std::vector<uint64_t> ownLinks() const;
    std::vector<uint64_t> subscriberLinks() const;
    // A status of this stream for its script side, at the next service.
    void tell(const std::string& code, const std::string& level, const std::string& description = {});
    // A command of a player to the publisher it plays: its name, 0, null, then the values.
    void sendToPublisher(const std::string& name, const vm::Atom* values, int32_t count);
    // A subscriber's peer pauses (true), resumes (false) or toggles (undefined).
    void answerPause(vm::Atom paused);
    // A player's play of false: the publisher lets it go and stays linked.
    void stopPlaying();
    // The peer on `link` no longer plays from this publisher: its subscriber stream's time stands.
    void dropSubscriber(uint64_t link);
    // Publishing, playing or being played begins or ends on the connection's clock; script's `time`
    // counts between the two.
    void begin();
    void end();
    void resume();
    double streamTime() const;
    // The stream's time at the connection's clock reading `clock`, in ms.
    uint32_t stampAt(double clock) const;
    // A media message to each peer served that takes its kind, stamped on the time of its stream
    // at `clock`. Pictures go to a peer from a key frame on.
    void sendMedia(uint8_t type, const uint8_t* payload, size_t length, double clock) override;
    // Whether a camera or microphone has anybody to send to, as their threads read it.
    void updateSending();
    // A subscriber's peer turns its sound or pictures on or off.
    void answerReceive(bool audio, vm::Atom value);

    RtmfpConnection* connection_;
    StreamListener& listener_;
    const Role role_;
    const std::string farId_;
    const uint64_t number_;
    std::string published_;
    // The name a subscriber's peer plays; cleared when the peer stops.
    std::string played_;
    // A player's or subscriber's one link; a publisher's accepted peers, each with the number of
    // the stream that hears it.
    std::vector<uint64_t> links_;
    struct Subscriber {
        uint64_t link;
        uint64_t stream;
    };
    std::vector<Subscriber> subscribers_;
    // Seconds on the connection's clock: the time base (the start of publishing, playing or being
    // played) and the unlink time (its end), while it does not run.
    bool audioSampleAccess_ = false;
    bool videoSampleAccess_ = false;
    double timeBase_ = 0;
    double unlinkTime_ = 0;
    bool running_ = false;
    // A subscriber whose peer paused hears nothing of its publisher.
    bool paused_ = false;
    // A subscriber's peer takes sound and pictures while these are on; its pictures begin at a key
    // frame.
    bool receiveAudio_ = true;
    bool receiveVideo_ = true;
    bool awaitsKeyFrame_ = true;
    // What the publisher asks of its messages' delivery.
    StreamReliability reliability_;
    std::array<int32_t, 2> mediaSent_ {};
};

} // namespace net::p2p
