#include "net/rtmp/RtmpConnectionEngine.h"

#include "net/rtmp/RtmpConnection.h"

#include <algorithm>

namespace net::rtmp {

RtmpConnectionEngine::RtmpConnectionEngine(Clock clock, std::string playerVersion, ProxyLookup proxies, HttpPosts posts)
    : clock_(std::move(clock)), playerVersion_(std::move(playerVersion)), proxies_(std::move(proxies)), posts_(std::move(posts))
{
}

RtmpConnectionEngine::~RtmpConnectionEngine() = default;

std::unique_ptr<ConnectionPeer> RtmpConnectionEngine::createPeer(ConnectionListener& listener)
{
    return std::make_unique<RtmpConnection>(*this, listener);
}

void RtmpConnectionEngine::service()
{
    // A connection's script may close or make connections while it is serviced.
    const std::vector<RtmpConnection*> connections = connections_;
    for (RtmpConnection* connection : connections) {
        if (std::find(connections_.begin(), connections_.end(), connection) != connections_.end())
            connection->service();
    }
}

void RtmpConnectionEngine::networkChanged()
{
    const std::vector<RtmpConnection*> connections = connections_;
    for (RtmpConnection* connection : connections) {
        if (std::find(connections_.begin(), connections_.end(), connection) != connections_.end())
            connection->networkChanged();
    }
}

} // namespace net::rtmp
