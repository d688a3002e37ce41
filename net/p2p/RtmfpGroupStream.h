#pragma once

#include "net/p2p/RtmfpGroupMember.h"
#include "net/p2p/RtmfpStreamPeer.h"

#include <cstdint>
#include <string>

namespace net::p2p {

// A script NetStream whose name is a group specifier: it publishes or plays a multicast stream of
// that group through a group handle of its own. What it sends travels as flow messages (type,
// timestamp, values) in the group's media fragments; what it plays comes back as data messages
// for its client, in order.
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
    void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>&) override
    {
        listener_.status(code, level, {});
    }
    void deliverData(uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp) override;
    void tellClosed() override { listener_.streamClosed(); }

    // --- RtmfpStreamPeer ---
    void close() override;
    void send(const vm::Atom* arguments, int32_t count) override;
    void streamCommand(const std::string& name, const vm::Atom* values, int32_t count) override;

    StreamListener& listener_;
    bool publishing_ = false;
    // On the connection's clock, in seconds.
    double publishedAt_ = 0;
    bool playing_ = false;
    // Network thread.
    std::string played_;
};

} // namespace net::p2p
