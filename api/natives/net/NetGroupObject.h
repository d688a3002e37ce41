#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/StreamEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace api {

class NetConnectionObject;

// The native half of a script NetGroup: its peer in the group engine, joined through an
// established peer-to-peer connection. Commands of the script half reach the peer numbered;
// without a peer they do nothing.
class NetGroupObject : public EventDispatcherObject, private net::GroupListener {
public:
    NetGroupObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NetGroupObject() override;

    // --- natives of NetGroup ---
    void ctor(vm::VMObject* connection, vm::String* groupspec);
    vm::Atom invoke(uint32_t index, vm::Atom* rest, int32_t restCount);
    vm::VMObject* get_info();
    vm::String* get_localCoverageFrom() { return text(requireConnectedPeer()->localCoverage(true)); }
    vm::String* get_localCoverageTo() { return text(requireConnectedPeer()->localCoverage(false)); }
    vm::String* convertPeerIDToGroupAddress(vm::String* peerID);
    // The group engine's side; null once the engine dropped it.
    net::GroupPeer* peer() const { return peer_.get(); }

private:
    void status(const std::string& code, const std::string& level, const std::string& description,
                const std::vector<net::StatusField>& fields) override;
    void groupClosed() override { peer_.reset(); }

    net::GroupPeer* requirePeer();
    // The group must still be joined (Error 2154) over a connected connection (ArgumentError 2126).
    net::GroupPeer* requireConnectedPeer();
    vm::String* text(const std::string& utf8);

    // Error ids.
    static constexpr int32_t kNullParameter = 2007;
    static constexpr int32_t kNotConnected = 2126;
    static constexpr int32_t kConnectFailed = 2129;
    static constexpr int32_t kInvalidGroup = 2154;

    std::unique_ptr<net::GroupPeer> peer_;
    NetConnectionObject* connection_ = nullptr;
};

} // namespace api
