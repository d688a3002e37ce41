#pragma once

// Serverless RTMFP connections as tests, fuzz targets and benchmarks drive them without a player:
// a listener that hears nothing, and a member of one posting group that records what it hears.

#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpNetGroup.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpTurnClient.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net::p2p::testing {

class SilentConnectionListener : public ConnectionListener {
public:
    ConnectionScript connectionScript() override { return {}; }
    void status(const std::string&, const std::string&, const std::string&) override {}
    void statusInfo(vm::Atom) override {}
    bool serverCall(const std::string&, const vm::Atom*, int32_t, vm::Atom&) override { return false; }
    bool respond(vm::Atom, bool, vm::Atom) override { return false; }
    void sharedObjectMessage(int32_t, const uint8_t*, size_t) override {}
    void connectionClosed() override {}
    void routeTaken(const std::string&, int32_t, const std::vector<std::pair<std::string, std::string>>&) override {}
};

// The group joined on `connection` learns the member `other` at its loopback port, as an announced
// member is learned.
inline void learnMember(RtmfpConnection& connection, RtmfpNetGroup& group, RtmfpConnection& other)
{
    std::vector<uint8_t> id;
    const std::string& hex = other.nearId();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        id.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    RtmfpBuffer epd;
    appendOption(15, id.data(), uint32_t(id.size()), &epd);
    const uint16_t port = other.localPort(RtmfpUdpHost::IPv4Interface);
    const uint8_t address[16] = {16, 2, uint8_t(port >> 8), uint8_t(port), 127, 0, 0, 1};
    connection.callOnNetworkThread([&] {
        const uint8_t* where[] = {address};
        group.handle()->mesh()->learnPeer(epd.data(), epd.length(), where, 1, 0);
    });
}

// A serverless connection and one posting group on it.
struct Member final : SilentConnectionListener, GroupListener {
    explicit Member(std::string turnProxy = {}) : connection(*this, std::move(turnProxy))
    {
        const std::string url = "rtmfp:";
        connection.connect(&url, nullptr, 0);
        peer = connection.joinGroup("G:010001030102", *this);
        group = static_cast<RtmfpNetGroup*>(peer.get());
    }
    using SilentConnectionListener::status;
    void status(const std::string& code, const std::string&, const std::string&, const std::vector<StatusField>& fields) override
    {
        if (code == "NetGroup.Neighbor.Connect")
            ++neighbors;
        if (code != "NetGroup.Posting.Notify")
            return;
        postings.emplace_back(fields.front().bytes.begin(), fields.front().bytes.end());
        if (onPosting)
            onPosting(postings.back());
    }
    void groupClosed() override {}

    // Learns the other's peer ID at its loopback port, as an announced member is learned.
    void learn(Member& other) { learnMember(connection, *group, other.connection); }
    // Posts without waiting for the network thread.
    void post(std::string text)
    {
        connection.queueOnNetworkThread([this, text = std::move(text)] {
            group->handle()->post(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
        });
    }
    bool relayed()
    {
        bool allocated = false;
        connection.callOnNetworkThread([&] { allocated = connection.relay() && connection.relay()->isAllocated(); });
        return allocated;
    }

    RtmfpConnection connection;
    std::unique_ptr<GroupPeer> peer;
    RtmfpNetGroup* group = nullptr;
    int neighbors = 0;
    std::vector<std::string> postings;
    // Called with each posting heard, on the thread that services the connection.
    std::function<void(const std::string&)> onPosting;
};

} // namespace net::p2p::testing
