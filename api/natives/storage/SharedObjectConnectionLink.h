#pragma once

#include "storage/SharedObjectConnection.h"
#include "storage/SharedObjectOrigin.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {
class SharedObjectList;
}

namespace api {

class NetConnectionObject;

// The side of a script NetConnection that remote shared objects talk through: it queues their
// messages on the connection's peer, hands the server's messages to the store, and cuts every
// connected object off when the connection closes or goes.
class SharedObjectConnectionLink final : public storage::SharedObjectConnection {
public:
    // The origin is the security context of the code that first connected a shared object.
    SharedObjectConnectionLink(NetConnectionObject& connection, storage::SharedObjectList& list,
                               storage::SharedObjectOrigin origin);
    ~SharedObjectConnectionLink() override;
    SharedObjectConnectionLink(const SharedObjectConnectionLink&) = delete;
    SharedObjectConnectionLink& operator=(const SharedObjectConnectionLink&) = delete;

    std::string uri() const override;
    int objectEncoding() const override;
    void sendSharedObjectMessage(int type, std::vector<uint8_t> message) override;
    void attach(storage::SharedObjectCore& object) override;
    void detach(storage::SharedObjectCore& object) override;
    // The connection answers its own calls through responders, so no handler name is its own.
    bool isReservedHandler(std::string_view) const override { return false; }

    void receive(int32_t type, const uint8_t* bytes, size_t count);
    void disconnectAll();
    bool isAttached(const storage::SharedObjectCore& object) const;

private:
    NetConnectionObject& connection_;
    storage::SharedObjectList& list_;
    storage::SharedObjectOrigin origin_;
    std::vector<storage::SharedObjectCore*> attached_;
};

} // namespace api
