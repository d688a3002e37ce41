#pragma once

#include "net/p2p/RtmfpGroupMember.h"
#include "net/p2p/RtmfpStreamPeer.h"

#include <cstdint>
#include <string>

namespace net::p2p {

// A script NetStream whose name is a group specifier: it publishes or plays a multicast stream of
// that group through a group handle of its own. What it sends (data, its camera's pictures and its
// microphone's sound) travels as flow messages (type, timestamp, payload) in the group's media
// fragments; what it plays comes back in order, data for its client and media for its engine.
class RtmfpGroupStream final : public RtmfpStreamPeer, public RtmfpGroupMember {
public:
    RtmfpGroupStream(RtmfpConnection& connection, StreamListener& listener);
    RtmfpGroupStream(const RtmfpGroupStream&) = delete;
    RtmfpGroupStream& operator=(const RtmfpGroupStream&) = delete;

    // --- StreamPeer ---
    bool hasConnection() const override { return connection_ != nullptr; }
    std::optional<std::array<double, 19>> multicastStatistics() const override;
    bool publishesPeerToPeer() const override { return false; }
    std::optional<double> multicastSetting(int32_t index) const override;
    void setMulticastSetting(int32_t index, double value) override;

    // --- RtmfpGroupHandleListener, on the network thread ---
    void onStreamMessage(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length, uint64_t, uint64_t) override;
    void onStreamReset(RtmfpGroupHandle*, void*) override;
    // Event 0: the stream played ended.
    void onStreamEvent(RtmfpGroupHandle*, void*, int64_t value) override;

private:
    // --- RtmfpStatusTarget ---
    // The engine starts playing at "NetStream.Play.Start", and tells it.
    void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>&) override;
    void deliverData(uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp) override;
    void tellClosed() override { listener_.streamClosed(); }

    void connectionClosed() override;
    void forgetConnection() override;
    void service() override { serviceMedia(); }

    // --- RtmfpStreamPeer ---
    void close() override;
    void send(const vm::Atom* arguments, int32_t count) override;
    void streamCommand(const std::string& name, const vm::Atom* values, int32_t count) override;
    // Stamped from the start of publishing, as data is.
    void sendMedia(uint8_t type, const uint8_t* payload, size_t length, double clock) override;
    // A flow message for the group's members.
    void publishMessage(std::vector<uint8_t> message);

    StreamListener& listener_;
    bool publishing_ = false;
    // On the connection's clock, in seconds.
    double publishedAt_ = 0;
    bool playing_ = false;
    // Network thread.
    std::string played_;
};

} // namespace net::p2p
