#include "platform/ios/app/DeviceSocketEngine.h"

#include "platform/ios/base/SocketPrimitives.h"
#include "platform/ios/base/StreamSocket.h"
#include "platform/ios/base/TSafeThread.h"
#include "platform/ios/net/SecureStreamSocket.h"
#include "player/core/ASyncManager.h"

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

// One connection of the engine, an asynchronous target of its manager. Its handle may go while
// the engine is servicing it; the manager deletes it once the handle went and no worker runs.
class DeviceSocketEngine::Stream
{
public:
    virtual ~Stream() = default;
    virtual void write(const uint8_t* bytes, size_t count) = 0;
    virtual std::string localAddress() const = 0;
    virtual int32_t localPort() const = 0;
    virtual std::string remoteAddress() const = 0;
    virtual int32_t remotePort() const = 0;
    // Ends the connection and closes the target.
    virtual void end() = 0;

    void attach(net::SocketClient& client) { client_ = &client; }
    void detach()
    {
        client_ = nullptr;
        handle_ = nullptr;
        released_ = true;
        end();
    }
    bool released() const { return released_; }

    Connection* handle_ = nullptr;

protected:
    // Takes the client for a last call: nothing reaches it afterwards.
    net::SocketClient* takeClient()
    {
        net::SocketClient* client = client_;
        client_ = nullptr;
        return client;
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
class PlainStream final : public DeviceSocketEngine::Stream, public StreamSocket
{
public:
    PlainStream(player::ASyncManager& manager, int32_t version, net::SocketClient* client) : StreamSocket(manager, nullptr, version)
    {
        client_ = client;
    }
    PlainStream(player::ASyncManager& manager, int32_t version, int32_t descriptor)
        : StreamSocket(manager, nullptr, version, descriptor)
    {
    }

    void start(const std::string& host, int32_t port)
    {
        // A connect that cannot start fails at the next service, never inside the caller's.
        if (!StreamSocket::connect(host, port))
            connectToAddress(SocketAddress(), host, port);
    }
    bool isDeletable() const override { return released() && idle && closed; }
    void write(const uint8_t* bytes, size_t count) override { writeBytes(bytes, uint32_t(count)); }
    std::string localAddress() const override { return addressText(*this, &StreamSocket::localAddressText); }
    int32_t localPort() const override { return StreamSocket::localPort(); }
    std::string remoteAddress() const override { return addressText(*this, &StreamSocket::peerAddressText); }
    int32_t remotePort() const override { return StreamSocket::peerPort(); }
    void end() override
    {
        shutdownNow();
        if (!closed)
            close();
    }

private:
    void onConnectResult(bool failed) override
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
        if (kind == kDataReceived) {
            client_->received(buffer, length);
            return;
        }
        // A failed receive ends the connection for its client.
        net::SocketClient* client = takeClient();
        end();
        client->failed();
    }
};

// A TLS stream for socket policy files, the platform's secure stream socket.
class SecureStream final : public DeviceSocketEngine::Stream, public SecureStreamSocket
{
public:
    SecureStream(player::ASyncManager& manager, const std::string& host, int32_t port, net::SocketClient* client)
        : SecureStreamSocket(manager, host, port)
    {
        client_ = client;
    }
    bool isDeletable() const override { return released() && closed; }
    void write(const uint8_t* bytes, size_t count) override { writeBytes(bytes, uint32_t(count)); }
    std::string localAddress() const override { return std::string(); }
    int32_t localPort() const override { return 0; }
    std::string remoteAddress() const override { return std::string(); }
    int32_t remotePort() const override { return 0; }
    void end() override { shutdownNow(); }

private:
    void onConnectResult(bool failed) override
    {
        if (client_)
            failed ? client_->failed() : client_->connected();
    }
    void onClosed() override
    {
        if (client_)
            client_->closed();
    }
    void onData(const uint8_t* bytes, size_t count) override
    {
        if (client_)
            client_->received(bytes, count);
    }
    // A broken connection after the handshake: the client hears a failure, not a close.
    void onBroken() override
    {
        net::SocketClient* client = takeClient();
        end();
        if (client)
            client->failed();
    }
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
            stream_->write(bytes, count);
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
        // The wake pipe ends the list, so the back-off can wait on it alone.
        listenerEntry_.next = &wake_;
        select_.head = &listenerEntry_;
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
            // Out of descriptors: pause, woken only by a stop, instead of spinning on a ready listener.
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
    for (Stream* stream : streams_) {
        if (stream->handle_)
            stream->handle_->stream_ = nullptr;
    }
    // The manager deletes every stream as it goes.
}

void DeviceSocketEngine::forget(Listener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::unique_ptr<net::SocketConnection> DeviceSocketEngine::connect(const std::string& host, int32_t port, bool secure,
                                                                   net::SocketClient& client)
{
    if (secure) {
        auto* stream = new SecureStream(manager_, host, port, &client);
        secure_.push_back(stream);
        streams_.push_back(stream);
        return std::make_unique<Connection>(stream);
    }
    auto* stream = new PlainStream(manager_, contentVersion_(), &client);
    streams_.push_back(stream);
    stream->start(host, port);
    return std::make_unique<Connection>(stream);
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

size_t DeviceSocketEngine::streamCount() const
{
    return streams_.size();
}

void DeviceSocketEngine::service()
{
    serviceStreamSockets(manager_, nullptr);
    const std::vector<SecureStream*> secure = secure_;
    for (SecureStream* stream : secure) {
        if (!stream->closed)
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
            auto* stream = new PlainStream(manager_, contentVersion_(), descriptor);
            streams_.push_back(stream);
            listener->client()->accepted(std::make_unique<Connection>(stream));
        }
    }
    // Released streams leave the lists before the manager deletes them.
    auto released = [](const Stream* stream) { return stream->released(); };
    secure_.erase(std::remove_if(secure_.begin(), secure_.end(), released), secure_.end());
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(), released), streams_.end());
    manager_.sweep(nullptr);
}

} // namespace platform
