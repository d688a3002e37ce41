#include "net/rtmp/RtmpConnection.h"

#include "media/sound/StreamMessage.h"
#include "net/rtmp/ConnectCommand.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/RemotingPacket.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpConnectionEngine.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "net/rtmp/TransportOptions.h"

#include "diagnostics/telemetry/TelemetrySpan.h"
#include "gc/GC.h"
#include "vm/core/AtomList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

namespace net::rtmp {

// One remoting request on its own thread: the packet posted, the gateway's answer read whole.
struct RtmpConnection::RemotingRequest {
    std::unique_ptr<HttpPost> post;
    std::thread thread;
    std::atomic<bool> done {false};
    bool posted = false;
    std::vector<uint8_t> answer;
};

namespace {

constexpr char kRemotingContentType[] = "application/x-amf";
// A gateway's answer is read whole before it is decoded; a larger one fails the calls.
constexpr size_t kMaxRemotingAnswer = 16 * 1024 * 1024;

constexpr int32_t kCommandsPerService = 16;
// A server that sets this capability keeps a connection's streams after its transport ends.
constexpr int32_t kKeepsStreamsCapability = 0x20;
// Content from this version on ends its CONNECT request line without a space.
constexpr int32_t kFirstPlainConnectLineVersion = 17;

bool startsWithoutCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

bool equalsWithoutCase(const std::string& text, const char* other)
{
    return text.size() == std::char_traits<char>::length(other) && startsWithoutCase(text, other);
}

ProxyType proxyTypeOf(const std::string& name)
{
    return equalsWithoutCase(name, "http")          ? ProxyType::kHttp
           : equalsWithoutCase(name, "connect")     ? ProxyType::kConnect
           : equalsWithoutCase(name, "best")        ? ProxyType::kBest
           : equalsWithoutCase(name, "connectonly") ? ProxyType::kConnectOnly
                                                    : ProxyType::kNone;
}

} // namespace

RtmpConnection::RtmpConnection(RtmpConnectionEngine& engine, ConnectionListener& listener) : engine_(engine), listener_(listener)
{
    engine_.connections_.push_back(this);
}

void RtmpConnection::engineEnding()
{
    // A peer-to-peer core's network thread ends with it.
    handed_.reset();
    endTransport();
    endRemoting();
    engineGone_ = true;
}

RtmpConnection::~RtmpConnection()
{
    closeStreams();
    // The script sides are going too: nothing is told, the streams only forget the connection.
    for (stream::NetStreamCore* stream : closedStreams_)
        stream->forgetConnection();
    closedStreams_.clear();
    endTransport();
    endRemoting();
    if (engineGone_)
        return;
    auto& list = engine_.connections_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RtmpConnection::endTransport()
{
    closeStreams();
    if (io_) {
        // A retired transport goes on reading for a while: nothing of it reaches the streams.
        io_->setStreamRouter(nullptr);
        releaseOrphans();
        lastAttempts_ = io_->attempts();
        engine_.retire(std::move(io_), std::move(commands_));
    }
    commands_.reset();
    keptForStreams_ = false;
    ++transportsEnded_;
}

void RtmpConnection::setMaxPeerConnections(int32_t count)
{
    maxPeers_ = count;
    if (handed_)
        handed_->setMaxPeerConnections(count);
}

std::unique_ptr<GroupPeer> RtmpConnection::joinGroup(const std::string& specifier, GroupListener& listener)
{
    return handed_ ? handed_->joinGroup(specifier, listener) : nullptr;
}

std::unique_ptr<StreamPeer> RtmpConnection::createStream(const std::string* peerID, StreamListener& listener)
{
    if (handed_)
        return handed_->createStream(peerID, listener);
    if (!connected_ || (!connectionless_ && (!io_ || !peerID || *peerID != "connectToWQJ")))
        return nullptr;
    stream::StreamConnection& connection = *this;
    auto stream = std::make_unique<stream::NetStreamCore>(connection, listener);
    std::lock_guard<std::mutex> guard(streamsLock_);
    streams_.push_back(stream.get());
    return stream;
}

bool RtmpConnection::attachStream(StreamPeer& peer)
{
    if (!carriesServerStreams())
        return false;
    for (RtmpConnection* owner : engine_.connections_) {
        stream::NetStreamCore* stream = owner->findStream(peer);
        if (!stream)
            continue;
        if (!owner->carriesServerStreams())
            return false;
        stream->moveTo(*this);
        return true;
    }
    return false;
}

stream::NetStreamCore* RtmpConnection::findStream(const StreamPeer& peer)
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    const auto found = std::find_if(streams_.begin(), streams_.end(), [&](stream::NetStreamCore* stream) { return stream == &peer; });
    return found == streams_.end() ? nullptr : *found;
}

void RtmpConnection::linkStream(stream::NetStreamCore& stream)
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    streams_.push_back(&stream);
}

void RtmpConnection::closeStreams()
{
    std::vector<stream::NetStreamCore*> closing;
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        closing.swap(streams_);
    }
    for (stream::NetStreamCore* stream : closing) {
        stream->detach();
        closedStreams_.push_back(stream);
    }
}

void RtmpConnection::notifyClosedStreams()
{
    // Telling a script side may let its stream go, which takes it off this list.
    while (!closedStreams_.empty()) {
        stream::NetStreamCore* stream = closedStreams_.back();
        closedStreams_.pop_back();
        stream->forgetConnection();
        stream->notifyClosed();
    }
}

diag::Telemetry* RtmpConnection::telemetry() const
{
    return engine_.telemetry();
}

bool RtmpConnection::hasStreams()
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    return !streams_.empty();
}

void RtmpConnection::removeStream(stream::NetStreamCore& stream)
{
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        streams_.erase(std::remove(streams_.begin(), streams_.end(), &stream), streams_.end());
    }
    closedStreams_.erase(std::remove(closedStreams_.begin(), closedStreams_.end(), &stream), closedStreams_.end());
}

void RtmpConnection::serviceStreams()
{
    std::vector<stream::NetStreamCore*> snapshot;
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        snapshot = streams_;
    }
    const uint32_t transport = transportsEnded_;
    for (stream::NetStreamCore* stream : snapshot) {
        // A handler of an earlier stream may have let this one go, or ended the transport.
        if (transport != transportsEnded_)
            return;
        {
            std::lock_guard<std::mutex> guard(streamsLock_);
            if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
                continue;
        }
        stream->service();
    }
}

void RtmpConnection::routeStreamMessage(media::StreamMessage* message)
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    const uint32_t id = message->streamId;
    const auto owner = std::find_if(streams_.begin(), streams_.end(), [id](const stream::NetStreamCore* stream) { return stream->streamId() == id; });
    // A stream that took its id after earlier messages of it were kept gets those first.
    const bool waiting = std::any_of(orphans_.begin(), orphans_.end(), [id](const media::StreamMessage* orphan) { return orphan->streamId == id; });
    if (owner != streams_.end() && !waiting) {
        (*owner)->receive(message);
        return;
    }
    // Sound of a stream nobody plays yet is stale by the time one does; a server that names streams
    // which never come is not let grow the player's memory past the unread messages' limit.
    const auto size = size_t(message->payloadSize());
    if ((owner == streams_.end() && message->type == kAudioMessage) || orphanBytes_ + size > StreamMessageQueue::kIncomingLimit) {
        message->release();
        return;
    }
    orphans_.push_back(message);
    orphanBytes_ += size;
}

void RtmpConnection::streamIdChanged()
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    std::vector<media::StreamMessage*> kept;
    for (media::StreamMessage* orphan : orphans_) {
        const auto stream = std::find_if(streams_.begin(), streams_.end(),
                                         [orphan](const stream::NetStreamCore* candidate) { return candidate->streamId() == orphan->streamId; });
        if (stream == streams_.end()) {
            kept.push_back(orphan);
            continue;
        }
        orphanBytes_ -= size_t(orphan->payloadSize());
        (*stream)->receive(orphan);
    }
    orphans_.swap(kept);
}

void RtmpConnection::releaseOrphans()
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    for (media::StreamMessage* orphan : orphans_)
        orphan->release();
    orphans_.clear();
    orphanBytes_ = 0;
}

void RtmpConnection::routeStreamEvent(uint16_t event, uint32_t streamId)
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    for (stream::NetStreamCore* stream : streams_) {
        if (stream->streamId() == streamId)
            stream->receiveEvent(event, streamId);
    }
}

uint32_t RtmpConnection::now() const
{
    return engine_.now();
}

ChunkWriter* RtmpConnection::writer()
{
    return io_ ? &io_->writer() : nullptr;
}

void RtmpConnection::wakeTransport()
{
    if (io_)
        io_->wake();
}

int32_t RtmpConnection::registerCall(vm::Atom responder)
{
    const int32_t transaction = ++transactions_ - 1;
    pendingCalls_.emplace_back(transaction, responder);
    return transaction;
}

bool RtmpConnection::takeCall(int32_t transaction, vm::Atom& responder)
{
    auto call = std::find_if(pendingCalls_.begin(), pendingCalls_.end(), [&](const auto& entry) { return entry.first == transaction; });
    if (call == pendingCalls_.end())
        return false;
    responder = call->second;
    pendingCalls_.erase(call);
    return true;
}

void RtmpConnection::sendConnectionCommand(const std::vector<uint8_t>& values, uint32_t streamId)
{
    if (!commands_)
        return;
    media::StreamMessage* message = commandMessage(values);
    if (!message)
        return;
    message->setStreamId(streamId);
    commands_->pushOutgoing(message);
    wakeTransport();
}

void RtmpConnection::networkChanged()
{
    if (connected_ || (io_ && !keptForStreams_))
        dispatchStatus("NetConnection.Connect.NetworkChange", "status", {});
}

void RtmpConnection::suspend(bool suspended)
{
    if (handed_ || suspended == suspended_)
        return;
    suspended_ = suspended;
    std::vector<stream::NetStreamCore*> snapshot;
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        snapshot = streams_;
    }
    // What the server sends after the stop waits unread, and what it sent before the start is
    // read only after it: the reading is suspended around the streams' requests.
    if (suspended && io_)
        io_->suspendReceiving(true);
    for (stream::NetStreamCore* stream : snapshot)
        stream->transmit(!suspended);
    if (!suspended && io_)
        io_->suspendReceiving(false);
}

std::string RtmpConnection::transportAttempts() const
{
    return io_ ? io_->attempts() : lastAttempts_;
}

void RtmpConnection::queueStatus(std::string code, std::string level, std::string description, bool closes)
{
    statuses_.push_back({std::move(code), std::move(level), std::move(description), closes});
}

ConnectionPeer::ConnectAnswer RtmpConnection::connect(const std::string* url, const vm::Atom* arguments, int32_t count)
{
    if (inStatusDispatch_)
        return ConnectAnswer::kInsideStatusDispatch;
    // The player is closing: nothing connects any more.
    if (engineGone_)
        return ConnectAnswer::kRefused;
    if (connected_ || (handed_ && handed_->isConnected()))
        queueStatus("NetConnection.Connect.Closed", "status", {}, true);
    handed_.reset();
    endTransport();
    connected_ = false;
    connectionless_ = false;
    endReported_ = false;
    pendingCalls_.clear();
    transactions_ = 1;
    serverCapabilities_ = 0;
    uri_ = url ? std::optional<std::string>(*url) : std::nullopt;
    if (!url) {
        script_ = listener_.connectionScript();
        connectionless_ = true;
        connected_ = true;
        queueStatus("NetConnection.Connect.Success", "status");
        return ConnectAnswer::kStarted;
    }
    endRemoting();
    if (startsWithoutCase(*url, "rtmfp:") && engine_.peerToPeerCore()) {
        handed_ = engine_.peerToPeerCore()(listener_);
        if (maxPeers_)
            handed_->setMaxPeerConnections(*maxPeers_);
        if (proxyType_)
            handed_->setProxyType(*proxyType_);
        return handed_->connect(url, arguments, count);
    }
    if (startsWithoutCase(*url, "http:") || startsWithoutCase(*url, "https:")) {
        const std::optional<ConnectTarget> gateway = connectTargetOf(*url);
        if (!gateway || !engine_.posts()) {
            queueStatus("NetConnection.Connect.Failed", "error");
            return ConnectAnswer::kStarted;
        }
        // A gateway is reached by the calls alone: nothing connects, nothing is reported.
        script_ = listener_.connectionScript();
        remotingSecure_ = startsWithoutCase(*url, "https:");
        remotingHost_ = gateway->host;
        remotingPort_ = gateway->port > 0 ? gateway->port : remotingSecure_ ? 443 : 80;
        remotingPath_ = "/" + gateway->app;
        remoting_ = std::make_unique<RemotingPacket>(script_.objectEncoding >= 3 ? 3 : 0);
        return ConnectAnswer::kStarted;
    }
    const bool secure = startsWithoutCase(*url, "rtmps:");
    const bool tunnelled = startsWithoutCase(*url, "rtmpt:");
    const std::optional<ConnectTarget> target = secure || tunnelled || startsWithoutCase(*url, "rtmp:") ? connectTargetOf(*url) : std::nullopt;
    if (!target) {
        // Nor is "rtmfp:" without a peer-to-peer core.
        queueStatus("NetConnection.Connect.Failed", "error");
        return ConnectAnswer::kStarted;
    }
    script_ = listener_.connectionScript();
    const int32_t transaction = transactions_++;
    // Built with and without the discovery flag; the transport sends the one its route calls for.
    const auto connectCommand = [&](int32_t discovered) {
        const std::vector<uint8_t> values = connectCommandValues(script_, engine_.playerVersion(), *url, target->app, transaction, discovered, arguments, count);
        return StreamMessageQueue::makeMessage(kAmf0Command, values.data(), values.size(), engine_.now());
    };
    media::StreamMessage* message = connectCommand(0);
    media::StreamMessage* routedMessage = connectCommand(1);
    if (!message || !routedMessage) {
        if (message)
            message->release();
        if (routedMessage)
            routedMessage->release();
        return ConnectAnswer::kRefused;
    }
    commands_ = std::make_unique<StreamMessageQueue>();
    io_ = std::make_unique<NetConnectionIO>(engine_.clock(), *commands_);
    io_->setStreamRouter(this);
    TransportOptions options;
    options.protocol = secure ? Protocol::kRtmps : tunnelled ? Protocol::kRtmpt : Protocol::kRtmp;
    options.proxyType = proxyTypeOf(proxyType_.value_or("none"));
    options.spaceBeforeLineEnd = script_.contentVersion < kFirstPlainConnectLineVersion;
    options.proxies = engine_.proxies();
    options.posts = engine_.posts();
    options.discoveryZone = script_.discoveryZone;
    options.discoveryPort = script_.discoveryPort;
    options.discoveryOnly = script_.discoveryOnly;
    options.discoveryWaitMs = script_.discoveryWaitMs;
    options.discoveryUri = *url;
    options.contentType = script_.contentType;
    io_->start(target->host, target->port, message, routedMessage, std::move(options));
    return ConnectAnswer::kStarted;
}

media::StreamMessage* RtmpConnection::commandMessage(const std::vector<uint8_t>& values) const
{
    if (script_.objectEncoding < 3)
        return StreamMessageQueue::makeMessage(kAmf0Command, values.data(), values.size(), engine_.now());
    std::vector<uint8_t> payload;
    payload.reserve(values.size() + 1);
    payload.push_back(0);
    payload.insert(payload.end(), values.begin(), values.end());
    return StreamMessageQueue::makeMessage(kAmf3Command, payload.data(), payload.size(), engine_.now());
}

vm::Atom RtmpConnection::command(int32_t method, const vm::Atom* arguments, int32_t count)
{
    if (handed_)
        return handed_->command(method, arguments, count);
    if (method == kClose) {
        if (inStatusDispatch_)
            return vm::kUndefinedAtom;
        // The calls made so far still leave; their answers are still read.
        if (remoting_)
            flushRemoting();
        remoting_.reset();
        uri_.reset();
        if (connected_)
            queueStatus("NetConnection.Connect.Closed", "status", {}, true);
        connected_ = false;
        statuses_.erase(std::remove_if(statuses_.begin(), statuses_.end(), [](const LocalStatus& status) { return !status.closes; }),
                        statuses_.end());
        endTransport();
        return vm::kUndefinedAtom;
    }
    if (remoting_)
        return remotingCommand(method, arguments, count);
    if (method != kCall || count < 1 || !commands_)
        return vm::kUndefinedAtom;
    // Any responder value: what it stands for is the listener's.
    const int32_t transaction = count >= 2 && !vm::atomIsNullOrUndefined(arguments[1]) ? registerCall(arguments[1]) : 0;
    commands_->pushOutgoing(commandMessage(callCommandValues(script_, transaction, arguments, count)));
    return vm::kUndefinedAtom;
}

ConnectionPeer::QueryAnswer RtmpConnection::query(int32_t number)
{
    if (handed_)
        return handed_->query(number);
    const int32_t kind = connected_ && io_ ? io_->kind() : NetConnectionIO::kDirect;
    switch (number) {
    case 4:
        return {false,
                kind == NetConnectionIO::kTunnel         ? "HTTP"
                : kind == NetConnectionIO::kSecureTunnel ? "HTTPS"
                : kind == NetConnectionIO::kThroughProxy ? "CONNECT"
                                                         : "none",
                false};
    case 5:
        return {false, std::string(), connected_ && io_ && io_->secure()};
    case 6:
        return {false, connected_ && io_ ? io_->protocolName() : "rtmp", false};
    default:
        return {false, std::string(), false};
    }
}

void RtmpConnection::queueSharedObjectMessage(int32_t type, std::vector<uint8_t> message)
{
    if (handed_) {
        handed_->queueSharedObjectMessage(type, std::move(message));
        return;
    }
    if (!commands_)
        return;
    commands_->pushOutgoing(StreamMessageQueue::makeMessage(uint8_t(type), message.data(), message.size(), engine_.now()));
}

void RtmpConnection::dispatchStatus(const std::string& code, const std::string& level, const std::string& description)
{
    inStatusDispatch_ = true;
    listener_.status(code, level, description);
    inStatusDispatch_ = false;
}

void RtmpConnection::dispatchInfo(vm::Atom info)
{
    inStatusDispatch_ = true;
    listener_.statusInfo(info);
    inStatusDispatch_ = false;
}

void RtmpConnection::deliverStatuses()
{
    while (!statuses_.empty()) {
        const LocalStatus status = statuses_.front();
        statuses_.pop_front();
        dispatchStatus(status.code, status.level, status.description);
        if (status.closes)
            listener_.connectionClosed();
    }
}

uint32_t RtmpConnection::objectEncodingOf(vm::Atom info)
{
    vm::Toplevel* toplevel = script_.toplevel;
    const vm::Atom value = toplevel->getPublicProperty(info, toplevel->core()->internStringLatin1("objectEncoding"));
    return isNumber(value) ? uint32_t(toplevel->core()->atomToNumber(value)) : 0;
}

bool RtmpConnection::handleConnectReply(bool accepted, vm::AtomList& values)
{
    vm::Toplevel* toplevel = script_.toplevel;
    connected_ = accepted;
    if (accepted) {
        commands_->connectAnswered();
        if (const std::optional<ProxyDiscoveryResponse>& route = io_->route())
            listener_.routeTaken(route->host, int32_t(route->port), route->extras);
    }
    const vm::Atom info = values.length() > 3 ? values.get(3) : vm::kUndefinedAtom;
    if (!isObject(info))
        return false;
    if (inStatusDispatch_)
        return true;
    if (isObject(values.get(2))) {
        const vm::Atom capabilities = toplevel->getPublicProperty(values.get(2), toplevel->core()->internStringLatin1("capabilities"));
        if (isNumber(capabilities))
            serverCapabilities_ = int32_t(toplevel->core()->atomToNumber(capabilities));
    }
    if (connected_ && objectEncodingOf(info) != script_.objectEncoding) {
        uri_.reset();
        const uint32_t transport = transportsEnded_;
        dispatchStatus("NetConnection.Connect.Failed", "error", "objectEncoding error");
        // A handler that closed or connected again has ended this transport itself.
        if (transport != transportsEnded_)
            return false;
        connected_ = false;
        dispatchStatus("NetConnection.Connect.Closed", "status", {});
        listener_.connectionClosed();
        // That is the connection's end: the transport's close tells nothing more.
        endReported_ = true;
        if (io_)
            io_->close();
        return false;
    }
    dispatchInfo(info);
    return true;
}

void RtmpConnection::answerServerCall(const std::string& name, double transaction, vm::AtomList& values)
{
    vm::Toplevel* toplevel = script_.toplevel;
    vm::AtomList arguments(toplevel->core()->collector());
    for (uint32_t i = 3; i < values.length(); ++i)
        arguments.add(values.get(i));
    vm::Atom result = vm::kUndefinedAtom;
    std::vector<vm::Atom> argv;
    for (uint32_t i = 0; i < arguments.length(); ++i)
        argv.push_back(arguments.get(i));
    const uint32_t transport = transportsEnded_;
    const bool ran = listener_.serverCall(name, argv.data(), int32_t(argv.size()), result);
    // The caller's server is gone if the method closed the connection or connected elsewhere.
    if (transaction == 0 || transport != transportsEnded_)
        return;
    commands_->pushOutgoing(commandMessage(serverCallReplyValues(script_.toplevel, script_.objectEncoding, transaction, ran, result)));
}

bool RtmpConnection::handleCommand(media::StreamMessage& message)
{
    const uint8_t* payload = message.payload();
    size_t size = size_t(message.payloadSize());
    if (message.type == kAmf3Command) {
        // An AMF3 command begins with a 0 byte: a connection on AMF0 takes none.
        if (script_.objectEncoding < 3 || size < 1 || payload[0] != 0)
            return false;
        ++payload;
        --size;
    }
    vm::Toplevel* toplevel = script_.toplevel;
    vm::AtomList values(toplevel->core()->collector());
    RtmpCommandCodec::decode(toplevel, payload, size, values);
    if (values.length() < 3 || !isString(values.get(0)))
        return false;
    const std::string name = textOf(values.get(0));
    const double transaction = isNumber(values.get(1)) ? toplevel->core()->atomToNumber(values.get(1)) : 0;
    const vm::Atom info = values.length() > 3 ? values.get(3) : vm::kUndefinedAtom;
    // Transaction 1 is the connect command's, whatever the answer's name.
    if (transaction == 1)
        return handleConnectReply(name != "_error", values);
    if (name == "_result" || name == "_error") {
        auto call = std::find_if(pendingCalls_.begin(), pendingCalls_.end(), [&](const auto& entry) { return entry.first == transaction; });
        if (call == pendingCalls_.end())
            return true;
        const vm::Atom responder = call->second;
        pendingCalls_.erase(call);
        const uint32_t transport = transportsEnded_;
        const bool faulted = listener_.respond(responder, name == "_error", info);
        if (name == "_error" && !faulted && isObject(info) && transport == transportsEnded_)
            dispatchInfo(info);
        return true;
    }
    if (name == "onStatus") {
        if (!isObject(info))
            return false;
        dispatchInfo(info);
        return true;
    }
    answerServerCall(name, transaction, values);
    return true;
}

vm::Atom RtmpConnection::remotingCommand(int32_t method, const vm::Atom* arguments, int32_t count)
{
    vm::Toplevel* toplevel = script_.toplevel;
    const uint32_t encoding = remoting_->version();
    if (method == kAddHeader && count >= 1 && isString(arguments[0])) {
        std::vector<uint8_t> value;
        if (count >= 3 && !vm::atomIsNullOrUndefined(arguments[2]))
            RtmpCommandCodec::encode(toplevel, encoding, arguments[2], value);
        remoting_->addHeader(textOf(arguments[0]), count >= 2 && toplevel->core()->atomToBoolean(arguments[1]), value);
    } else if (method == kCall && count >= 1) {
        std::string response = "/";
        if (count >= 2 && isObject(arguments[1])) {
            const int32_t id = transactions_++;
            response += std::to_string(id);
            pendingCalls_.emplace_back(id, arguments[1]);
        }
        // A strict array of the arguments.
        const uint32_t values = uint32_t(std::max(count - 2, 0));
        std::vector<uint8_t> value {0x0A, uint8_t(values >> 24), uint8_t(values >> 16), uint8_t(values >> 8), uint8_t(values)};
        for (int32_t i = 2; i < count; ++i)
            RtmpCommandCodec::encode(toplevel, encoding, arguments[i], value);
        remoting_->addBody(textOf(arguments[0]), response, value);
    }
    return vm::kUndefinedAtom;
}

void RtmpConnection::flushRemoting()
{
    if (!remoting_ || !remoting_->hasBodies())
        return;
    auto request = std::make_unique<RemotingRequest>();
    request->post = engine_.posts()();
    RemotingRequest* running = request.get();
    request->thread = std::thread([running, packet = remoting_->take(), host = remotingHost_, port = remotingPort_, path = remotingPath_,
                                   secure = remotingSecure_] {
        running->posted = running->post->post(host, port, path, packet.data(), packet.size(), secure, kRemotingContentType);
        uint8_t buffer[4096];
        for (int32_t got; running->posted && (got = running->post->read(buffer, sizeof buffer)) > 0;) {
            if (running->answer.size() + size_t(got) > kMaxRemotingAnswer) {
                running->posted = false;
                running->answer = {};
                running->post->close();
                break;
            }
            running->answer.insert(running->answer.end(), buffer, buffer + got);
        }
        running->done = true;
    });
    remotingRequests_.push_back(std::move(request));
}

bool RtmpConnection::dispatchRemoting(const std::string& uri, vm::Atom value, bool isBody, std::vector<int32_t>& answered)
{
    const RemotingPacket::Target target = RemotingPacket::targetOf(uri);
    using Kind = RemotingPacket::Target::Kind;
    Kind kind = target.kind;
    vm::Toplevel* toplevel = script_.toplevel;
    if (kind == Kind::kStatus && isObject(value) &&
        textOf(toplevel->getPublicProperty(value, toplevel->core()->internStringLatin1("level"))) == "error")
        kind = Kind::kError;
    if (target.hasPath) {
        // No path names an object here: its last segment is the responder's id.
        const auto call = std::find_if(pendingCalls_.begin(), pendingCalls_.end(), [&](const auto& entry) { return entry.first == target.responder; });
        if (target.responder == 0 || call == pendingCalls_.end() || kind == Kind::kCall)
            return false;
        answered.push_back(target.responder);
        listener_.respond(call->second, kind != Kind::kResult, value);
        return true;
    }
    if (kind == Kind::kCall || kind == Kind::kResult) {
        // A call of the client's own method: a body's array gives the arguments, a header its value.
        std::vector<vm::Atom> argv;
        if (isBody && isObject(value)) {
            auto* array = static_cast<vm::VMObject*>(vm::atomPointer(value));
            const double length = toplevel->core()->atomToNumber(toplevel->getPublicProperty(value, toplevel->core()->internStringLatin1("length")));
            for (uint32_t i = 0; length > 0 && i < uint32_t(std::min(length, double(RtmpCommandCodec::kMaxValues))); ++i)
                argv.push_back(array->getUintProperty(i));
        } else if (!isBody) {
            argv.push_back(value);
        }
        vm::Atom result = vm::kUndefinedAtom;
        return listener_.serverCall(target.method, argv.data(), int32_t(argv.size()), result);
    }
    if (isObject(value))
        dispatchInfo(value);
    return true;
}

void RtmpConnection::finishRemotingRequests()
{
    for (size_t i = 0; i < remotingRequests_.size();) {
        RemotingRequest& request = *remotingRequests_[i];
        if (!request.done) {
            ++i;
            continue;
        }
        request.thread.join();
        std::unique_ptr<RemotingRequest> finished = std::move(remotingRequests_[i]);
        remotingRequests_.erase(remotingRequests_.begin() + ptrdiff_t(i));
        if (!finished->posted) {
            dispatchStatus("NetConnection.Call.Failed", "error", {});
            continue;
        }
        std::vector<int32_t> answered;
        RemotingPacket reading(script_.objectEncoding >= 3 ? 3 : 0);
        reading.readAnswer(
            finished->answer.data(), finished->answer.size(),
            [&](const std::string& target, const uint8_t* bytes, size_t available, size_t& used, bool isBody, bool) {
                vm::Atom value = vm::kUndefinedAtom;
                if (!RtmpCommandCodec::decodeOne(script_.toplevel, bytes, available, reading.version(), value, used))
                    return RemotingPacket::Answer::kUnreadable;
                return dispatchRemoting(target, value, isBody, answered) ? RemotingPacket::Answer::kHandled : RemotingPacket::Answer::kUnhandled;
            },
            [&](const std::string& level, const std::string& code, const std::string& description) { dispatchStatus(code, level, description); });
        for (int32_t id : answered)
            pendingCalls_.erase(std::remove_if(pendingCalls_.begin(), pendingCalls_.end(), [id](const auto& entry) { return entry.first == id; }),
                                pendingCalls_.end());
    }
}

void RtmpConnection::endRemoting()
{
    for (const std::unique_ptr<RemotingRequest>& request : remotingRequests_)
        request->post->close();
    for (const std::unique_ptr<RemotingRequest>& request : remotingRequests_)
        request->thread.join();
    remotingRequests_.clear();
    remoting_.reset();
}

void RtmpConnection::service()
{
    // The end of a connection that a peer-to-peer one replaced is told before anything of the new one.
    if (handed_)
        deliverStatuses();
    if (handed_) {
        // Its handlers may not connect again under it (as for any status).
        inStatusDispatch_ = true;
        handed_->service();
        inStatusDispatch_ = false;
    }
    diag::TelemetrySpan local(connectionless_ ? telemetry() : nullptr, ".network.local");
    notifyClosedStreams();
    std::optional<diag::TelemetrySpan> commandSpan;
    commandSpan.emplace(telemetry(), ".network.receive.command");
    deliverStatuses();
    flushRemoting();
    finishRemotingRequests();
    if (connectionless_) {
        serviceStreams();
        deliverStatuses();
        return;
    }
    if (!commands_)
        return;
    // Read before the queue: a transport that ended had left its last messages there already.
    const bool ended = !io_->isOpen();
    for (const std::string& code : io_->takeErrors()) {
        if (!inStatusDispatch_)
            dispatchStatus(code, "status", {});
    }
    if (!commands_)
        return;
    // A handler below that closes the connection or connects again ends this transport: what it
    // left unread goes with it.
    const uint32_t transport = transportsEnded_;
    for (int32_t i = 0; i < kCommandsPerService && !endReported_ && transport == transportsEnded_; ++i) {
        media::StreamMessage* message = commands_->takeIncoming(kAmf0Command);
        if (!message)
            break;
        // A message that breaks the rules ends the frame's reading of commands.
        const bool handled = handleCommand(*message);
        message->release();
        if (!handled)
            break;
    }
    commandSpan.reset();
    // Spelled as the profiling tools know it.
    {
        diag::TelemetrySpan span(telemetry(), ".network.recieve.container");
        for (int32_t i = 0; i < kCommandsPerService && !endReported_ && transport == transportsEnded_; ++i) {
            media::StreamMessage* message = commands_->takeIncoming(kAmf0SharedObject);
            if (!message)
                break;
            if (message->payloadSize() > 0)
                listener_.sharedObjectMessage(message->type, message->payload(), size_t(message->payloadSize()));
            message->release();
        }
    }
    if (!endReported_ && transport == transportsEnded_)
        serviceStreams();
    deliverStatuses();
    if (transport != transportsEnded_)
        return;
    if (endReported_) {
        endReported_ = false;
        endTransport();
        return;
    }
    if (!ended || !commands_)
        return;
    if (keptForStreams_) {
        if (!hasStreams())
            endTransport();
        return;
    }
    // The server's streams may play out what they hold: the connection goes with its last stream
    // or when script closes it.
    if ((serverCapabilities_ & kKeepsStreamsCapability) && hasStreams())
        keptForStreams_ = true;
    else
        endTransport();
    if (connected_) {
        connected_ = false;
        dispatchStatus("NetConnection.Connect.Closed", "status", {});
        listener_.connectionClosed();
    } else {
        dispatchStatus("NetConnection.Connect.Failed", "error", {});
    }
}

} // namespace net::rtmp
