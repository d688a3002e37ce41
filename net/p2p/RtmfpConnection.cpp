#include "net/p2p/RtmfpConnection.h"

#include "net/p2p/GroupSpecifier.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/p2p/RtmfpGroupStream.h"
#include "net/p2p/RtmfpNetGroup.h"
#include "net/p2p/RtmfpPeerStream.h"
#include "net/p2p/RtmfpServerStreams.h"
#include "net/p2p/StreamMessages.h"
#include "net/rtmp/ConnectCommand.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"

#include "platform/host/core/Clock.h"
#include "platform/host/darwin/SocketAddress.h"
#include "player/core/Capabilities.h"

#include "vm/core/AtomList.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <array>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <utility>

namespace net::p2p {

// A piece of work for the network thread; the caller may stop waiting for it only while it has not
// started, so that work that runs never outlives what it refers to.
struct RtmfpConnection::Call {
    std::function<void()> work;
    bool waited = false;
    bool started = false;
    bool done = false;
    bool abandoned = false;
};

namespace {

constexpr int32_t kCloseCommand = 1;
constexpr int32_t kCallCommand = 2;
enum Query : int32_t { kProtocol = 6, kNearID = 7, kFarID = 8, kNearNonce = 9, kFarNonce = 10 };
constexpr uint32_t kMaximumWait = 5000;
// The engine has this long to end its sessions before the thread lets it go.
constexpr uint32_t kShutdownLimit = 5000;
constexpr uint64_t kNanosecondsPerMs = 1000000;
constexpr int kTurnPort = 3478;
// Direct streams' flows: the stream number their metadata carries, the priority of a stream's data.
constexpr uint64_t kDirectStreamNumber = 1;
constexpr int kStreamDataPriority = 5;
constexpr uint32_t kUnlimited = UINT32_MAX;
// The connection's command flow to its server: stream 0, the highest priority.
constexpr uint64_t kConnectionStreamNumber = 0;
constexpr int kCommandPriority = 7;
// At most this many server addresses of each family are tried.
constexpr size_t kServerAddressesPerFamily = 6;
// The transaction of the connect command, which the server's answer carries.
constexpr double kConnectTransaction = 1;

// A peer ID as script writes it: 64 hex digits, kept in lower case.
std::optional<std::string> peerIdText(const std::string& text)
{
    RtmfpBuffer bytes, lower;
    if (text.size() != 64 || !bytes.appendHex(text.c_str()) || !lower.appendHexOfBuffer(&bytes))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(lower.data()), lower.length());
}

uint64_t linkOf(void* context)
{
    return uint64_t(reinterpret_cast<uintptr_t>(context));
}

void* contextOf(uint64_t link)
{
    return reinterpret_cast<void*>(uintptr_t(link));
}

// The server's flows carry a context no link has.
void* const kServerContext = contextOf(UINTPTR_MAX);

// Addresses a server cannot reach this end at from elsewhere: loopback and link-local.
bool isLocalOnly(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (a >> 24) == 127 || (a >> 16) == 0xA9FE;
    }
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a);
}

uint64_t monotonicNow()
{
    return platform::host::Clock::current().monotonicNanoseconds();
}

} // namespace

RtmfpConnection::RtmfpConnection(ConnectionListener& listener, std::string turnProxy)
    : listener_(listener), turnProxy_(std::move(turnProxy)), clockStart_(monotonicNow())
{
}

double RtmfpConnection::clockSeconds() const
{
    return double((monotonicNow() - clockStart_) / kNanosecondsPerMs) / 1000;
}

RtmfpConnection::~RtmfpConnection()
{
    requestClose();
    for (auto& [number, target] : targets_)
        target->forgetConnection();
    if (serverStreams_)
        serverStreams_->forgetAll();
}

ConnectionPeer::ConnectAnswer RtmfpConnection::connect(const std::string* url, const vm::Atom* arguments, int32_t count)
{
    if (state_ == kOpen)
        return ConnectAnswer::kStarted;
    script_ = listener_.connectionScript();
    uri_ = url ? std::optional<std::string>(*url) : std::nullopt;
    serverless_ = url && strcasecmp(url->c_str(), "rtmfp:") == 0;
    const std::optional<rtmp::ConnectTarget> target = url && !serverless_ ? rtmp::connectTargetOf(*url) : std::nullopt;
    if (state_ != kNew || !url || (!serverless_ && !target) || !start()) {
        queueStatus(0, "NetConnection.Connect.Failed", "error");
        return ConnectAnswer::kStarted;
    }
    if (serverless_) {
        queueStatus(0, "NetConnection.Connect.Success", "status");
        return ConnectAnswer::kStarted;
    }
    serverStreams_ = std::make_unique<RtmfpServerStreams>(*this);
    const std::vector<uint8_t> values = rtmp::connectCommandValues(script_, player::Capabilities::kRuntimeVersionText, *url, target->app,
                                                                   int32_t(kConnectTransaction), 0, arguments, count);
    queueOnNetworkThread([this, url = *url, host = target->host, port = target->port > 0 ? target->port : kServerPort,
                          connect = frameFlowMessage(rtmp::kAmf0Command, 0, values.data(), values.size())]() mutable {
        openServerSession(url, host, port, std::move(connect));
    });
    return ConnectAnswer::kStarted;
}

void RtmfpConnection::openServerSession(const std::string& url, const std::string& host, int32_t port, std::vector<uint8_t> connect)
{
    addrinfo hints = {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    std::vector<std::array<uint8_t, RtmfpSocketAddress::StorageBytes>> addresses;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
        size_t ipv4 = 0, ipv6 = 0;
        for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
            size_t& taken = entry->ai_family == AF_INET ? ipv4 : ipv6;
            std::array<uint8_t, RtmfpSocketAddress::StorageBytes> address {};
            if (taken < kServerAddressesPerFamily && platform::darwin::fromLinuxSockaddr(entry->ai_addr, entry->ai_addrlen, address.data())) {
                addresses.push_back(address);
                ++taken;
            }
        }
        freeaddrinfo(found);
    }
    serverUrl_ = url;
    serverAddresses_ = std::move(addresses);
    serverFlow_ = openServerFlow(kConnectionStreamNumber, kUnlimited, kCommandPriority, kServerContext);
    if (!serverFlow_) {
        dropServer();
        return;
    }
    writeServer(connect);
}

RtmfpSendFlow* RtmfpConnection::openServerFlow(uint64_t streamId, uint32_t capacity, int priority, void* context)
{
    std::vector<const uint8_t*> where;
    for (const auto& address : serverAddresses_)
        where.push_back(address.data());
    if (where.empty() || !engine_ || state_ != kOpen)
        return nullptr;
    // The server is named by its URL: any server answers for the URLs it serves.
    RtmfpEndpointDiscriminator server;
    server.setAncillary(reinterpret_cast<const uint8_t*>(serverUrl_.data()), uint32_t(serverUrl_.size()));
    const RtmfpFlowMetadata descriptor(0, streamId);
    return engine_->openFlow(where.data(), where.size(), 0, &server, &descriptor, capacity, priority, context);
}

void RtmfpConnection::writeServer(const std::vector<uint8_t>& message)
{
    if (serverFlow_)
        writeOrWait(serverFlow_, serverWaiting_, message);
}

void RtmfpConnection::answerServer(uint8_t type, const std::vector<uint8_t>& payload)
{
    vm::Toplevel* toplevel = script_.toplevel;
    // An AMF3 command begins with a 0 byte.
    const size_t skip = type == rtmp::kAmf3Command ? 1 : 0;
    if (state_ != kOpen || !toplevel || payload.size() < skip || (skip && payload[0] != 0))
        return;
    vm::AtomList values(toplevel->core()->collector());
    rtmp::RtmpCommandCodec::decode(toplevel, payload.data() + skip, payload.size() - skip, values);
    if (values.length() < 3 || !rtmp::isString(values.get(0)))
        return;
    const std::string name = rtmp::textOf(values.get(0));
    const double transaction = rtmp::isNumber(values.get(1)) ? toplevel->core()->atomToNumber(values.get(1)) : 0;
    const vm::Atom info = values.length() > 3 ? values.get(3) : vm::kUndefinedAtom;
    if (!established_) {
        if (transaction == kConnectTransaction && (name == "_result" || name == "_error") && rtmp::isObject(info))
            answerConnect(name == "_result", info);
        return;
    }
    if (name == "_result" || name == "_error") {
        vm::Atom responder;
        if (!takeCall(int32_t(transaction), responder))
            return;
        // A failed call is the connection's status too, unless its responder's handler raised an error.
        if (!listener_.respond(responder, name == "_error", info) && name == "_error" && rtmp::isObject(info) && state_ == kOpen)
            listener_.statusInfo(info);
        return;
    }
    if (name == "onStatus") {
        if (rtmp::isObject(info))
            listener_.statusInfo(info);
        return;
    }
    // The server calls a method of the connection's client and, numbered, hears what it returned.
    std::vector<vm::Atom> arguments;
    for (uint32_t i = 3; i < values.length(); ++i)
        arguments.push_back(values.get(i));
    vm::Atom result = vm::kUndefinedAtom;
    const bool ran = listener_.serverCall(name, arguments.data(), int32_t(arguments.size()), result);
    if (transaction != 0 && state_ == kOpen)
        sendCommand(rtmp::serverCallReplyValues(script_.toplevel, script_.objectEncoding, transaction, ran, result));
}

void RtmfpConnection::answerConnect(bool accepted, vm::Atom info)
{
    if (accepted) {
        established_ = true;
        queueOnNetworkThread([this] { establish(); });
        listener_.statusInfo(info);
        return;
    }
    // Refused: the server's word, then the connection's end, unless its handler closed it.
    listener_.statusInfo(info);
    if (state_ != kOpen)
        return;
    requestClose();
    queueStatus(0, "NetConnection.Connect.Closed", "status");
}

int32_t RtmfpConnection::registerCall(vm::Atom responder)
{
    pendingCalls_.emplace_back(nextTransaction_, responder);
    return nextTransaction_++;
}

bool RtmfpConnection::takeCall(int32_t transaction, vm::Atom& responder)
{
    const auto call = std::find_if(pendingCalls_.begin(), pendingCalls_.end(), [&](const auto& entry) { return entry.first == transaction; });
    if (call == pendingCalls_.end())
        return false;
    responder = call->second;
    pendingCalls_.erase(call);
    return true;
}

void RtmfpConnection::sendCommand(std::vector<uint8_t> values)
{
    queueOnNetworkThread([this, message = commandFlowMessage(script_.objectEncoding, std::move(values))] { writeServer(message); });
}

void RtmfpConnection::queueSharedObjectMessage(int32_t type, std::vector<uint8_t> message)
{
    // Shared objects live on a server: serverless, or before it accepted, there is none.
    if (serverless_ || !established_ || (type != rtmp::kAmf0SharedObject && type != rtmp::kAmf3SharedObject))
        return;
    queueOnNetworkThread([this, framed = frameFlowMessage(uint8_t(type), 0, message.data(), message.size())] { writeServer(framed); });
}

void RtmfpConnection::establish()
{
    if (serverReturn_)
        groupManager_->setServerFlow(serverReturn_);
    std::vector<uint8_t> values;
    using rtmp::RtmpCommandCodec;
    RtmpCommandCodec::writeString(values, "setPeerInfo");
    RtmpCommandCodec::writeNumber(values, 0);
    RtmpCommandCodec::writeNull(values);
    for (const std::string& address : peerInfoAddresses())
        RtmpCommandCodec::writeString(values, address);
    writeServer(commandFlowMessage(script_.objectEncoding, std::move(values)));
}

std::vector<std::string> RtmfpConnection::peerInfoAddresses() const
{
    std::vector<std::string> texts;
    const auto add = [&texts](const uint8_t* address, uint16_t port) {
        RtmfpSocketAddress value;
        char text[RtmfpSocketAddress::TextMaxBytes];
        if (value.setSockaddr(address) && (!port || value.setPort(port)) && value.toText(text, false))
            texts.emplace_back(text);
    };
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
            const sockaddr* address = entry->ifa_addr;
            if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6) || isLocalOnly(address))
                continue;
            const uint16_t port = localPort(address->sa_family == AF_INET ? IPv4Interface : IPv6Interface);
            uint8_t darwin[RtmfpSocketAddress::StorageBytes];
            const socklen_t length = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            if (port && platform::darwin::fromLinuxSockaddr(address, length, darwin))
                add(darwin, port);
        }
        freeifaddrs(interfaces);
    }
    uint8_t relayed[RtmfpSocketAddress::StorageBytes];
    size_t relayedLength = sizeof relayed;
    if (relay_ && relay_->relayedAddress(relayed, &relayedLength))
        add(relayed, 0);
    return texts;
}

void RtmfpConnection::dropServer()
{
    if (serverFlow_) {
        serverFlow_->close();
        serverFlow_->release();
        serverFlow_ = nullptr;
    }
    if (serverReturn_) {
        serverReturn_->close();
        serverReturn_->release();
        serverReturn_ = nullptr;
    }
    serverWaiting_.clear();
    serverPeerId_.clear();
    if (state_ != kOpen)
        return;
    // Before the server accepted, the connect failed; after, the connection ended.
    queueWork([this] {
        if (state_ != kOpen)
            return;
        const bool established = established_;
        requestClose();
        queueStatus(0, established ? "NetConnection.Connect.Closed" : "NetConnection.Connect.Failed", established ? "status" : "error");
    });
}

RtmfpSession* RtmfpConnection::serverSession() const
{
    return serverFlow_ ? serverFlow_->session() : nullptr;
}

std::string RtmfpConnection::serverNonce(bool near) const
{
    if (!serverFlow_)
        return {};
    const size_t length = near ? serverFlow_->firstNonce(nullptr, 0) : serverFlow_->secondNonce(nullptr, 0);
    std::vector<uint8_t> nonce(length);
    const size_t written = near ? serverFlow_->firstNonce(nonce.data(), length) : serverFlow_->secondNonce(nonce.data(), length);
    RtmfpBuffer text;
    text.appendHexOf(nonce.data(), uint32_t(written));
    return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

bool RtmfpConnection::start()
{
    if (!open(0, 0)) {
        closeSockets();
        return false;
    }
    crypto_ = RtmfpCryptoProvider::create(nullptr, nullptr);
    engine_ = crypto_ ? RtmfpEngine::create(this, this, crypto_, &codec_) : nullptr;
    if (!engine_) {
        releaseEngine();
        closeSockets();
        return false;
    }
    attach(engine_);
    groupManager_ = new RtmfpGroupManager(engine_, this, this);
    setGroupManager(groupManager_);
    engine_->setRetransmitLimit(kSessionTimeout);
    engine_->setKeepaliveInterval(kPeerKeepalive);
    if (!turnProxy_.empty())
        startRelay();
    nearId_ = crypto_->ownPeerIdHex();
    state_ = kOpen;
    thread_ = std::thread([this] { runNetworkThread(); });
    threadId_ = thread_.get_id();
    return true;
}

void RtmfpConnection::startRelay()
{
    std::string host = turnProxy_, port = std::to_string(kTurnPort);
    // "host:port", "[v6]:port", or a host alone.
    const size_t colon = host.rfind(':');
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':')
            port = host.substr(close + 2);
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (colon != std::string::npos && host.find(':') == colon) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    addrinfo hints = {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return;
    uint8_t server[28];
    const bool usable = platform::darwin::fromLinuxSockaddr(found->ai_addr, found->ai_addrlen, server);
    freeaddrinfo(found);
    if (!usable)
        return;
    relay_ = new RtmfpTurnClient(engine_, this, nullptr);
    relay_->setSoftware((std::string("Quorvel Skellan Player; ") + player::Capabilities::kRuntimeVersionText).c_str());
    if (!relay_->start(server, server[1])) {
        relay_->release();
        relay_ = nullptr;
        return;
    }
    setRelay(relay_);
}

void RtmfpConnection::runNetworkThread()
{
    while (state_ != kClosed) {
        runOnce(kMaximumWait);
        if (state_ == kClosing && now() - closingSince_ > kShutdownLimit)
            break;
    }
    // Work handed over after the end never runs; its callers are told so.
    std::deque<std::shared_ptr<Call>> left;
    {
        std::lock_guard<std::mutex> guard(callsLock_);
        left.swap(calls_);
    }
    pthread_mutex_lock(&doneLock_);
    for (const std::shared_ptr<Call>& call : left)
        call->abandoned = true;
    pthread_cond_broadcast(&doneSignal_);
    pthread_mutex_unlock(&doneLock_);
}

void RtmfpConnection::runQueuedWork()
{
    std::deque<std::shared_ptr<Call>> work;
    {
        std::lock_guard<std::mutex> guard(callsLock_);
        work.swap(calls_);
    }
    for (const std::shared_ptr<Call>& call : work) {
        pthread_mutex_lock(&doneLock_);
        const bool run = !call->abandoned;
        call->started = true;
        pthread_mutex_unlock(&doneLock_);
        if (run)
            call->work();
        pthread_mutex_lock(&doneLock_);
        call->done = true;
        pthread_cond_broadcast(&doneSignal_);
        pthread_mutex_unlock(&doneLock_);
    }
}

bool RtmfpConnection::callOnNetworkThread(const std::function<void()>& work)
{
    if (state_ != kOpen)
        return false;
    if (onNetworkThread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    call->work = work;
    call->waited = true;
    {
        std::lock_guard<std::mutex> guard(callsLock_);
        calls_.push_back(call);
    }
    wake();
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t deadline = monotonicNow() + uint64_t(kCallLimitMs) * kNanosecondsPerMs;
    pthread_mutex_lock(&doneLock_);
    while (!call->done && !call->abandoned) {
        // Once started the work runs to its end: the caller waits for it.
        if (!call->started && monotonicNow() >= deadline) {
            call->abandoned = true;
            break;
        }
        clock.waitUntil(&doneSignal_, &doneLock_, call->started ? platform::host::Clock::kForever : deadline);
    }
    const bool ran = call->done && call->started;
    pthread_mutex_unlock(&doneLock_);
    return ran;
}

void RtmfpConnection::queueOnNetworkThread(std::function<void()> work)
{
    if (state_ != kOpen)
        return;
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    {
        std::lock_guard<std::mutex> guard(callsLock_);
        calls_.push_back(call);
    }
    wake();
}

void RtmfpConnection::requestClose()
{
    if (state_ == kOpen) {
        nearId_.clear();
        std::vector<RtmfpStatusTarget*> targets;
        for (auto& [number, target] : targets_)
            targets.push_back(target);
        const bool asked = callOnNetworkThread([&] {
            for (RtmfpStatusTarget* target : targets)
                target->leave();
            std::vector<uint64_t> links;
            for (auto& [link, peer] : links_)
                links.push_back(link);
            for (uint64_t link : links)
                dropPeerLink(link);
            state_ = kClosing;
            closingSince_ = now();
            if (serverStreams_)
                serverStreams_->dropFlows();
            dropServer();
            // The allocation goes first, while its socket is open.
            if (relay_)
                relay_->close();
            setGroupManager(nullptr);
            groupManager_->shutdown();
            engine_->shutdown();
        });
        // A thread that no longer answers is told to end at its next turn.
        if (!asked)
            state_ = kClosed;
        wake();
    }
    if (thread_.joinable())
        thread_.join();
    state_ = kClosed;
    for (auto& [number, target] : targets_)
        target->connectionClosed();
    closedTargetsPending_ = !targets_.empty();
    if (serverStreams_)
        serverStreams_->detachAll();
    releaseEngine();
    closeSockets();
}

void RtmfpConnection::releaseEngine()
{
    setRelay(nullptr);
    if (relay_) {
        relay_->close();
        relay_->release();
        relay_ = nullptr;
    }
    setGroupManager(nullptr);
    if (groupManager_) {
        groupManager_->shutdown();
        groupManager_->release();
        groupManager_ = nullptr;
    }
    if (engine_) {
        engine_->release();
        engine_ = nullptr;
    }
    if (crypto_) {
        crypto_->release();
        crypto_ = nullptr;
    }
}

void RtmfpConnection::writePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, size_t socketAddressLength,
                                  int32_t platformInterface)
{
    if (state_ != kOpen && state_ != kClosing)
        return;
    ++datagramsSent_;
    RtmfpUdpHost::writePacket(bytes, length, socketAddress, socketAddressLength, platformInterface);
}

void RtmfpConnection::sendMulticast(RtmfpGroupManager* manager, void* context, const uint8_t* bytes, size_t length,
                                    const RtmfpSocketAddress& address)
{
    if (state_ != kOpen && state_ != kClosing)
        return;
    ++datagramsSent_;
    RtmfpUdpHost::sendMulticast(manager, context, bytes, length, address);
}

void RtmfpConnection::onShutdownComplete()
{
    RtmfpUdpHost::onShutdownComplete();
    if (state_ == kClosing)
        state_ = kClosed;
}

vm::Atom RtmfpConnection::command(int32_t method, const vm::Atom* arguments, int32_t count)
{
    if (method == kCallCommand && count >= 1 && !serverless_ && isConnected()) {
        // Any responder value: what it stands for is the listener's.
        const int32_t transaction = count >= 2 && !vm::atomIsNullOrUndefined(arguments[1]) ? registerCall(arguments[1]) : 0;
        sendCommand(rtmp::callCommandValues(script_, transaction, arguments, count));
        return vm::kUndefinedAtom;
    }
    if (method != kCloseCommand)
        return vm::kUndefinedAtom;
    if (state_ == kOpen) {
        requestClose();
        queueStatus(0, "NetConnection.Connect.Closed", "status");
    }
    uri_.reset();
    return vm::kUndefinedAtom;
}

ConnectionPeer::QueryAnswer RtmfpConnection::query(int32_t number)
{
    switch (number) {
    case kProtocol:
        return {false, "rtmfp", false};
    case kNearID:
        return {false, nearId_, false};
    // Serverless, there is no far end and no session to the server: all empty.
    case kFarID:
    case kNearNonce:
    case kFarNonce: {
        std::string text;
        if (!serverless_)
            callOnNetworkThread([&] { text = number == kFarID ? serverPeerId_ : serverNonce(number == kNearNonce); });
        return {false, text, false};
    }
    default:
        return {false, std::string(), false};
    }
}

std::unique_ptr<StreamPeer> RtmfpConnection::createStream(const std::string* peerID, StreamListener& listener)
{
    if (state_ != kOpen || !peerID)
        return nullptr;
    // The name a stream through the server is made with.
    if (*peerID == "connectToWQJ")
        return serverStreams_ && established_ ? serverStreams_->create(listener) : nullptr;
    if (*peerID == "directConnections")
        return std::make_unique<RtmfpPeerStream>(*this, listener, RtmfpPeerStream::Role::kPublisher, std::string());
    if (const std::optional<std::string> farId = peerIdText(*peerID)) {
        // The stream a publisher's script side makes for the peer it is asked about is that peer's.
        if (offer_.link && !offer_.adopted && offer_.farId == *farId) {
            auto stream = std::make_unique<RtmfpPeerStream>(*this, listener, RtmfpPeerStream::Role::kSubscriber, *farId, offer_.link);
            offer_.adopted = stream->number();
            return stream;
        }
        return std::make_unique<RtmfpPeerStream>(*this, listener, RtmfpPeerStream::Role::kPlayer, *farId);
    }
    if (!isGroupSpecifier(*peerID))
        return nullptr;
    auto stream = std::make_unique<RtmfpGroupStream>(*this, listener);
    bool joined = false;
    callOnNetworkThread([&] { joined = stream->join(*peerID); });
    return joined ? std::move(stream) : nullptr;
}

std::unique_ptr<GroupPeer> RtmfpConnection::joinGroup(const std::string& specifier, GroupListener& listener)
{
    if (state_ != kOpen)
        return nullptr;
    auto group = std::make_unique<RtmfpNetGroup>(*this, listener);
    bool joined = false;
    callOnNetworkThread([&] { joined = group->joinGroup(specifier); });
    if (joined)
        queueStatus(group->number(), "NetGroup.Connect.Success", "status");
    else
        queueStatus(group->number(), "NetGroup.Connect.Failed", "error");
    return group;
}

uint64_t RtmfpConnection::addTarget(RtmfpStatusTarget& target)
{
    targets_[nextTarget_] = &target;
    return nextTarget_++;
}

void RtmfpConnection::forgetTarget(uint64_t number)
{
    targets_.erase(number);
    std::lock_guard<std::mutex> guard(statusLock_);
    for (PendingStatus& status : statuses_)
        if (status.target == number)
            status.target = UINT64_MAX;
}

void RtmfpConnection::queueStatus(uint64_t target, std::string code, std::string level, std::vector<StatusField> fields)
{
    std::lock_guard<std::mutex> guard(statusLock_);
    statuses_.push_back({target, std::move(code), std::move(level), std::move(fields), 0, {}, 0, nullptr, {}});
}

void RtmfpConnection::queueData(uint64_t target, uint8_t type, std::vector<uint8_t> payload, uint32_t timestamp)
{
    std::lock_guard<std::mutex> guard(statusLock_);
    statuses_.push_back({target, {}, {}, {}, type, std::move(payload), timestamp, nullptr, {}});
}

void RtmfpConnection::queueStreamEnd(const void* group, std::string name)
{
    std::lock_guard<std::mutex> guard(statusLock_);
    statuses_.push_back({UINT64_MAX, std::move(name), {}, {}, 0, {}, 0, group, {}});
}

void RtmfpConnection::service()
{
    for (;;) {
        PendingStatus status;
        {
            std::lock_guard<std::mutex> guard(statusLock_);
            if (statuses_.empty())
                break;
            status = std::move(statuses_.front());
            statuses_.pop_front();
        }
        if (status.work) {
            status.work();
            continue;
        }
        if (status.endedGroup) {
            std::vector<uint64_t> numbers;
            for (auto& [number, target] : targets_)
                numbers.push_back(number);
            for (uint64_t number : numbers)
                if (auto target = targets_.find(number); target != targets_.end())
                    target->second->streamEnded(status.endedGroup, status.code);
            continue;
        }
        if (status.target == 0) {
            listener_.status(status.code, status.level, {});
            if (status.code == "NetConnection.Connect.Closed")
                listener_.connectionClosed();
            continue;
        }
        auto target = targets_.find(status.target);
        if (target == targets_.end())
            continue;
        if (status.dataType)
            target->second->deliverData(status.dataType, status.data, status.timestamp);
        else
            target->second->deliverStatus(status.code, status.level, status.fields);
    }
    if (serverStreams_)
        serverStreams_->service();
    // A script handler of one stream may let any of them go.
    std::vector<uint64_t> streams;
    for (auto& [number, target] : targets_)
        streams.push_back(number);
    for (uint64_t number : streams)
        if (auto target = targets_.find(number); target != targets_.end())
            target->second->service();
    if (!closedTargetsPending_)
        return;
    closedTargetsPending_ = false;
    // Telling a script side lets its peer go, which takes it off the list.
    std::vector<uint64_t> numbers;
    for (auto& [number, target] : targets_)
        numbers.push_back(number);
    for (uint64_t number : numbers)
        if (auto target = targets_.find(number); target != targets_.end())
            target->second->tellClosed();
}

RtmfpConnection::Received RtmfpConnection::receiveFlowMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length)
{
    const std::optional<FlowMessage> message = readFlowMessage(bytes, length);
    if (!message)
        return Received::kIgnored;
    if (const std::optional<FlowControlEvent> event = readFlowControlEvent(*message)) {
        if (event->kind == FlowControlEvent::kSetKeepalive) {
            serverKeepalive_ = clampKeepalive(event->first);
            if (serverFlow_)
                serverFlow_->setKeepaliveInterval(serverKeepalive_);
            if (engine_)
                engine_->setKeepaliveInterval(clampKeepalive(event->second));
            return Received::kKeepalive;
        }
        return Received::kFlowSync;
    }
    // Null is the connection's own flow from the server, as its tests and fuzzer feed it.
    if (flow != serverReturn_)
        return Received::kDropped;
    if (message->type == rtmp::kAmf0SharedObject || message->type == rtmp::kAmf3SharedObject) {
        queueWork([this, type = message->type, payload = std::vector<uint8_t>(message->payload, message->payload + message->length)] {
            if (state_ == kOpen && !payload.empty())
                listener_.sharedObjectMessage(type, payload.data(), payload.size());
        });
        return Received::kDelivered;
    }
    if (message->type != rtmp::kAmf0Command && message->type != rtmp::kAmf3Command)
        return Received::kDropped;
    // Script values are made on the player's thread.
    queueWork([this, type = message->type, payload = std::vector<uint8_t>(message->payload, message->payload + message->length)] {
        answerServer(type, payload);
    });
    return Received::kDelivered;
}

void RtmfpConnection::queueWork(std::function<void()> work)
{
    std::lock_guard<std::mutex> guard(statusLock_);
    statuses_.push_back({UINT64_MAX, {}, {}, {}, 0, {}, 0, nullptr, std::move(work)});
}

uint64_t RtmfpConnection::addPeerStream(RtmfpPeerStream& stream, RtmfpStatusTarget& target)
{
    const uint64_t number = addTarget(target);
    peerStreams_[number] = &stream;
    return number;
}

void RtmfpConnection::forgetPeerStream(uint64_t number)
{
    peerStreams_.erase(number);
    forgetTarget(number);
}

RtmfpPeerStream* RtmfpConnection::peerStream(uint64_t number) const
{
    const auto found = peerStreams_.find(number);
    return found == peerStreams_.end() ? nullptr : found->second;
}

std::vector<RtmfpPeerStream*> RtmfpConnection::directPublishers(const std::string& name) const
{
    std::vector<RtmfpPeerStream*> found;
    for (auto& [number, stream] : peerStreams_)
        if (stream->role() == RtmfpPeerStream::Role::kPublisher && stream->publishedName() == name)
            found.push_back(stream);
    return found;
}

uint64_t RtmfpConnection::openPeerLink(const std::string& farId, uint64_t stream, std::vector<uint8_t> request)
{
    const uint64_t link = nextLink_++;
    queueOnNetworkThread([this, link, farId, stream, request = std::move(request)] {
        RtmfpEndpointDiscriminator peer;
        peer.setPeerIdHex(farId.c_str());
        const RtmfpFlowMetadata descriptor(0, kDirectStreamNumber);
        // The session comes from the group the two met in, or from the peer's addresses found later;
        // a server the connection has is asked too, as the redirector that knows where the peer is.
        std::vector<const uint8_t*> redirector;
        if (serverFlow_)
            for (const auto& address : serverAddresses_)
                redirector.push_back(address.data());
        RtmfpSendFlow* flow = engine_->openFlow(redirector.empty() ? nullptr : redirector.data(), redirector.size(), 0, &peer, &descriptor,
                                                kUnlimited, kStreamDataPriority, contextOf(link));
        if (!flow) {
            queueStatus(stream, "NetStream.Play.Failed", "error");
            return;
        }
        PeerLink& made = links_[link] = {};
        made.flows.out[StreamFlows::kData] = flow;
        made.stream = stream;
        made.requested = true;
        writeLink(link, made, request);
    });
    return link;
}

void RtmfpConnection::stopPeer(uint64_t link)
{
    for (auto& [number, stream] : peerStreams_)
        if (stream->role() == RtmfpPeerStream::Role::kPublisher && stream->stopSubscriber(link))
            return;
}

void RtmfpConnection::stopPeerLink(uint64_t link, std::vector<uint8_t> message)
{
    queueOnNetworkThread([this, link, message = std::move(message)] {
        const auto found = links_.find(link);
        if (found == links_.end())
            return;
        PeerLink& peer = found->second;
        // The peer no longer counts against maxPeerConnections, once, whether or not its link goes first.
        if (std::exchange(peer.publisher, 0))
            queueWork([this] { --acceptedPeers_; });
        if (peer.out())
            writeLink(link, peer, message);
    });
}

void RtmfpConnection::reacceptPeers(uint64_t publisherNumber, const std::string& name)
{
    // Its script side decides on each outside script's publish, while it still publishes the name.
    queueWork([this, publisherNumber, name] {
        if (name.empty())
            return;
        std::vector<uint64_t> waiting;
        for (auto& [number, stream] : peerStreams_)
            if (stream->awaits(name))
                waiting.push_back(number);
        for (uint64_t number : waiting) {
            RtmfpPeerStream* publisher = peerStream(publisherNumber);
            RtmfpPeerStream* subscriber = peerStream(number);
            if (!publisher || publisher->publishedName() != name)
                return;
            if (!subscriber || !subscriber->awaits(name))
                continue;
            const bool room = acceptedPeers_ < maxPeers_.value_or(kDefaultMaxPeers);
            const bool accepted = room && publisher->askPeerReconnect(*subscriber);
            // The script that decided may have let either go.
            publisher = peerStream(publisherNumber);
            subscriber = peerStream(number);
            if (publisher && subscriber && publisher->publishedName() == name && subscriber->awaits(name))
                publisher->takeBack(*subscriber, accepted);
        }
    });
}

void RtmfpConnection::relinkPeer(uint64_t link, uint64_t stream, uint64_t publisher, std::vector<std::vector<uint8_t>> messages)
{
    ++acceptedPeers_;
    queueOnNetworkThread([this, link, stream, publisher, messages = std::move(messages)] {
        const auto found = links_.find(link);
        if (found == links_.end()) {
            tellLinkGone(link, stream, publisher);
            return;
        }
        found->second.publisher = publisher;
        for (const std::vector<uint8_t>& message : messages)
            if (found->second.out())
                writeLink(link, found->second, message);
    });
}

void RtmfpConnection::writePeerLinks(const std::vector<uint64_t>& links, std::vector<uint8_t> message, bool expiring)
{
    queueOnNetworkThread([this, links, message = std::move(message), expiring] {
        for (uint64_t link : links)
            if (auto found = links_.find(link); found != links_.end() && found->second.out())
                writeLink(link, found->second, message, expiring);
    });
}

void RtmfpConnection::closePeerLinks(const std::vector<uint64_t>& links)
{
    queueOnNetworkThread([this, links] {
        for (uint64_t link : links)
            dropPeerLink(link);
    });
}

void RtmfpConnection::writeLink(uint64_t link, PeerLink& peer, const std::vector<uint8_t>& message, bool expiring)
{
    if (message.empty())
        return;
    const size_t kind = StreamFlows::kindOf(message[0]);
    peer.flows.send(kind, message, expiring, [this, link, &peer, kind]() -> RtmfpSendFlow* {
        // Media goes back on flows of its own beside the link's data flow, on the peer's session.
        if (kind == StreamFlows::kData || !peer.in)
            return nullptr;
        const RtmfpFlowMetadata descriptor(0, kDirectStreamNumber);
        return engine_->openReturnFlow(peer.in, &descriptor, StreamFlows::bufferFor(kind), StreamFlows::kPriorities[kind], contextOf(link));
    });
}

bool RtmfpConnection::onWritable(RtmfpSendFlow* flow, void* context)
{
    if (flow == serverFlow_) {
        // The session is open: the server's ID is known, and the session keeps alive as it asks.
        if (serverPeerId_.empty()) {
            RtmfpEndpointDiscriminator far;
            if (far.fromFlowSession(flow) && far.peerIdHex())
                serverPeerId_ = far.peerIdHex();
            flow->setKeepaliveInterval(serverKeepalive_);
            flow->setRetransmitLimit(kServerFlowLimit);
        }
        writeWaiting(flow, serverWaiting_);
        return false;
    }
    if (RtmfpServerStreams::owns(context)) {
        serverStreams_->writable(flow);
        return false;
    }
    if (const auto link = links_.find(linkOf(context)); link != links_.end())
        link->second.flows.writable(flow);
    return false;
}

void RtmfpConnection::dropPeerLink(uint64_t link)
{
    const auto found = links_.find(link);
    if (found == links_.end())
        return;
    PeerLink gone = std::move(found->second);
    links_.erase(found);
    gone.flows.closeAll();
    gone.mediaIn.push_back(gone.in);
    for (RtmfpRecvFlow* flow : gone.mediaIn) {
        if (!flow)
            continue;
        flow->close();
        flow->release();
    }
    tellLinkGone(link, gone.stream, gone.publisher);
}

void RtmfpConnection::tellLinkGone(uint64_t link, uint64_t stream, uint64_t publisher)
{
    queueWork([this, link, stream, publisher] {
        if (publisher)
            --acceptedPeers_;
        for (uint64_t number : {publisher, stream})
            if (auto found = peerStreams_.find(number); found != peerStreams_.end())
                found->second->linkClosed(link);
    });
}

void RtmfpConnection::onReceiveFlow(RtmfpRecvFlow* flow)
{
    const RtmfpFlowMetadata* metadata = flow->metadata();
    if (!metadata || metadata->metadataKind() != RtmfpFlowMetadata::MessageFlow)
        return;
    if (RtmfpSendFlow* answered = flow->associatedSendFlow(); answered && answered == serverFlow_) {
        // The server's first flow back carries its answers; it opens no other here.
        if (!serverReturn_ && flow->accept(kPeerWindow, kServerContext, RtmfpRecvFlow::InOrder))
            serverReturn_ = static_cast<RtmfpRecvFlow*>(flow->retain());
        return;
    }
    if (serverStreams_ && serverStreams_->accept(flow))
        return;
    if (RtmfpSendFlow* answered = flow->associatedSendFlow()) {
        // A peer's answer on a link this end opened: its first flow carries commands and data, any
        // later one a kind of media.
        const auto link = links_.find(linkOf(answered->userContext()));
        if (link == links_.end() || !flow->accept(kPeerWindow, answered->userContext(), RtmfpRecvFlow::InOrder))
            return;
        auto* taken = static_cast<RtmfpRecvFlow*>(flow->retain());
        if (link->second.in)
            link->second.mediaIn.push_back(taken);
        else
            link->second.in = taken;
        return;
    }
    // A peer asks to play: it waits with a small window for its publisher's answer.
    const uint64_t link = nextLink_++;
    if (!flow->accept(kRequestWindow, contextOf(link), RtmfpRecvFlow::InOrder))
        return;
    links_[link].in = static_cast<RtmfpRecvFlow*>(flow->retain());
}

void RtmfpConnection::onMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length, uint64_t, uint32_t)
{
    if (RtmfpServerStreams::owns(context)) {
        serverStreams_->receive(flow, bytes, length);
        return;
    }
    const auto link = links_.find(linkOf(context));
    if (!context || link == links_.end()) {
        receiveFlowMessage(flow, bytes, length);
        return;
    }
    // A peer's flows meet at its syncs, as a server's do.
    const uint64_t id = link->first;
    link->second.meeting.receive(flow, bytes, length, [this, id, flow](const FlowMessage& message) { receiveLinkMessage(id, flow, message); });
}

void RtmfpConnection::receiveLinkMessage(uint64_t link, RtmfpRecvFlow* flow, const FlowMessage& message)
{
    const auto found = links_.find(link);
    if (found == links_.end())
        return;
    std::vector<uint8_t> payload(message.payload, message.payload + message.length);
    PeerLink& peer = found->second;
    if (peer.stream) {
        queueData(peer.stream, message.type, std::move(payload), message.timestamp);
        return;
    }
    if (peer.requested || message.type != rtmp::kAmf0Command)
        return;
    peer.requested = true;
    RtmfpEndpointDiscriminator far;
    if (!far.fromFlowSession(flow))
        return;
    queueWork([this, link, farId = std::string(far.peerIdHex()), payload = std::move(payload)] { answerPeerRequest(link, farId, payload); });
}

void RtmfpConnection::answerPeerRequest(uint64_t link, const std::string& farId, const std::vector<uint8_t>& request)
{
    vm::Toplevel* toplevel = script_.toplevel;
    PeerPlay play;
    if (toplevel) {
        vm::AtomList values(toplevel->core()->collector());
        if (readCommand(toplevel, request, values))
            play = readPeerPlay(toplevel, values);
    }
    const bool badValue = play.kind == PeerPlay::kBadValue;
    const std::string& name = play.name;
    std::vector<std::vector<uint8_t>> answers;
    bool accepted = false;
    uint64_t stream = 0;
    uint64_t publisherNumber = 0;
    if (badValue) {
        answers.push_back(statusFlowMessage("NetConnection.Call.BadValue", "error", {}));
    } else {
        const std::vector<RtmfpPeerStream*> publishers = directPublishers(name);
        // Over the connection's limit, or for nothing published, the peer is refused.
        if (name.empty() || publishers.empty() || acceptedPeers_ >= maxPeers_.value_or(kDefaultMaxPeers)) {
            closePeerLinks({link});
            return;
        }
        RtmfpPeerStream* publisher = publishers.front();
        offer_ = {link, farId, 0};
        accepted = publisher->askPeerConnect(farId);
        stream = offer_.adopted;
        offer_ = {};
        const std::string shown = name.substr(1);
        if (accepted) {
            ++acceptedPeers_;
            publisher->addSubscriber(link, stream);
            answers.push_back(publisher->sampleAccessMessage());
            answers.push_back(statusFlowMessage("NetStream.Play.Reset", "status", "Playing and resetting " + shown + "."));
            answers.push_back(statusFlowMessage("NetStream.Play.Start", "status", "Started playing " + shown + "."));
        } else {
            answers.push_back(statusFlowMessage("NetStream.Play.Failed", "error", {}));
        }
        publisherNumber = publisher->number();
    }
    queueOnNetworkThread([this, link, stream, publisherNumber, accepted, answers = std::move(answers)] {
        const auto found = links_.find(link);
        if (found == links_.end()) {
            // The peer left while the script decided: what the acceptance took is given back.
            if (accepted)
                tellLinkGone(link, stream, publisherNumber);
            return;
        }
        PeerLink& peer = found->second;
        if (accepted) {
            peer.stream = stream;
            peer.publisher = publisherNumber;
            peer.in->setBufferCapacity(kPeerWindow);
        }
        const RtmfpFlowMetadata descriptor(0, kDirectStreamNumber);
        peer.flows.out[StreamFlows::kData] = engine_->openReturnFlow(peer.in, &descriptor, kUnlimited, kStreamDataPriority, contextOf(link));
        for (const std::vector<uint8_t>& answer : answers)
            if (peer.out())
                writeLink(link, peer, answer);
        if (!accepted || !peer.out())
            dropPeerLink(link);
    });
}

void RtmfpConnection::onReceiveFlowClosed(RtmfpRecvFlow* flow, void* context, bool)
{
    if (flow == serverReturn_)
        dropServer();
    else if (RtmfpServerStreams::owns(context))
        serverStreams_->flowClosed(flow);
    else if (!forgetMediaFlow(linkOf(context), flow))
        dropPeerLink(linkOf(context));
}

bool RtmfpConnection::forgetMediaFlow(uint64_t link, RtmfpFlow* flow)
{
    const auto found = links_.find(link);
    if (found == links_.end())
        return false;
    PeerLink& peer = found->second;
    std::vector<RtmfpRecvFlow*>& media = peer.mediaIn;
    if (const auto in = std::find(media.begin(), media.end(), flow); in != media.end()) {
        // What it brought still counts: it waits for no sync of the others.
        peer.meeting.ended(flow, [this, link, in = *in](const FlowMessage& message) { receiveLinkMessage(link, in, message); });
        (*in)->close();
        (*in)->release();
        media.erase(in);
        return true;
    }
    const std::optional<size_t> kind = peer.flows.kindOf(flow);
    if (!kind || *kind == StreamFlows::kData)
        return false;
    peer.flows.forget(flow);
    return true;
}

void RtmfpConnection::onSendFlowException(RtmfpSendFlow* flow, void* context, uint64_t)
{
    if (flow == serverFlow_)
        dropServer();
    else if (RtmfpServerStreams::owns(context))
        serverStreams_->flowClosed(flow);
    else if (!forgetMediaFlow(linkOf(context), flow))
        dropPeerLink(linkOf(context));
}

} // namespace net::p2p
