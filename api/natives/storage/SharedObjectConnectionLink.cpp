#include "api/natives/storage/SharedObjectConnectionLink.h"

#include "api/natives/net/NetConnectionObject.h"

#include "storage/SharedObjectCore.h"
#include "storage/SharedObjectRemote.h"

#include <algorithm>
#include <utility>

namespace api {

SharedObjectConnectionLink::SharedObjectConnectionLink(NetConnectionObject& connection, storage::SharedObjectList& list,
                                                       storage::SharedObjectOrigin origin)
    : connection_(connection), list_(list), origin_(std::move(origin))
{
}

SharedObjectConnectionLink::~SharedObjectConnectionLink()
{
    // The objects may be going in the same collection: only their link to this side is cut.
    for (storage::SharedObjectCore* object : attached_)
        object->connection = nullptr;
}

std::string SharedObjectConnectionLink::uri() const
{
    net::ConnectionPeer* peer = connection_.peer();
    const std::optional<std::string> uri = peer ? peer->uri() : std::nullopt;
    return uri.value_or(std::string());
}

int SharedObjectConnectionLink::objectEncoding() const
{
    return int(connection_.get_objectEncoding());
}

void SharedObjectConnectionLink::sendSharedObjectMessage(int type, std::vector<uint8_t> message)
{
    if (net::ConnectionPeer* peer = connection_.peer())
        peer->queueSharedObjectMessage(type, std::move(message));
}

void SharedObjectConnectionLink::attach(storage::SharedObjectCore& object)
{
    if (!isAttached(object))
        attached_.push_back(&object);
}

void SharedObjectConnectionLink::detach(storage::SharedObjectCore& object)
{
    attached_.erase(std::remove(attached_.begin(), attached_.end(), &object), attached_.end());
}

bool SharedObjectConnectionLink::isAttached(const storage::SharedObjectCore& object) const
{
    return std::find(attached_.begin(), attached_.end(), &object) != attached_.end();
}

void SharedObjectConnectionLink::receive(int32_t type, const uint8_t* bytes, size_t count)
{
    storage::handleIncomingSharedObjectMessage(list_, *this, origin_, type, bytes, count);
}

void SharedObjectConnectionLink::disconnectAll()
{
    // Disconnecting detaches, so the list shrinks as it is walked.
    while (!attached_.empty()) {
        storage::SharedObjectCore* object = attached_.back();
        if (object->connection == this)
            storage::disconnectSharedObject(*object);
        else
            attached_.pop_back();
    }
}

} // namespace api
