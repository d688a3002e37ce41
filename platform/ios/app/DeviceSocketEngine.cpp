#include "platform/ios/app/DeviceSocketEngine.h"

#include "platform/host/cfnet/SocketStreamPair.h"
#include "platform/ios/base/SocketPrimitives.h"
#include "platform/ios/base/StreamSocket.h"
#include "platform/ios/base/TSafeThread.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

// One connection of the engine. Its handle may go while the engine is servicing it, so the
// engine deletes it only after the walk.
class DeviceSocketEngine::Stream
{
public:
    virtual ~Stream() = default;
    virtual void service() = 0;
    virtual void send(const uint8_t* bytes, size_t count) = 0;
    virtual bool serviceable() const = 0;
    virtual std::string localAddress() const = 0;
    virtual int32_t localPort() const = 0;
    virtual std::string remoteAddress() const = 0;
    virtual int32_t remotePort() const = 0;
    virtual void close() = 0;

    void attach(net::SocketClient& client) { client_ = &client; }
    void detach()
    {
        client_ = nullptr;
        handle_ = nullptr;
        released_ = true;
        close();
    }
    bool released() const { return released_; }
    bool hasClient() const { return client_ != nullptr; }

    Connection* handle_ = nullptr;

protected:
    // A failed receive ends the connection for its client; the stream closes with it.
    void failAfterConnect()
    {
        net::SocketClient* client = client_;
        client_ = nullptr;
        close();
        if (client)
            client->failed();
    }

    net::SocketClient* client_ = nullptr;

private:
    bool released_ = false;
};

namespace {

std::string addressText(const StreamSocket& stream, bool (StreamSocket::*read)(std::string*, int32_t*) const)
{
    std::string value;
    int32_t family = 0;
    (stream.*read)(&value, &family);
    return value;
}

} // namespace

// A plain TCP stream: the platform's stream socket.
class PlainStream final : public DeviceSocketEngine::Stream, private StreamSocket
{
public:
    PlainStream(int32_t version, net::SocketClient* client) : StreamSocket(version) { client_ = client; }
    PlainStream(int32_t version, int32_t descriptor) : StreamSocket(version, descriptor) {}

    bool start(const std::string& host, int32_t port)
    {
        if (StreamSocket::connect(host, port))
            return true;
        // Fails at the next service, never inside the caller's connect.
        return connectToAddress(SocketAddress(), host, port);
    }
    void service() override { StreamSocket::service(); }
    void send(const uint8_t* bytes, size_t count) override { queueSend(bytes, count); }
    bool serviceable() const override { return !targetClosed(); }
    std::string localAddress() const override { return addressText(*this, &StreamSocket::localAddressText); }
    int32_t localPort() const override { return StreamSocket::localPort(); }
    std::string remoteAddress() const override { return addressText(*this, &StreamSocket::peerAddressText); }
    int32_t remotePort() const override { return StreamSocket::peerPort(); }
    void close() override { shutdownNow(); }

private:
    void onConnectResult(int32_t failed) override
    {
        if (client_)
            failed ? client_->failed() : client_->connected();
    }
    void onClosed() override
    {
        if (client_)
            client_->closed();
    }
    void onData(int32_t kind, const uint8_t* buffer, size_t length) override
    {
        if (!client_)
            return;
        if (kind == kDataReceived)
            client_->received(buffer, length);
        else
            failAfterConnect();
    }
};

// A TLS stream for socket policy files: TLS 1.2 or later, the peer's chain verified against the
// system store and the host's CA file, its certificate naming the host.
class SecureStream final : public DeviceSocketEngine::Stream
{
public:
    static constexpr size_t kReadSize = 65536;

    SecureStream(const std::string& host, int32_t port, net::SocketClient* client) : pair_(host, uint16_t(port))
    {
        client_ = client;
        pair_.setNegotiatedSecurity();
        started_ = port > 0 && port <= 65535 && pair_.open();
    }
    void service() override
    {
        if (done_)
            return;
        const auto status = started_ ? pair_.status() : cfnet::SocketStreamPair::Status::error;
        if (status == cfnet::SocketStreamPair::Status::opening)
            return;
        if (!connected_) {
            if (status != cfnet::SocketStreamPair::Status::open)
                return finish(false);
            connected_ = true;
            if (client_)
                client_->connected();
            if (!client_)
                return;
        }
        flush();
        if (done_ || !pair_.hasBytesAvailable()) {
            if (!done_ && pair_.status() != cfnet::SocketStreamPair::Status::open)
                finish(pair_.status() == cfnet::SocketStreamPair::Status::atEnd);
            return;
        }
        uint8_t buffer[kReadSize];
        const int64_t count = pair_.read(buffer, sizeof buffer);
        if (count > 0) {
            if (client_)
                client_->received(buffer, size_t(count));
            return;
        }
        if (pair_.status() != cfnet::SocketStreamPair::Status::open)
            finish(pair_.status() == cfnet::SocketStreamPair::Status::atEnd);
    }
    void send(const uint8_t* bytes, size_t count) override { pending_.insert(pending_.end(), bytes, bytes + count); }
    bool serviceable() const override { return !done_; }
    std::string localAddress() const override { return std::string(); }
    int32_t localPort() const override { return 0; }
    std::string remoteAddress() const override { return std::string(); }
    int32_t remotePort() const override { return 0; }
    void close() override
    {
        done_ = true;
        pair_.close();
    }

private:
    void flush()
    {
        while (!pending_.empty() && pair_.canAcceptBytes()) {
            const int64_t written = pair_.write(pending_.data(), pending_.size());
            if (written <= 0)
                break;
            pending_.erase(pending_.begin(), pending_.begin() + written);
        }
    }
    // The peer's orderly end is a close; anything else, before or after the handshake, a failure.
    void finish(bool atEnd)
    {
        net::SocketClient* client = client_;
        client_ = nullptr;
        close();
        if (!client)
            return;
        if (atEnd && connected_)
            client->closed();
        else
            client->failed();
    }

    cfnet::SocketStreamPair pair_;
    std::vector<uint8_t> pending_;
    bool started_ = false;
    bool connected_ = false;
    bool done_ = false;
};

class DeviceSocketEngine::Connection final : public net::SocketConnection
{
public:
    explicit Connection(Stream* stream) : stream_(stream) { stream_->handle_ = this; }
    ~Connection() override
    {
        if (stream_)
            stream_->detach();
    }
    void send(const uint8_t* bytes, size_t count) override
    {
        if (stream_)
            stream_->send(bytes, count);
    }
    std::string localAddress() const override { return stream_ ? stream_->localAddress() : std::string(); }
    int32_t localPort() const override { return stream_ ? stream_->localPort() : 0; }
    std::string remoteAddress() const override { return stream_ ? stream_->remoteAddress() : std::string(); }
    int32_t remotePort() const override { return stream_ ? stream_->remotePort() : 0; }
    void attach(net::SocketClient& client) override
    {
        if (stream_)
            stream_->attach(client);
    }

    Stream* stream_;
};

// A bound socket; once listening, a thread accepts connections and queues their descriptors for
// the engine's next service.
class DeviceSocketEngine::Listener final : public net::ListeningSocket
{
public:
    Listener(DeviceSocketEngine& engine, int32_t descriptor) : engine_(&engine), descriptor_(descriptor)
    {
        listenerEntry_.descriptor = descriptor_;
        wake_.next = &listenerEntry_;
        select_.head = &wake_;
    }
    ~Listener() override
    {
        stopping_ = true;
        wake_.wake();
        while (!thread_.stop(TSafeThread::kDestructorStopMs)) {
        }
        serverSocketClose(&descriptor_);
        for (int32_t accepted : queue_)
            ::close(accepted);
        if (engine_)
            engine_->forget(this);
    }

    bool listen(int32_t backlog, net::ListeningClient& client) override
    {
        if (thread_.isRunning())
            return true;
        if (!serverSocketListen(&descriptor_, backlog))
            return false;
        client_ = &client;
        thread_.start(&Listener::acceptLoop, this, TSafeThread::kNormal, nullptr, 0, nullptr);
        return thread_.isRunning();
    }
    std::string localAddress() const override
    {
        std::string text;
        int32_t port = 0, family = 0;
        socketLocalAddress(descriptor_, &text, &port, &family);
        return text;
    }
    int32_t localPort() const override
    {
        std::string text;
        int32_t port = 0, family = 0;
        socketLocalAddress(descriptor_, &text, &port, &family);
        return port;
    }

    // Main thread: the queued descriptors.
    std::deque<int32_t> takeAccepted()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::deque<int32_t> taken;
        taken.swap(queue_);
        return taken;
    }
    net::ListeningClient* client() const { return client_; }

    DeviceSocketEngine* engine_;

private:
    static void acceptLoop(void* argument)
    {
        auto* self = static_cast<Listener*>(argument);
        // Waits are bounded so a stop request is seen even without a wake.
        constexpr int32_t kWaitMs = 250;
        constexpr int32_t kBackOffMs = 100;
        while (!self->stopping_ && !self->thread_.isStopRequested()) {
            bool failed = false;
            const int32_t ready = self->select_.wait(kWaitMs, &failed);
            if (self->stopping_ || failed)
                break;
            if (ready != self->listenerEntry_.number)
                continue;
            int32_t descriptor = self->descriptor_;
            const int32_t accepted = serverSocketAccept(&descriptor);
            if (accepted >= 0) {
                std::lock_guard<std::mutex> hold(self->lock_);
                self->queue_.push_back(accepted);
                continue;
            }
            if (errno == EBADF)
                break;
            // Out of descriptors: pause instead of spinning on a ready listener.
            if (errno == EMFILE || errno == ENFILE) {
                SelectSet pause;
                pause.head = &self->wake_;
                pause.wait(kBackOffMs, &failed);
            }
        }
    }

    int32_t descriptor_;
    net::ListeningClient* client_ = nullptr;
    TSafeThread thread_ {StreamSocket::kThreadKind};
    WakePipe wake_;
    SelectEntry listenerEntry_;
    SelectSet select_;
    std::atomic<bool> stopping_ {false};
    std::mutex lock_;
    std::deque<int32_t> queue_;
};

DeviceSocketEngine::DeviceSocketEngine(std::function<int32_t()> contentVersion) : contentVersion_(std::move(contentVersion)) {}

DeviceSocketEngine::~DeviceSocketEngine()
{
    for (Listener* listener : listeners_)
        listener->engine_ = nullptr;
    for (auto& stream : streams_) {
        if (stream->handle_)
            stream->handle_->stream_ = nullptr;
    }
}

DeviceSocketEngine::Stream* DeviceSocketEngine::addStream(std::unique_ptr<Stream> stream)
{
    streams_.push_back(std::move(stream));
    return streams_.back().get();
}

void DeviceSocketEngine::forget(Listener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::unique_ptr<net::SocketConnection> DeviceSocketEngine::connect(const std::string& host, int32_t port, bool secure,
                                                                   net::SocketClient& client)
{
    if (secure)
        return std::make_unique<Connection>(addStream(std::make_unique<SecureStream>(host, port, &client)));
    auto plain = std::make_unique<PlainStream>(contentVersion_(), &client);
    plain->start(host, port);
    return std::make_unique<Connection>(addStream(std::move(plain)));
}

std::unique_ptr<net::ListeningSocket> DeviceSocketEngine::bind(const std::string& address, int32_t port, BindFailure* why)
{
    addrinfo* holder = nullptr;
    constexpr int32_t kNumericHost = 4;
    const addrinfo* first = resolvePassive(&holder, address, port, kNumericHost, 0, SOCK_STREAM, IPPROTO_TCP);
    if (!first) {
        if (why)
            *why = BindFailure::notNumeric;
        return nullptr;
    }
    int32_t descriptor = -1;
    const bool bound = serverSocketBind(&descriptor, first);
    freeaddrinfo(holder);
    if (!bound) {
        if (why)
            *why = BindFailure::notBound;
        return nullptr;
    }
    if (why)
        *why = BindFailure::none;
    auto listener = std::make_unique<Listener>(*this, descriptor);
    listeners_.push_back(listener.get());
    return listener;
}

void DeviceSocketEngine::service()
{
    const size_t count = streams_.size();
    for (size_t at = 0; at < count; ++at) {
        Stream* stream = streams_[at].get();
        if (!stream->released() && stream->hasClient() && stream->serviceable())
            stream->service();
    }
    // A listener's client may close listeners, so walk a copy and check each is still there.
    const std::vector<Listener*> listeners = listeners_;
    for (Listener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            continue;
        std::deque<int32_t> accepted = listener->takeAccepted();
        while (!accepted.empty()) {
            const int32_t descriptor = accepted.front();
            accepted.pop_front();
            if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end() || !listener->client()) {
                ::close(descriptor);
                continue;
            }
            Stream* stream = addStream(std::make_unique<PlainStream>(contentVersion_(), descriptor));
            listener->client()->accepted(std::make_unique<Connection>(stream));
        }
    }
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [](const std::unique_ptr<Stream>& stream) { return stream->released(); }),
                   streams_.end());
}

} // namespace platform
