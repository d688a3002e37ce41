#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/StreamEngine.h"

#include <cstdint>
#include <memory>

namespace api {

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

private:
    void status(const std::string& code, const std::string& level, const std::string& description) override;

    // Error ids.
    static constexpr int32_t kNullParameter = 2007;
    static constexpr int32_t kNotConnected = 2126;
    static constexpr int32_t kConnectFailed = 2129;

    std::unique_ptr<net::GroupPeer> peer_;
};

} // namespace api
