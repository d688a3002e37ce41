#include "net/rtmp/RtmpConnectionEngine.h"

#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpConnection.h"
#include "net/rtmp/StreamMessageQueue.h"

#include <algorithm>

namespace net::rtmp {

struct RtmpConnectionEngine::Ending {
    // The queue goes after the transport, whose threads use it to the end.
    std::unique_ptr<StreamMessageQueue> commands;
    std::unique_ptr<NetConnectionIO> transport;
};

RtmpConnectionEngine::RtmpConnectionEngine(Clock clock, std::string playerVersion, ProxyLookup proxies, HttpPosts posts)
    : clock_(std::move(clock)), playerVersion_(std::move(playerVersion)), proxies_(std::move(proxies)), posts_(std::move(posts))
{
}

// At exit the ending transports are waited for.
RtmpConnectionEngine::~RtmpConnectionEngine() = default;

size_t RtmpConnectionEngine::endingTransports() const
{
    return ending_.size();
}

void RtmpConnectionEngine::retire(std::unique_ptr<NetConnectionIO> transport, std::unique_ptr<StreamMessageQueue> commands)
{
    transport->close();
    ending_.push_back({std::move(commands), std::move(transport)});
}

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
    ending_.erase(std::remove_if(ending_.begin(), ending_.end(), [](const Ending& ending) { return ending.transport->threadsEnded(); }),
                  ending_.end());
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
