#pragma once

#include "net/StreamEngine.h"
#include "net/p2p/GroupSpecifier.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace net::p2p {

class RtmfpConnection;

// One script NetGroup on an RTMFP connection: its operations run on the connection's network
// thread against the group handle, and the group's events come back as status queue entries.
class RtmfpNetGroup final : public GroupPeer, public RtmfpGroupHandleListener {
public:
    RtmfpNetGroup(RtmfpConnection& connection, uint64_t number, GroupListener& listener);
    ~RtmfpNetGroup() override;
    RtmfpNetGroup(const RtmfpNetGroup&) = delete;
    RtmfpNetGroup& operator=(const RtmfpNetGroup&) = delete;

    // On the network thread: joins the group; false when the specifier names none.
    bool join(const std::string& specifier);
    // On the network thread: the handle closes and goes.
    void leave();

    // --- GroupPeer ---
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override;
    std::optional<std::array<double, 8>> statistics() const override;
    std::string localCoverage(bool from) const override;
    std::string groupAddressOf(const std::string& peerID) const override;

    uint64_t number() const { return number_; }
    GroupListener& listener() { return listener_; }
    // The joined group's handle, for the network thread (null once left).
    RtmfpGroupHandle* handle() const { return handle_; }
    // The connection closed: the handle went with its engine.
    void connectionClosed() { handle_ = nullptr; }
    // The connection itself goes first.
    void forgetConnection() { connection_ = nullptr; }

private:
    // Runs on the network thread; false when it did not run.
    bool run(const std::function<void()>& work) const;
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
    RtmfpConnection* connection_;
    const uint64_t number_;
    GroupListener& listener_;
    GroupSpecifierHolder specifier_;
    // Network thread.
    RtmfpGroupHandle* handle_ = nullptr;
    std::map<int32_t, RtmfpObjectRequest*> requests_;
    int32_t nextRequest_ = 1;
};

} // namespace net::p2p
