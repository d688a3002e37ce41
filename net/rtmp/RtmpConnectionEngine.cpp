#include "net/rtmp/RtmpConnectionEngine.h"

#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpConnection.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "platform/host/core/Clock.h"

#include <algorithm>
#include <mutex>

namespace net::rtmp {

struct RtmpConnectionEngine::Ending {
    Ending(std::unique_ptr<StreamMessageQueue> queue, std::unique_ptr<NetConnectionIO> io) : commands(std::move(queue)), transport(std::move(io)) {}
    Ending(Ending&&) = default;
    // An ending moved over another (the list closing up) lets go of the other's transport before
    // its queue, as destruction does: the transport closes on that queue.
    Ending& operator=(Ending&& other) noexcept
    {
        transport = std::move(other.transport);
        commands = std::move(other.commands);
        return *this;
    }
    // The queue goes after the transport, whose threads use it to the end.
    std::unique_ptr<StreamMessageQueue> commands;
    std::unique_ptr<NetConnectionIO> transport;
};

RtmpConnectionEngine::RtmpConnectionEngine(Clock clock, std::string playerVersion, ProxyLookup proxies, HttpPosts posts)
    : clock_(std::move(clock)), playerVersion_(std::move(playerVersion)), proxies_(std::move(proxies)), posts_(std::move(posts))
{
}

RtmpConnectionEngine::~RtmpConnectionEngine()
{
    shutdownAll();
}

void RtmpConnectionEngine::shutdownAll()
{
    // The script objects own their connections and may go after the engine.
    const std::vector<RtmpConnection*> connections = std::move(connections_);
    connections_.clear();
    for (RtmpConnection* connection : connections)
        connection->engineEnding();
    for (Ending& ending : ending_) {
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(kShutdownWaitMs) * 1000000;
        while (!ending.transport->threadsEnded() && clock.monotonicNanoseconds() < deadline)
            clock.sleepFor(20 * 1000000);
        if (ending.transport->threadsEnded())
            continue;
        // Deleting it would wait for its threads; they use nothing but it and its queue.
        static std::mutex lock;
        static auto* abandoned = new std::vector<Ending>();
        std::lock_guard<std::mutex> guard(lock);
        abandoned->push_back(std::move(ending));
    }
    ending_.clear();
}

void RtmpConnectionEngine::closeForUnload(const void* movie)
{
    if (!movie)
        return;
    // Command 1 is script's close: its streams close and "NetConnection.Connect.Closed" follows.
    const std::vector<RtmpConnection*> connections = connections_;
    for (RtmpConnection* connection : connections) {
        if (std::find(connections_.begin(), connections_.end(), connection) != connections_.end() && connection->movie() == movie)
            connection->command(1, nullptr, 0);
    }
}

size_t RtmpConnectionEngine::endingTransports() const
{
    return ending_.size();
}

void RtmpConnectionEngine::retire(std::unique_ptr<NetConnectionIO> transport, std::unique_ptr<StreamMessageQueue> commands)
{
    transport->close();
    ending_.emplace_back(std::move(commands), std::move(transport));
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

void RtmpConnectionEngine::playerPaused(bool paused)
{
    for (RtmpConnection* connection : connections_)
        connection->suspend(paused);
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
