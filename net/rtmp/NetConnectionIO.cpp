#include "net/rtmp/NetConnectionIO.h"

#include "media/sound/StreamMessage.h"
#include "player/NumberUtils.h"
#include "net/rtmp/ProxyDiscovery.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace net::rtmp {

namespace {

constexpr uint32_t kConnectionCommandsWeight = 10;
constexpr uint32_t kConnectionQueueArgument = 2;
constexpr auto kIdleWait = std::chrono::milliseconds(25);
constexpr uint32_t kFirstSendIntervalMs = 40;
// A pass that may send no more than this waits for time to pass instead.
constexpr uint64_t kSmallestBudget = 64;
constexpr uint16_t kPingRequest = 6;
constexpr uint16_t kPingResponse = 7;

void nameThread()
{
    pthread_setname_np(pthread_self(), "NetConnection");
}

// The connection's own messages that its frames read: commands and shared-object messages.
bool readByTheConnection(uint8_t type)
{
    return type == kAmf0Command || type == kAmf3Command || type == kAmf0SharedObject || type == kAmf3SharedObject;
}

} // namespace

NetConnectionIO::NetConnectionIO(Clock clock, StreamMessageQueue& commands)
    : clock_(clock), commands_(commands), reader_(clock), writer_(clock)
{
    reader_.setSink(this);
    reader_.setInput([this](uint8_t* destination, size_t count, bool& more) { return readInput(destination, count, more); });
    writer_.setOutput([this](const uint8_t* bytes, size_t count) { return writeOutput(bytes, count); });
    commandChannel_ = writer_.addChannel(&commands_, kConnectionCommandsWeight, kConnectionQueueArgument);
    commands_.setWake([this] { wake(); });
}

NetConnectionIO::~NetConnectionIO()
{
    close();
    commands_.setWake(nullptr);
    if (sendThread_.joinable())
        sendThread_.join();
    if (receiveThread_.joinable())
        receiveThread_.join();
    if (connectCommand_)
        connectCommand_->release();
    if (routedConnectCommand_)
        routedConnectCommand_->release();
}

void NetConnectionIO::start(const std::string& host, int32_t port, media::StreamMessage* connectCommand,
                            media::StreamMessage* routedConnectCommand, TransportOptions options)
{
    connectCommand_ = connectCommand;
    routedConnectCommand_ = routedConnectCommand;
    options_ = std::move(options);
    if (options_.posts) {
        tunnel_ = std::make_unique<RtmptTunnel>(clock_, options_.posts, [this] { return bool(closed_); }, [this] {
            pollWanted_ = true;
            wake();
        });
        tunnel_->setContentType(options_.contentType);
    }
    sendThread_ = std::thread([this, host, port] { connectThread(host, port); });
}

void NetConnectionIO::close()
{
    markClosed();
    commands_.stopIncoming();
    if (tunnel_)
        tunnel_->markFailed();
    // While the connect thread opens the stream (a name lookup may take long) it holds the lock
    // and closes the stream itself once the opening returns.
    std::unique_lock<std::mutex> guard(closeLock_, std::try_to_lock);
    if (guard.owns_lock())
        stream_.close();
}

bool NetConnectionIO::threadsEnded() const
{
    return !sendThread_.joinable() || threadsEnded_;
}

const char* NetConnectionIO::protocolName() const
{
    return kind_ == kSecureTunnel ? "rtmps" : kind_ == kTunnel ? "rtmpt" : "rtmp";
}

void NetConnectionIO::markClosed()
{
    closed_ = true;
    wake();
    {
        // A receive thread between its test and its wait sees the close.
        std::lock_guard<std::mutex> guard(suspendLock_);
    }
    resumeEvent_.notify_all();
}

void NetConnectionIO::suspendReceiving(bool suspended)
{
    {
        std::lock_guard<std::mutex> guard(suspendLock_);
        receiveSuspended_ = suspended;
    }
    resumeEvent_.notify_all();
}

void NetConnectionIO::wake()
{
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        sendWanted_ = true;
    }
    sendEvent_.notify_one();
}

std::string NetConnectionIO::attempts() const
{
    std::lock_guard<std::mutex> guard(attemptsLock_);
    return attempts_;
}

std::vector<std::string> NetConnectionIO::takeErrors()
{
    std::lock_guard<std::mutex> guard(errorsLock_);
    return std::exchange(errors_, {});
}

void NetConnectionIO::queueError(std::string code)
{
    std::lock_guard<std::mutex> guard(errorsLock_);
    errors_.push_back(std::move(code));
}

void NetConnectionIO::connectThread(std::string host, int32_t port)
{
    nameThread();
    const Protocol protocol = options_.protocol;
    const int32_t protocolPort = protocol == Protocol::kRtmps ? 443 : protocol == Protocol::kRtmpt ? 80 : 1935;
    bool refused = false;
    bool open = connectThroughRoute(host, refused);
    if (!open && !refused)
        open = connectWithProxy(host, port > 0 ? port : protocolPort, port > 0);
    if (!open && !refused && protocol == Protocol::kRtmp && port <= 0)
        open = tryConnect(host, 80, Protocol::kRtmpt, false);
    if (open && !closed_) {
        // The server learns whether the connection came through a discovered route.
        media::StreamMessage*& used = route_ ? routedConnectCommand_ : connectCommand_;
        commands_.setPendingConnect(used);
        used = nullptr;
        receiveThread_ = std::thread([this] { receiveLoop(); });
        sendLoop();
    }
    markClosed();
    // The tunnel's session ends once nothing reads its answers any more.
    if (receiveThread_.joinable())
        receiveThread_.join();
    if (tunnel_)
        tunnel_->close();
    threadsEnded_ = true;
}

bool NetConnectionIO::connectThroughRoute(const std::string& host, bool& refused)
{
    refused = false;
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The local host is never reached through a proxy.
    if (options_.discoveryZone == -1 || lower == "localhost" || lower == "127.0.0.1" || lower == "::1")
        return false;
    ProxyDiscovery discovery([] { return uint32_t(player::integerNoise(int32_t(player::getTickMs()))); });
    const int32_t wait = options_.discoveryWaitMs >= 0 ? options_.discoveryWaitMs : options_.discoveryOnly ? 250 : 100;
    discovery.discover(options_.discoveryPort, options_.discoveryUri, options_.discoveryZone, wait, clock_());
    std::optional<ProxyDiscoveryResponse> route = discovery.bestResponse();
    if (!route) {
        refused = options_.discoveryOnly;
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(attemptsLock_);
        attempts_ += std::string(attempts_.empty() ? "" : " ") + "route:" + route->host;
    }
    if (!tryConnect(route->host, int32_t(route->port), options_.protocol, false))
        return false;
    route_ = std::move(route);
    return true;
}

bool NetConnectionIO::connectWithProxy(const std::string& host, int32_t port, bool portGiven)
{
    const ProxyType proxyType = options_.proxyType;
    const Protocol protocol = options_.protocol;
    const bool proxyAfterDirect = proxyType == ProxyType::kConnect || proxyType == ProxyType::kBest;
    // A tunnel's server may well speak plain RTMP through the proxy.
    if (protocol == Protocol::kRtmpt && proxyAfterDirect && tryConnect(host, port, Protocol::kRtmp, true))
        return true;
    if (proxyType == ProxyType::kConnectOnly)
        return tryConnect(host, port, protocol, true);
    const auto attempt = [&](int32_t candidate) {
        return tryConnect(host, candidate, protocol, false) ||
               (proxyAfterDirect && protocol != Protocol::kRtmpt && tryConnect(host, candidate, protocol, true));
    };
    if (attempt(port))
        return true;
    if (protocol == Protocol::kRtmps && proxyType == ProxyType::kBest && tryConnect(host, port, protocol, false, false))
        return true;
    if (protocol != Protocol::kRtmp || portGiven)
        return false;
    return attempt(443) || attempt(80);
}

bool NetConnectionIO::openStream(const std::string& host, int32_t port, bool secure)
{
    {
        std::lock_guard<std::mutex> guard(closeLock_);
        if (closed_)
            return false;
        const bool started = secure ? stream_.connectSecure(host.c_str(), port) == player::SocketStream::kSecureConnected
                                    : stream_.connect(host.c_str(), port);
        if (!started)
            return false;
        if (closed_) {
            stream_.close();
            return false;
        }
    }
    return stream_.waitUntilOpen(kConnectTimeoutMs);
}

bool NetConnectionIO::tryConnect(const std::string& host, int32_t port, Protocol protocol, bool viaProxy, bool tlsPreferred)
{
    if (closed_)
        return false;
    const bool secure = protocol == Protocol::kRtmps;
    // Without a proxy type that prefers TLS on the stream, "rtmps:" is a tunnel over HTTPS.
    const ProxyType proxyType = options_.proxyType;
    const bool tunnel = protocol == Protocol::kRtmpt ||
                        (secure && (!tlsPreferred || proxyType == ProxyType::kNone || proxyType == ProxyType::kHttp));
    {
        std::lock_guard<std::mutex> guard(attemptsLock_);
        attempts_ += (attempts_.empty() ? "" : " ") + std::string(viaProxy ? "proxy:" : "") +
                     (tunnel ? secure ? "rtmpt-tls:" : "rtmpt:" : "") + std::to_string(port);
    }
    kind_ = kDirect;
    if (tunnel) {
        if (!tunnel_)
            return false;
        outputCapacity_ = sizeof output_;
        kind_ = secure ? kSecureTunnel : kTunnel;
        if (tunnel_->open(host, port, secure)) {
            connectedPort_ = port;
            secure_ = secure;
            return true;
        }
        kind_ = kDirect;
        return false;
    }
    outputCapacity_ = 4096;
    bool open = viaProxy ? connectThroughProxy(host, port) : openStream(host, port, secure);
    if (open && viaProxy && secure)
        open = stream_.startSecure(host.c_str()) && stream_.waitUntilOpen(kConnectTimeoutMs);
    if (open) {
        connectedPort_ = port;
        secure_ = secure;
        return true;
    }
    static constexpr const char* kSecureFailures[] = {
        nullptr,
        "NetConnection.Connect.CertificateAPIError",
        "NetConnection.Connect.CertificateExpired",
        "NetConnection.Connect.CertificateInvalid",
        "NetConnection.Connect.CertificatePrincipalMismatch",
        "NetConnection.Connect.CertificateRevoked",
        "NetConnection.Connect.CertificateUntrustedSigner",
        "NetConnection.Connect.SSLHandshakeFailed",
    };
    if (secure) {
        if (const int32_t failure = stream_.secureFailure(); failure > 0 && failure < 8)
            queueError(kSecureFailures[failure]);
    }
    stream_.close();
    kind_ = kDirect;
    return false;
}

bool NetConnectionIO::connectThroughProxy(const std::string& host, int32_t port)
{
    std::string proxyHost;
    int32_t proxyPort = 0;
    if (!options_.proxies || !options_.proxies(host, port, proxyHost, proxyPort) || !openStream(proxyHost, proxyPort, false))
        return false;
    const std::string request =
        "CONNECT " + host + ":" + std::to_string(port) + (options_.spaceBeforeLineEnd ? " HTTP/1.1 \r\n\r\n" : " HTTP/1.1\r\n\r\n");
    size_t sent = 0;
    for (int32_t waited = 0; sent < request.size() && waited < kConnectTimeoutMs; waited += player::SocketStream::kOpenPollMs) {
        const int32_t written = stream_.write(reinterpret_cast<const uint8_t*>(request.data()) + sent, int32_t(request.size() - sent));
        if (written < 0)
            return false;
        sent += size_t(written);
        if (written == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(player::SocketStream::kOpenPollMs));
    }
    // One read of the answer: the server says nothing before our handshake, so it holds only the
    // proxy's head.
    uint8_t answer[256];
    int32_t got = 0;
    for (int32_t waited = 0; sent == request.size() && got == 0 && waited < kConnectTimeoutMs && !closed_;
         waited += player::SocketStream::kPollMs)
        got = stream_.read(answer, int32_t(sizeof answer));
    const std::string status = got > 11 ? std::string(reinterpret_cast<const char*>(answer) + 9, 3) : std::string();
    if (status == "200") {
        kind_ = kThroughProxy;
        return true;
    }
    if (status == "401")
        queueError("NetConnection.Connect.ProxyAuthFailed");
    return false;
}

size_t NetConnectionIO::writeOutput(const uint8_t* bytes, size_t count)
{
    const size_t taken = std::min(count, outputCapacity_ - outputLength_);
    std::memcpy(output_ + outputLength_, bytes, taken);
    outputLength_ += taken;
    return taken;
}

bool NetConnectionIO::flush()
{
    if (isTunnel()) {
        const bool sent = closed_ || tunnel_->send(output_, outputLength_) >= 0;
        outputLength_ = 0;
        return sent;
    }
    size_t sent = 0;
    while (sent < outputLength_ && !closed_) {
        const int32_t written = stream_.write(output_ + sent, int32_t(outputLength_ - sent));
        if (written < 0)
            return false;
        if (written == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sent += size_t(written);
    }
    outputLength_ = 0;
    return true;
}

void NetConnectionIO::sendLoop()
{
    // Each pass sends about what the peer's bandwidth allows over the time since the last send, or
    // over the smoothed interval between sends when that is longer.
    uint32_t lastSend = clock_();
    uint32_t interval = kFirstSendIntervalMs;
    const auto waitForWork = [this] {
        std::unique_lock<std::mutex> hold(sendLock_);
        sendEvent_.wait_for(hold, kIdleWait, [this] { return sendWanted_ || closed_; });
    };
    while (!closed_) {
        {
            std::lock_guard<std::mutex> guard(sendLock_);
            sendWanted_ = false;
        }
        const uint32_t now = clock_();
        const uint32_t since = now - lastSend;
        if (since > 1 && since < 80 && since + interval > 11)
            interval = (since + interval) / 2;
        const uint64_t bandwidth = writer_.peerBandwidth();
        const uint64_t budget = std::max(bandwidth * interval / 1000, bandwidth * since / 1000);
        if (budget > kSmallestBudget) {
            while (outputLength_ < outputCapacity_ && outputLength_ <= budget) {
                bool wrote = false;
                media::StreamMessage* sent = writer_.writeNext(wrote);
                if (sent) {
                    count(kOut, *sent);
                    sent->release();
                }
                if (!wrote && !sent)
                    break;
            }
        }
        if (isTunnel() && pollWanted_.exchange(false) && tunnel_->idle() < 0) {
            close();
            continue;
        }
        if (outputLength_ > 0) {
            const bool budgetUsed = outputLength_ > budget;
            lastSend = now;
            if (!flush())
                close();
            else if (budgetUsed)
                waitForWork();
            continue;
        }
        if (budget <= kSmallestBudget) {
            std::unique_lock<std::mutex> hold(sendLock_);
            sendEvent_.wait_for(hold, kIdleWait, [this] { return closed_.load(); });
            continue;
        }
        waitForWork();
    }
    writer_.clearQueues();
}

void NetConnectionIO::count(Direction direction, const media::StreamMessage& message)
{
    const Kind kind = message.type == media::StreamMessage::kAudio ? kAudio : message.type == media::StreamMessage::kVideo ? kVideo : kOther;
    messageCounts_[direction][kind].fetch_add(1, std::memory_order_relaxed);
    byteCounts_[direction][kind].fetch_add(uint64_t(message.payloadSize()), std::memory_order_relaxed);
}

NetConnectionIO::Traffic NetConnectionIO::traffic(Direction direction, Kind kind) const
{
    return {messageCounts_[direction][kind].load(std::memory_order_relaxed), byteCounts_[direction][kind].load(std::memory_order_relaxed)};
}

size_t NetConnectionIO::readInput(uint8_t* destination, size_t count, bool& more)
{
    const size_t taken = std::min(count, inputLength_ - inputConsumed_);
    std::memcpy(destination, input_ + inputConsumed_, taken);
    inputConsumed_ += taken;
    more = inputConsumed_ < inputLength_;
    return taken;
}

void NetConnectionIO::receiveLoop()
{
    nameThread();
    while (!closed_) {
        const int32_t got = isTunnel() ? tunnel_->read(input_, sizeof input_) : stream_.read(input_, int32_t(sizeof input_));
        if (got < 0)
            break;
        inputLength_ = size_t(got);
        inputConsumed_ = 0;
        {
            std::unique_lock<std::mutex> guard(suspendLock_);
            resumeEvent_.wait(guard, [this] { return !receiveSuspended_ || closed_; });
        }
        bool more = false;
        while (media::StreamMessage* message = reader_.nextMessage(more)) {
            count(kIn, *message);
            if (message->streamId == 0 && readByTheConnection(message->type))
                commands_.pushIncoming(message);
            else if (message->streamId == 0 || !routeToStream(message))
                message->release();
        }
        reader_.acknowledge();
        if (reader_.stopped())
            break;
    }
    reader_.clear();
    close();
}

bool NetConnectionIO::wakeAfter(bool handled)
{
    if (handled)
        wake();
    return handled;
}

bool NetConnectionIO::onVersion(uint8_t version)
{
    return wakeAfter(writer_.onVersion(version));
}

bool NetConnectionIO::onLegacyHandshake()
{
    return wakeAfter(writer_.onLegacyHandshake());
}

bool NetConnectionIO::onS1(const uint8_t* s1, uint32_t duration)
{
    return wakeAfter(writer_.onS1(s1, duration));
}

bool NetConnectionIO::onS2(const uint8_t* s2)
{
    return wakeAfter(writer_.onS2(s2));
}

bool NetConnectionIO::onAcknowledgementDue(uint32_t sequence)
{
    return wakeAfter(writer_.onAcknowledgementDue(sequence));
}

bool NetConnectionIO::onPeerAcknowledgement(uint32_t sequence)
{
    return wakeAfter(writer_.onPeerAcknowledgement(sequence));
}

bool NetConnectionIO::onPeerBandwidth(uint32_t window, uint8_t limitType)
{
    return wakeAfter(writer_.onPeerBandwidth(window, limitType));
}

bool NetConnectionIO::onWindowSize(uint32_t window)
{
    return wakeAfter(writer_.onWindowSize(window));
}

// Pings are answered at once; the stream events go to their streams.
bool NetConnectionIO::onUserControl(const media::StreamMessage& message)
{
    const uint8_t* payload = message.payload();
    if (message.payloadSize() < 6)
        return true;
    if (readU16(payload) == kPingRequest) {
        uint8_t answer[6];
        writeU16(answer, kPingResponse);
        std::memcpy(answer + 2, payload + 2, 4);
        writer_.queueUserControl(answer, sizeof answer);
        wake();
    } else {
        std::lock_guard<std::mutex> guard(routerLock_);
        if (router_)
            router_->routeStreamEvent(readU16(payload), readU32(payload + 2));
    }
    return true;
}

void NetConnectionIO::setStreamRouter(StreamRouter* router)
{
    std::lock_guard<std::mutex> guard(routerLock_);
    router_ = router;
}

bool NetConnectionIO::routeToStream(media::StreamMessage* message)
{
    std::lock_guard<std::mutex> guard(routerLock_);
    if (!router_)
        return false;
    router_->routeStreamMessage(message);
    return true;
}

} // namespace net::rtmp
