#pragma once

#include "net/StreamEngine.h"
#include "net/p2p/RtmfpGroupMember.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace net::p2p {

// One script NetGroup on an RTMFP connection: its operations run on the connection's network
// thread against the group handle, and the group's events come back as status queue entries.
class RtmfpNetGroup final : public GroupPeer, public RtmfpGroupMember {
public:
    RtmfpNetGroup(RtmfpConnection& connection, GroupListener& listener);
    ~RtmfpNetGroup() override;
    RtmfpNetGroup(const RtmfpNetGroup&) = delete;
    RtmfpNetGroup& operator=(const RtmfpNetGroup&) = delete;

    // On the network thread: joins the group; false when the specifier names none.
    bool joinGroup(const std::string& specifier);

    // --- GroupPeer ---
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override;
    std::optional<std::array<double, 8>> statistics() const override;
    std::string localCoverage(bool from) const override;
    std::string groupAddressOf(const std::string& peerID) const override;


private:
    // --- RtmfpStatusTarget ---
    void deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>& fields) override;
    void streamEnded(const void* group, const std::string& name) override;
    void tellClosed() override { listener_.groupClosed(); }
    // The handle and the requests it was asked go.
    void leave() override;

    vm::Atom text(const char* value) const;
    vm::Atom post(vm::Atom message);
    vm::Atom routed(const vm::Atom* arguments, int32_t count, bool nearest);
    void queue(const char* code, std::vector<StatusField> fields = {});

public:
    // --- RtmfpGroupHandleListener, on the network thread ---
    void onNeighborConnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peerId) override;
    void onNeighborDisconnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peerId) override;
    void onLocalCoverageChanged(RtmfpGroupHandle*, void*) override;
    void onStreamPublished(RtmfpGroupHandle*, void*, const std::string& name) override;
    void onStreamUnpublished(RtmfpGroupHandle*, void*, const std::string& name) override;
    void onPosting(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length) override;
    void onRoutedMessage(RtmfpGroupHandle*, void*, const std::string& from, bool fromLocal, const uint8_t* bytes,
                         size_t length) override;
    void onFetchSent(RtmfpGroupHandle*, void*, uint64_t index) override;
    void onFetchFailed(RtmfpGroupHandle*, void*, uint64_t index) override;
    void onObjectRequested(RtmfpGroupHandle*, void*, uint64_t index, RtmfpObjectRequest* request) override;
    void onFetchResult(RtmfpGroupHandle*, void*, uint64_t index, const uint8_t* bytes, size_t length) override;

private:
    GroupListener& listener_;
    // The group layer's group, set by the join; player's thread reads it after.
    const void* group_ = nullptr;
    // Streams told unpublished since they were last told published.
    std::set<std::string> unpublished_;
    // Network thread.
    std::map<int32_t, RtmfpObjectRequest*> requests_;
    int32_t nextRequest_ = 1;
};

} // namespace net::p2p
