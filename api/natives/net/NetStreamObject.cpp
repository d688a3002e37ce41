#include "api/natives/net/NetStreamObject.h"
#include "net/p2p/GroupSpecifier.h"

#include "api/natives/net/GroupspecEncoding.h"
#include "api/natives/net/NetConnectionClass.h"
#include "api/natives/net/NetConnectionObject.h"
#include "net/NetConnectionUrl.h"
#include "api/natives/net/NetStatusEvents.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/URLTransport.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"
#include "api/natives/media/SoundTransformValues.h"
#include "api/natives/system/SkellanNetScript.h"

#include "display/ScriptPlayer.h"
#include "net/security/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "media/sound/StreamMessage.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/AtomList.h"
#include "vm/core/GCList.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ObjectClass.h"
#include "vm/types/Toplevel.h"

#include <array>
#include <optional>
#include <strings.h>

#include <vector>

namespace api {

namespace {

constexpr int32_t kPlayArgumentCount = 4;

bool isServerStreamId(const std::string& peerID)
{
    return peerID == "connectToWQJ";
}

// A failed play leaves nothing of the resource it named.
bool isFailedPlay(const std::string& code)
{
    for (const char* failure : {"NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid",
                                "NetStream.Play.Failed", "NetStream.Play.StreamNotFound"}) {
        if (strcasecmp(code.c_str(), failure) == 0)
            return true;
    }
    return false;
}

vm::Atom numberAtom(vm::VMCore* core, double value)
{
    return core->doubleToAtom(value);
}

vm::Atom textOrNull(vm::VMCore* core, const std::optional<std::string>& text)
{
    return text ? NetText::stringOf(core, *text)->toAtom() : vm::kNullStringAtom;
}

} // namespace

// The download of a stream played without a server: a failed load and an answer that is not a
// success end it with no bytes.
class NetStreamDownload final : public URLTransportClient {
public:
    explicit NetStreamDownload(net::StreamDownloadSink& sink) : sink_(sink) {}
    void start(URLTransport& transport, const URLTransportRequest& request) { load_ = transport.start(request, *this); }

    void opened() override {}
    void received(const uint8_t* bytes, size_t count, uint64_t expectedTotal) override
    {
        if (!refused_ && count > 0)
            sink_.downloaded(bytes, int64_t(count), expectedTotal > 0 ? int64_t(expectedTotal) : -1);
    }
    void response(int32_t status, const std::vector<std::pair<std::string, std::string>>&, const std::string&) override
    {
        refused_ = status != 0 && (status < 200 || status > 299);
    }
    void finished(bool) override { sink_.downloaded(nullptr, 0, -1); }

private:
    net::StreamDownloadSink& sink_;
    std::unique_ptr<URLTransportLoad> load_;
    bool refused_ = false;
};

// The microphone's side of a stream: its capture thread hands the packets to the stream's engine
// under the microphone's lock, which the stream takes too before its engine goes.
class NetStreamMicrophone final : public MicrophonePublisher {
public:
    NetStreamMicrophone(MicrophoneInstance& instance, net::StreamPeer& peer) : instance_(&instance), peer_(peer) { instance_->addStream(this); }
    ~NetStreamMicrophone() override
    {
        if (instance_)
            instance_->removeStream(this);
    }
    NetStreamMicrophone(const NetStreamMicrophone&) = delete;
    NetStreamMicrophone& operator=(const NetStreamMicrophone&) = delete;

    // Null once the player let its microphones go.
    MicrophoneInstance* instance() const { return instance_; }
    bool publishing() override { return peer_.sendsAudio(); }
    uint32_t streamId() override { return 0; }
    void publish(media::StreamMessage* message, int32_t) override
    {
        if (!peer_.sendAudio(message))
            message->release();
    }
    void microphoneGone() override { instance_ = nullptr; }

private:
    MicrophoneInstance* instance_;
    net::StreamPeer& peer_;
};

NetStreamObject::NetStreamObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

NetStreamObject::~NetStreamObject()
{
    download_.reset();
    microphone_.reset();
    peer_.reset();
    vm::atomClearRC(&metaData_);
    vm::atomClearRC(&xmpData_);
    gc::RCObject::clearSlot(&connection_);
    gc::RCObject::clearSlot(&client_);
    gc::RCObject::clearSlot(&peerStreams_);
}

void NetStreamObject::streamClosed()
{
    microphone_.reset();
    peer_.reset();
}

void NetStreamObject::attachMicrophone(MicrophoneInstance* instance)
{
    if (microphone_ && microphone_->instance() == instance)
        return;
    const bool detaches = microphone_ != nullptr;
    microphone_.reset();
    // Those who play the stream hear the detached microphone's sound end: an empty sound message,
    // which goes out as the microphone's packets do.
    if (detaches && peer_ && peer_->sendsAudio()) {
        if (media::StreamMessage* end = media::StreamMessage::create(0)) {
            end->type = media::StreamMessage::kAudio;
            if (!peer_->sendAudio(end))
                end->release();
        }
    }
    if (instance && peer_)
        microphone_ = std::make_unique<NetStreamMicrophone>(*instance, *peer_);
}

void NetStreamObject::ctor(vm::VMObject* connection, vm::String* peerID)
{
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    gc::GC::writeBarrierRC(collector(), this, &peerStreams_, arrays->newArray());
    if (!connection)
        toplevel->throwTypeError(kNullParameter, core->internStringLatin1("connection"));
    auto* owner = static_cast<NetConnectionObject*>(connection);
    net::ConnectionPeer* connectionPeer = owner->peer();
    if (!connectionPeer || !connectionPeer->isConnected())
        toplevel->throwArgumentError(kNotConnected);
    const std::string id = NetText::utf8Of(peerID);
    if (connectionPeer->isPeerToPeer()) {
        if (!peerID)
            toplevel->throwArgumentError(kConnectFailed, core->internStringLatin1("null"));
    } else if (peerID && (net::p2p::isGroupSpecifier(id) || !isServerStreamId(id))) {
        // A specifier's clear-text authorizations stay out of the message.
        const std::string named = net::p2p::isGroupSpecifier(id) ? GroupspecEncoding::withoutAuthorizations(id) : id;
        toplevel->throwArgumentError(kConnectFailed, NetText::stringOf(core, named));
    }
    gc::GC::writeBarrierRC(collector(), this, reinterpret_cast<vm::VMObject**>(&connection_), connection);
    creatorVersion_ = contentVersion();
    peer_ = connectionPeer->createStream(peerID ? &id : nullptr, *this);
    playerCore()->addNetStream(this);
    notifyNetMonitors();
}

bool NetStreamObject::startDownload(const std::string& url, net::StreamDownloadSink& sink)
{
    download_.reset();
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    URLTransport* transport = services ? services->urlTransport() : nullptr;
    if (!transport)
        return false;
    URLTransportRequest request;
    request.url = resolvePlayUrl(url);
    if (request.url.empty())
        return false;
    request.method = "GET";
    request.requester = getCreatorSecurityContext();
    download_ = std::make_unique<NetStreamDownload>(sink);
    download_->start(*transport, request);
    return true;
}

std::string NetStreamObject::resolvePlayUrl(const std::string& url)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::UrlResolution resolution = toplevel->playerCore()->player().resolveRequestUrl(url, getCreatorSecurityContext());
    // Local files only from within their root, however the URL spells its way out.
    const bool local = resolution.kind == net::UrlResolution::file || resolution.kind == net::UrlResolution::app ||
                       resolution.kind == net::UrlResolution::appStorage;
    if (local && (net::climbsAboveRoot(net::urlPathOf(url), true) || (resolution.valid && net::climbsAboveRoot(net::urlPathOf(resolution.url), true))))
        return {};
    return resolution.valid ? resolution.url : url;
}

int32_t NetStreamObject::globalSoundVolume()
{
    SoundHost* host = SoundScript::host(static_cast<player::PlayerToplevel*>(toplevel()));
    return host ? host->soundPlayer().soundTransform().volume : 100;
}

void NetStreamObject::streamPlaying(bool active)
{
    // The engine tells false also while this object is being destroyed, which may be after its
    // script core went: then there is no player to tell.
    if (player::PlayerQvmCore* core = playerCore())
        core->player().setStreamPlaying(active);
}

void NetStreamObject::stopDownload()
{
    download_.reset();
}

void NetStreamObject::notifyNetMonitors()
{
    player::PlayerQvmCore* core = playerCore();
    player::PlayerSystemServices* services = core->systemServices;
    if (!services)
        return;
    // A snapshot: a listener may make or drop monitors.
    vm::GCList<vm::VMObject> monitors(collector(), core->netMonitors().length());
    for (uint32_t i = 0; i < core->netMonitors().length(); ++i)
        if (vm::VMObject* monitor = core->netMonitors().get(i))
            monitors.add(monitor);
    player::SecurityContext* streamContext = getCreatorSecurityContext();
    for (uint32_t i = 0; i < monitors.length(); ++i) {
        auto* monitor = static_cast<EventDispatcherObject*>(monitors.get(i));
        if (services->canAccess(monitor->getCreatorSecurityContext(), streamContext))
            monitor->dispatchNetMonitorEvent(this);
    }
}

int32_t NetStreamObject::contentVersion()
{
    display::ScriptPlayer* movie = static_cast<player::PlayerToplevel*>(toplevel())->currentMovie();
    return movie ? movie->swfVersion() : 0;
}

net::StreamPeer* NetStreamObject::requirePeer()
{
    if (!peer_)
        toplevel()->throwError(vm::kClassError, kInvalidStream);
    return peer_.get();
}

void NetStreamObject::onResult(int32_t streamID)
{
    const vm::Atom argument = core()->intToAtom(streamID);
    requirePeer()->command(201, &argument, 1);
}

void NetStreamObject::play(vm::Atom* rest, int32_t restCount)
{
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    if (restCount == 0)
        toplevel->throwArgumentError(kTooFewArguments, core->internStringLatin1("0"), core->internStringLatin1("1"));
    const vm::Atom first = rest[0];
    vm::String* firstText = core->atomToString(first);
    net::StreamPeer* peer = requirePeer();
    if (!peer->hasConnection())
        return;
    net::ConnectionPeer* connectionPeer = connection_ ? connection_->peer() : nullptr;
    // Older content names a file with whatever it passes first.
    const bool isUrl = contentVersion() < kFirstNamedStreamVersion || (vm::atomKind(first) == vm::kStringTag && !vm::atomIsNull(first));
    // A peer-to-peer connection's streams are named, never loaded.
    if (connectionPeer && !connectionPeer->hasServer() && !connectionPeer->isPeerToPeer() && isUrl) {
        const std::string url = NetText::utf8Of(firstText);
        if (net::NetConnectionUrl::isFunctionUrl(url))
            toplevel->throwError(vm::kClassSecurityError, kFunctionUrl, firstText);
        if (!SkellanNetScript::checkLoadPolicy(this, "NetStream.play", url, false))
            return;
    }
    // Start and length travel in milliseconds; arguments past the fourth are dropped.
    vm::HeldAtoms arguments(collector(), {toAtom(), core->internStringLatin1("play")->toAtom(), vm::kNullObjectAtom});
    for (int32_t i = 0; i < restCount && i < kPlayArgumentCount; ++i) {
        const bool inSeconds = i == 1 || i == 2;
        arguments.push_back(inSeconds ? core->doubleToAtom(core->atomToNumber(rest[i]) * 1000) : rest[i]);
    }
    peer->command(net::kCall, arguments.data(), int32_t(arguments.size()));
}

vm::Atom NetStreamObject::get_client()
{
    return client_ ? client_->toAtom() : toAtom();
}

void NetStreamObject::set_client(vm::Atom client)
{
    vm::VMObject* object = ScriptCalls::objectOf(client);
    if (!object)
        toplevel()->throwTypeError(kInvalidParameter);
    gc::GC::writeBarrierRC(collector(), this, &client_, object == this ? nullptr : object);
}

uint32_t NetStreamObject::get_objectEncoding()
{
    if (connection_)
        return connection_->get_objectEncoding();
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    return static_cast<NetConnectionClass*>(SoundScript::requireClass(toplevel, "skellan.net.NetConnection"))->get_defaultObjectEncoding();
}

void NetStreamObject::appendBytes(vm::VMObject* bytes)
{
    net::StreamPeer* peer = requirePeer();
    vm::ByteArrayObject* array = bytes ? vm::ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    if (!peer->generatesData() || !array)
        toplevel()->throwTypeError(kInvalidParameter);
    const vm::ByteArray& source = array->bytes();
    peer->appendBytes(std::vector<uint8_t>(source.data(), source.data() + source.length()));
}

void NetStreamObject::appendBytesAction(vm::String* action)
{
    net::StreamPeer* peer = requirePeer();
    if (peer->generatesData() && action) {
        if (action->equalsLatin1("resetBegin"))
            return peer->appendBytesAction(net::StreamPeer::AppendAction::kResetBegin);
        if (action->equalsLatin1("resetSeek"))
            return peer->appendBytesAction(net::StreamPeer::AppendAction::kResetSeek);
        if (action->equalsLatin1("endSequence"))
            return peer->appendBytesAction(net::StreamPeer::AppendAction::kEndSequence);
    }
    toplevel()->throwTypeError(kInvalidParameter);
}

vm::VMObject* NetStreamObject::get_peerStreams()
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* streams = arrays->newArray();
    // A stream whose constructor never ran has no list.
    if (!peerStreams_)
        return streams;
    dropDepartedPeers();
    for (uint32_t i = 0; i < peerStreams_->getLength(); ++i) {
        const vm::Atom stream = peerStreams_->getUintProperty(i);
        streams->push(&stream, 1);
    }
    return streams;
}

// The engine knows which peers it still serves: a peer that stopped playing or left goes.
void NetStreamObject::dropDepartedPeers()
{
    for (uint32_t i = peerStreams_->getLength(); i-- > 0;) {
        // The list holds only the streams peerConnect made.
        auto* subscriber = static_cast<NetStreamObject*>(ScriptCalls::objectOf(peerStreams_->getUintProperty(i)));
        if (!subscriber || !subscriber->peer_ || !peer_ || !peer_->servesPeer(*subscriber->peer_))
            peerStreams_->removeAt(int32_t(i));
    }
}

void NetStreamObject::dispose()
{
    requirePeer()->dispose();
}

void NetStreamObject::play2(vm::VMObject* options)
{
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    if (!options)
        toplevel->throwArgumentError(kTooFewArguments, core->internStringLatin1("0"), core->internStringLatin1("1"));
    const vm::Atom name = toplevel->getPublicProperty(options->toAtom(), core->internStringLatin1("streamName"));
    const vm::Atom transition = toplevel->getPublicProperty(options->toAtom(), core->internStringLatin1("transition"));
    const bool named = vm::atomKind(name) == vm::kStringTag && !vm::atomIsNull(name);
    const bool stop = vm::atomKind(transition) == vm::kStringTag && !vm::atomIsNull(transition) &&
                      strcasecmp(NetText::utf8Of(core->atomToString(transition)).c_str(), "stop") == 0;
    if (stop ? vm::atomIsNullOrUndefined(name) : !named)
        return;
    net::StreamPeer* peer = requirePeer();
    if (!peer->hasConnection())
        return;
    net::ConnectionPeer* connectionPeer = connection_ ? connection_->peer() : nullptr;
    // A stop needs no right to the stream it names.
    if (connectionPeer && !connectionPeer->hasServer() && !stop &&
        !SkellanNetScript::checkLoadPolicy(this, "NetStream.play", NetText::utf8Of(core->atomToString(name)), false))
        return;
    const vm::Atom arguments[] = {toAtom(), core->internStringLatin1("play2")->toAtom(), vm::kNullObjectAtom, options->toAtom()};
    peer->command(net::kCall, arguments, 4);
}

void NetStreamObject::preloadEmbeddedData(vm::VMObject* options)
{
    vm::VMCore* core = this->core();
    if (!options)
        toplevel()->throwArgumentError(kTooFewArguments, core->internStringLatin1("0"), core->internStringLatin1("1"));
    net::StreamPeer* peer = requirePeer();
    if (!peer->hasConnection())
        return;
    net::ConnectionPeer* connectionPeer = connection_ ? connection_->peer() : nullptr;
    if (connectionPeer && connectionPeer->hasServer())
        toplevel()->throwError(vm::kClassError, kNotAllowedNow);
    peer->markPreloading();
    const vm::Atom arguments[] = {toAtom(), core->internStringLatin1("loadMetadata")->toAtom(), vm::kNullObjectAtom, options->toAtom()};
    peer->command(net::kCall, arguments, 4);
}

vm::Atom NetStreamObject::decodeMessage(const std::vector<uint8_t>& bytes)
{
    return NetStatusEvents::decodeValue(toplevel(), get_objectEncoding(), bytes);
}

vm::Atom NetStreamObject::cachedMessage(vm::Atom& cache, net::StreamPeer::Message kind)
{
    if (cache == vm::kUndefinedAtom) {
        const std::vector<uint8_t> bytes = peer_->lastMessage(kind);
        vm::Atom value = vm::kNullObjectAtom;
        if (!bytes.empty())
            value = decodeMessage(bytes);
        vm::atomWriteBarrierRC(collector(), this, &cache, value);
    }
    return cache;
}

vm::VMObject* NetStreamObject::get_info()
{
    net::StreamPeer* peer = requirePeer();
    vm::VMCore* core = this->core();
    const net::StreamStatistics statistics = peer->statistics();
    vm::HeldAtoms arguments(collector());
    for (double figure : statistics.figures)
        arguments.push_back(numberAtom(core, figure));
    arguments.push_back(cachedMessage(metaData_, net::StreamPeer::Message::kMetaData));
    arguments.push_back(cachedMessage(xmpData_, net::StreamPeer::Message::kXmpData));
    arguments.push_back(textOrNull(core, statistics.resourceName));
    arguments.push_back(textOrNull(core, statistics.uri));
    arguments.push_back(statistics.isLive ? vm::kTrueAtom : vm::kFalseAtom);
    return ScriptCalls::construct(this, "skellan.net.NetStreamInfo", arguments);
}

vm::VMObject* NetStreamObject::get_multicastInfo()
{
    if (!peer_)
        return nullptr;
    const std::optional<std::array<double, 19>> figures = peer_->multicastStatistics();
    if (!figures)
        return nullptr;
    vm::HeldAtoms arguments(collector());
    for (double figure : *figures)
        arguments.push_back(numberAtom(core(), figure));
    return ScriptCalls::construct(this, "skellan.net.NetStreamMulticastInfo", arguments);
}

vm::VMObject* NetStreamObject::get_soundTransform()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    auto* transformClass = static_cast<SoundTransformClass*>(SoundScript::requireClass(toplevel, "skellan.media.SoundTransform"));
    SoundTransformObject* transform = transformClass->newTransform();
    if (std::optional<media::SoundXform> current = requirePeer()->soundTransform())
        transform->setValues(SoundTransformValues::fromXform(*current));
    return transform;
}

void NetStreamObject::set_soundTransform(vm::VMObject* transform)
{
    if (!transform)
        return;
    requirePeer()->setSoundTransform(static_cast<SoundTransformObject*>(transform)->values().toXform());
}

void NetStreamObject::set_useHardwareDecoder(bool value)
{
    if (!requirePeer()->setFlag(net::StreamPeer::Flag::kHardwareDecoder, value))
        toplevel()->throwError(vm::kClassError, kNotAllowedNow);
}

net::StreamPeer* NetStreamObject::requireConnectedPeer()
{
    net::ConnectionPeer* connectionPeer = connection_ ? connection_->peer() : nullptr;
    if (!connectionPeer || !connectionPeer->isConnected())
        toplevel()->throwArgumentError(kNotConnected);
    return requirePeer();
}

double NetStreamObject::multicastSetting(int32_t index)
{
    return requireConnectedPeer()->multicastSetting(index).value_or(0);
}

void NetStreamObject::setMulticastSetting(int32_t index, double value)
{
    requireConnectedPeer()->setMulticastSetting(index, value);
}

net::StreamPeer* NetStreamObject::requirePeerToPeerPublisher()
{
    net::StreamPeer* peer = requireConnectedPeer();
    if (!peer->publishesPeerToPeer())
        toplevel()->throwArgumentError(kInvalidStream);
    return peer;
}

vm::String* NetStreamObject::peerIdentifier(int32_t command)
{
    return core()->atomToString(requireConnectedPeer()->command(command, nullptr, 0));
}

// Without a peer every command answers undefined and does nothing.
vm::Atom NetStreamObject::invoke(uint32_t index, vm::Atom* rest, int32_t restCount)
{
    if (index == net::kAttach) {
        // This stream, then the connection (typed NetConnection by the script class).
        attachConnection(restCount > 1 ? ScriptCalls::objectOf(rest[1]) : nullptr);
        return vm::kUndefinedAtom;
    }
    return peer_ ? peer_->command(int32_t(index), rest, restCount) : vm::kUndefinedAtom;
}

void NetStreamObject::attachConnection(vm::VMObject* connection)
{
    if (!peer_ || !connection)
        return;
    auto* next = static_cast<NetConnectionObject*>(connection);
    net::ConnectionPeer* nextPeer = next->peer();
    if (!nextPeer || !nextPeer->attachStream(*peer_))
        return;
    gc::GC::writeBarrierRC(collector(), this, reinterpret_cast<vm::VMObject**>(&connection_), connection);
}

vm::Atom NetStreamObject::invokeWithArgsArray(uint32_t index, vm::VMObject* arguments)
{
    if (!peer_)
        return vm::kUndefinedAtom;
    vm::AtomList values(collector());
    ScriptCalls::appendArrayValues(arguments, values);
    return peer_->command(int32_t(index), ScriptCalls::atomsOf(values), int32_t(values.length()));
}

void NetStreamObject::status(const std::string& code, const std::string& level, const std::string& description)
{
    if (peer_ && isFailedPlay(code)) {
        peer_->forgetResource();
        vm::atomWriteBarrierRC(collector(), this, &metaData_, vm::kUndefinedAtom);
        vm::atomWriteBarrierRC(collector(), this, &xmpData_, vm::kUndefinedAtom);
    }
    NetStatusEvents::dispatch(this, NetStatusEvents::info(this, code, level, description));
}

void NetStreamObject::dataEvent(const std::string& name, const vm::Atom* arguments, int32_t count, double timestamp)
{
    const int32_t version = creatorVersion_;
    if (version != 0 && version < kFirstDataEventVersion)
        return;
    vm::Toplevel* toplevel = this->toplevel();
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::VMObject* info = toplevel->objectClass()->newPlainInstance();
    toplevel->setPublicProperty(info->toAtom(), core()->internStringLatin1("handler"), NetText::stringOf(core(), name)->toAtom());
    toplevel->setPublicProperty(info->toAtom(), core()->internStringLatin1("args"),
                                arrays->newArrayFromValues(const_cast<vm::Atom*>(arguments), uint32_t(count))->toAtom());
    dispatchNetDataEvent(timestamp, info);
}

void NetStreamObject::statusInfo(vm::Atom info)
{
    vm::VMObject* object = ScriptCalls::objectOf(info);
    if (!object)
        return;
    const std::string code = NetText::utf8Of(core()->atomToString(toplevel()->getPublicProperty(info, core()->internStringLatin1("code"))));
    if (peer_ && isFailedPlay(code)) {
        peer_->forgetResource();
        vm::atomWriteBarrierRC(collector(), this, &metaData_, vm::kUndefinedAtom);
        vm::atomWriteBarrierRC(collector(), this, &xmpData_, vm::kUndefinedAtom);
    }
    NetStatusEvents::dispatch(this, object);
}

// The peer's stream is made on this stream's connection for its ID; the client's onPeerConnect,
// when it has one, decides by a Boolean answer, and any other answer accepts.
bool NetStreamObject::peerConnect(const std::string& farID)
{
    if (!connection_)
        return false;
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    vm::Atom subscriber = vm::kUndefinedAtom;
    {
        player::PlayerQvmCore::ScriptEntry entry(core);
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            subscriber = ScriptCalls::construct(this, "skellan.net.NetStream", {connection_->toAtom(), NetText::stringOf(core, farID)->toAtom()})->toAtom();
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            return false;
        }
    }
    return acceptPeer(subscriber);
}

// The stream stays the peer's own when it comes back, as its script side knew it.
bool NetStreamObject::peerReconnect(net::StreamListener& subscriber)
{
    return connection_ && acceptPeer(static_cast<NetStreamObject&>(subscriber).toAtom());
}

bool NetStreamObject::acceptPeer(vm::Atom subscriber)
{
    vm::Atom answer = vm::kUndefinedAtom;
    if (client_ && ScriptCalls::callHandler(this, client_, "onPeerConnect", &subscriber, 1, &answer) &&
        vm::atomKind(answer) == vm::kBooleanTag && answer != vm::kTrueAtom)
        return false;
    dropDepartedPeers();
    peerStreams_->push(&subscriber, 1);
    return true;
}

// Stream messages reach only a client script set explicitly, never the stream's own methods.
bool NetStreamObject::streamCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom* result)
{
    // The engine keeps the newest of these messages for info.
    if (name == "onMetaData")
        vm::atomWriteBarrierRC(collector(), this, &metaData_, vm::kUndefinedAtom);
    else if (name == "onXMPData")
        vm::atomWriteBarrierRC(collector(), this, &xmpData_, vm::kUndefinedAtom);
    return client_ && ScriptCalls::callHandler(this, client_, name, arguments, count, result);
}

} // namespace api
