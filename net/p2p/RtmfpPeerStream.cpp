#include "net/p2p/RtmfpPeerStream.h"

#include "net/ReservedHandlers.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/p2p/StreamMessages.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpWire.h"

#include "vm/core/AtomList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace net::p2p {

namespace {

constexpr uint8_t kKeyFrame = 1;

} // namespace

RtmfpPeerStream::RtmfpPeerStream(RtmfpConnection& connection, StreamListener& listener, Role role, std::string farId, uint64_t link)
    : RtmfpStreamPeer(connection), connection_(&connection), listener_(listener), role_(role), farId_(std::move(farId)),
      number_(connection.addPeerStream(*this, *this))
{
    if (link)
        links_.push_back(link);
    if (role_ == Role::kPlayer)
        makeMediaEngine(listener_);
}

RtmfpPeerStream::~RtmfpPeerStream()
{
    if (!connection_)
        return;
    connection_->closePeerLinks(ownLinks());
    connection_->forgetPeerStream(number_);
}

void RtmfpPeerStream::connectionClosed()
{
    links_.clear();
    subscribers_.clear();
    detachMedia();
}

void RtmfpPeerStream::forgetConnection()
{
    connection_ = nullptr;
    forgetMediaConnection();
}

std::vector<uint64_t> RtmfpPeerStream::ownLinks() const
{
    std::vector<uint64_t> links = links_;
    const std::vector<uint64_t> subscribers = subscriberLinks();
    links.insert(links.end(), subscribers.begin(), subscribers.end());
    return links;
}

vm::Atom RtmfpPeerStream::otherCommand(int32_t method, const vm::Atom* arguments, int32_t count)
{
    vm::VMCore* core = connection_->script().toplevel->core();
    switch (method) {
    case kGetTime:
        return core->doubleToAtom(streamTime());
    case kGetFarId:
        return core->newStringLatin1(role_ == Role::kPublisher ? "" : farId_.c_str())->toAtom();
    // Nonces are the server session's, and a direct stream has none.
    case kGetNearNonce:
    case kGetFarNonce:
        return core->newStringLatin1("")->toAtom();
    default:
        break;
    }
    if (media())
        return RtmfpStreamPeer::otherCommand(method, arguments, count);
    // A publisher's buffer time settles whether unsettled sound may expire.
    if (method == kSetBufferTime && count > 0)
        reliability_.bufferTime = uint32_t(std::clamp(core->atomToNumber(arguments[0]) * 1000, 0.0, double(UINT32_MAX)));
    else if (method == kGetBufferTime)
        return core->doubleToAtom(reliability_.bufferTime / 1000.0);
    return vm::kUndefinedAtom;
}

void RtmfpPeerStream::streamCommand(const std::string& name, const vm::Atom* values, int32_t count)
{
    const vm::Atom first = count > 0 ? values[0] : vm::kUndefinedAtom;
    // A stream named by a peer's ID plays, a direct publisher publishes.
    if (name == "publish" && role_ != Role::kPublisher) {
        tell("NetStream.Publish.Failed", "error");
    } else if (name == "publish") {
        // False unpublishes; another name that is no string leaves the stream as it is.
        if (first == vm::kFalseAtom)
            close();
        else if (rtmp::isString(first))
            publish(rtmp::textOf(first));
    } else if (name == "play" && role_ == Role::kPublisher) {
        tell("NetStream.Play.Failed", "error");
    } else if (name == "play" && role_ == Role::kPlayer) {
        if (rtmp::isString(first))
            play(values, count);
        else if (first == vm::kFalseAtom)
            stopPlaying();
    } else if ((name == "pause" || name == "receiveAudio" || name == "receiveVideo") && role_ == Role::kPlayer) {
        // The publisher holds back what it sends to this peer while it pauses, and the kinds of
        // media it does not take.
        sendToPublisher(name, values, count);
    }
}

void RtmfpPeerStream::sendToPublisher(const std::string& name, const vm::Atom* values, int32_t count)
{
    if (links_.empty())
        return;
    vm::Toplevel* toplevel = connection_->script().toplevel;
    std::vector<uint8_t> command;
    rtmp::RtmpCommandCodec::writeString(command, name);
    rtmp::RtmpCommandCodec::writeNumber(command, 0);
    rtmp::RtmpCommandCodec::writeNull(command);
    for (int32_t i = 0; i < count; ++i)
        rtmp::RtmpCommandCodec::encode(toplevel, 0, values[i], command);
    connection_->writePeerLinks(links_, frameFlowMessage(rtmp::kAmf0Command, 0, command.data(), command.size()));
}

void RtmfpPeerStream::tell(const std::string& code, const std::string& level, const std::string& description)
{
    std::vector<StatusField> fields;
    if (!description.empty())
        fields.push_back({"description", StatusField::Kind::kText, description, 0, {}});
    connection_->queueStatus(number_, code, level, std::move(fields));
}

void RtmfpPeerStream::deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>& fields)
{
    const auto description = std::find_if(fields.begin(), fields.end(), [](const StatusField& field) { return field.name == "description"; });
    listener_.status(code, level, description == fields.end() ? std::string() : description->text);
}

void RtmfpPeerStream::publish(const std::string& name)
{
    if (name.empty())
        return tell("NetStream.Publish.BadName", "error");
    const std::string named = streamName(name);
    // Another direct publisher of the same name stops publishing it.
    for (RtmfpPeerStream* other : connection_->directPublishers(named))
        if (other != this)
            other->close();
    if (!published_.empty() && published_ != named)
        close();
    published_ = named;
    begin();
    updateSending();
    tell("NetStream.Publish.Start", "status", named.substr(1) + " is now published.");
    connection_->reacceptPeers(number_, published_);
}

void RtmfpPeerStream::play(const vm::Atom* values, int32_t count)
{
    if (!links_.empty())
        connection_->closePeerLinks(std::exchange(links_, {}));
    vm::Toplevel* toplevel = connection_->script().toplevel;
    std::vector<uint8_t> command;
    rtmp::RtmpCommandCodec::writeString(command, "play");
    rtmp::RtmpCommandCodec::writeNumber(command, 0);
    rtmp::RtmpCommandCodec::writeNull(command);
    // The publisher puts the "/" in front of the name, as it does for any peer.
    rtmp::RtmpCommandCodec::writeString(command, rtmp::textOf(values[0]));
    // Start and length come in milliseconds and go in seconds, the form the publisher checks.
    for (int32_t i = 1; i < count && i < 3; ++i)
        rtmp::RtmpCommandCodec::writeNumber(command, toplevel->core()->atomToNumber(values[i]) / 1000);
    if (count > 3)
        rtmp::RtmpCommandCodec::encode(toplevel, 0, values[3], command);
    links_.push_back(connection_->openPeerLink(farId_, number_, frameFlowMessage(rtmp::kAmf0Command, 0, command.data(), command.size())));
    begin();
    // The engine plays what the publisher sends from its "NetStream.Play.Start" on.
    playMedia(values, count);
}

void RtmfpPeerStream::stopPlaying()
{
    if (links_.empty())
        return;
    end();
    stopMedia();
    const vm::Atom stop = vm::kFalseAtom;
    sendToPublisher("play", &stop, 1);
}

void RtmfpPeerStream::addSubscriber(uint64_t link, uint64_t stream)
{
    subscribers_.push_back({link, stream});
    if (RtmfpPeerStream* subscriber = connection_->peerStream(stream)) {
        subscriber->played_ = published_;
        subscriber->awaitsKeyFrame_ = true;
        subscriber->begin();
    }
    updateSending();
}

void RtmfpPeerStream::takeBack(RtmfpPeerStream& subscriber, bool accepted)
{
    const uint64_t link = subscriber.links_.front();
    if (!accepted) {
        connection_->writePeerLinks({link}, statusFlowMessage("NetStream.Play.Failed", "error", {}));
        return;
    }
    subscribers_.push_back({link, subscriber.number_});
    subscriber.awaitsKeyFrame_ = true;
    subscriber.resume();
    updateSending();
    connection_->relinkPeer(link, subscriber.number_, number_,
                            {sampleAccessMessage(),
                             statusFlowMessage("NetStream.Play.PublishNotify", "status", published_.substr(1) + " is now published.")});
}

void RtmfpPeerStream::dropSubscriber(uint64_t link)
{
    const auto found = std::find_if(subscribers_.begin(), subscribers_.end(), [&](const Subscriber& entry) { return entry.link == link; });
    if (found == subscribers_.end())
        return;
    if (RtmfpPeerStream* subscriber = connection_->peerStream(found->stream))
        subscriber->end();
    subscribers_.erase(found);
    updateSending();
}

bool RtmfpPeerStream::stopSubscriber(uint64_t link)
{
    const auto found = std::find_if(subscribers_.begin(), subscribers_.end(), [&](const Subscriber& entry) { return entry.link == link; });
    if (found == subscribers_.end())
        return false;
    // The peer's name goes with it: publishing the name again does not take it back.
    if (RtmfpPeerStream* subscriber = connection_->peerStream(found->stream))
        subscriber->played_.clear();
    dropSubscriber(link);
    const std::string description = "Stopped playing " + published_.substr(1);
    connection_->stopPeerLink(link, statusFlowMessage("NetStream.Play.Stop", "status", description));
    listener_.status("NetStream.Play.Stop", "status", description);
    return true;
}

bool RtmfpPeerStream::servesPeer(const StreamPeer& subscriber) const
{
    return connection_ && std::any_of(subscribers_.begin(), subscribers_.end(), [&](const Subscriber& entry) {
        const StreamPeer* served = connection_->peerStream(entry.stream);
        return served && served == &subscriber;
    });
}

bool RtmfpPeerStream::flag(Flag which) const
{
    switch (which) {
    case Flag::kAudioSampleAccess:
        return audioSampleAccess_;
    case Flag::kVideoSampleAccess:
        return videoSampleAccess_;
    case Flag::kAudioReliable:
        return reliability_.audio;
    case Flag::kVideoReliable:
        return reliability_.video;
    case Flag::kDataReliable:
        return reliability_.data;
    default:
        return RtmfpStreamPeer::flag(which);
    }
}

bool RtmfpPeerStream::setFlag(Flag which, bool value)
{
    switch (which) {
    case Flag::kAudioSampleAccess:
        audioSampleAccess_ = value;
        return true;
    case Flag::kVideoSampleAccess:
        videoSampleAccess_ = value;
        return true;
    case Flag::kAudioReliable:
        reliability_.audio = value;
        reliability_.audioGiven = true;
        return true;
    case Flag::kVideoReliable:
        reliability_.video = value;
        return true;
    case Flag::kDataReliable:
        reliability_.data = value;
        return true;
    default:
        return RtmfpStreamPeer::setFlag(which, value);
    }
}

void RtmfpPeerStream::updateSending()
{
    setSendsMedia(connection_ && role_ == Role::kPublisher && !published_.empty() && !subscribers_.empty());
}

uint32_t RtmfpPeerStream::stampAt(double clock) const
{
    return uint32_t(std::lround(std::max((running_ ? clock : unlinkTime_) - timeBase_, 0.0) * 1000));
}

void RtmfpPeerStream::sendMedia(uint8_t type, const uint8_t* payload, size_t length, double clock)
{
    if (!connection_)
        return;
    const bool audio = type == rtmp::kAudioMessage;
    // One rule of expiry for every stream's messages: the publisher's settings decide.
    const bool expiring = expires(type, payload, length, &reliability_);
    for (const Subscriber& subscriber : subscribers_) {
        RtmfpPeerStream* served = connection_->peerStream(subscriber.stream);
        if (served && (served->paused_ || !(audio ? served->receiveAudio_ : served->receiveVideo_)))
            continue;
        if (!audio && served && served->awaitsKeyFrame_) {
            if (length == 0 || payload[0] >> 4 != kKeyFrame)
                continue;
            served->awaitsKeyFrame_ = false;
        }
        ++mediaSent_[audio ? 0 : 1];
        connection_->writePeerLinks({subscriber.link}, frameFlowMessage(type, served ? served->stampAt(clock) : 0, payload, length), expiring);
    }
}

void RtmfpPeerStream::answerReceive(bool audio, vm::Atom value)
{
    if (vm::atomKind(value) != vm::kBooleanTag)
        return;
    const bool on = value == vm::kTrueAtom;
    bool& receives = audio ? receiveAudio_ : receiveVideo_;
    // A peer that stops taking sound hears its end: an empty sound message.
    if (audio && receives && !on && connection_)
        connection_->writePeerLinks(links_, frameFlowMessage(rtmp::kAudioMessage, stampAt(connection_->clockSeconds()), nullptr, 0));
    if (!audio && on && !receives)
        awaitsKeyFrame_ = true;
    receives = on;
}

std::vector<uint8_t> RtmfpPeerStream::sampleAccessMessage() const
{
    std::vector<uint8_t> values;
    rtmp::RtmpCommandCodec::writeString(values, kSampleAccessHandler);
    rtmp::RtmpCommandCodec::writeBoolean(values, audioSampleAccess_);
    rtmp::RtmpCommandCodec::writeBoolean(values, videoSampleAccess_);
    return frameFlowMessage(rtmp::kAmf0Data, 0, values.data(), values.size());
}

void RtmfpPeerStream::begin()
{
    timeBase_ = unlinkTime_ = connection_->clockSeconds();
    running_ = true;
}

void RtmfpPeerStream::end()
{
    if (running_ && connection_)
        unlinkTime_ = connection_->clockSeconds();
    running_ = false;
}

void RtmfpPeerStream::resume()
{
    const double now = connection_->clockSeconds();
    timeBase_ += now - unlinkTime_;
    unlinkTime_ = now;
    running_ = true;
}

double RtmfpPeerStream::streamTime() const
{
    return (running_ ? connection_->clockSeconds() : unlinkTime_) - timeBase_;
}

void RtmfpPeerStream::send(const vm::Atom* arguments, int32_t count)
{
    if (role_ != Role::kPublisher || published_.empty() || subscribers_.empty() || count < 1)
        return;
    // Each peer's messages are stamped on the time of the publisher's stream of it: from its
    // subscription, without the time it waited for the name.
    for (const Subscriber& subscriber : subscribers_) {
        const RtmfpPeerStream* served = connection_->peerStream(subscriber.stream);
        if (served && served->paused_)
            continue;
        const auto stamp = uint32_t(std::lround((served ? served->streamTime() : 0) * 1000));
        std::vector<uint8_t> message = dataFlowMessage(connection_->script().toplevel, arguments, count, stamp);
        const bool expiring = expires(message[0], message.data() + FlowMessage::kHeaderBytes, message.size() - FlowMessage::kHeaderBytes, &reliability_);
        connection_->writePeerLinks({subscriber.link}, std::move(message), expiring);
    }
}

std::vector<uint64_t> RtmfpPeerStream::subscriberLinks() const
{
    std::vector<uint64_t> links;
    for (const Subscriber& subscriber : subscribers_)
        links.push_back(subscriber.link);
    return links;
}

void RtmfpPeerStream::close()
{
    // A publisher's peers stay linked, waiting for the name to be published again.
    if (!subscribers_.empty()) {
        const std::vector<uint8_t> notice = statusFlowMessage("NetStream.Play.UnpublishNotify", "status", published_.substr(1) + " is now unpublished.");
        for (const Subscriber& subscriber : subscribers_)
            connection_->stopPeerLink(subscriber.link, notice);
    }
    while (!subscribers_.empty())
        dropSubscriber(subscribers_.back().link);
    if (!links_.empty())
        connection_->closePeerLinks(std::exchange(links_, {}));
    end();
    stopMedia();
    if (!published_.empty()) {
        tell("NetStream.Unpublish.Success", "status", published_.substr(1) + " is now unpublished.");
        published_.clear();
    }
    updateSending();
    if (role_ != Role::kPublisher)
        tell("NetStream.Play.Stop", "status");
}

void RtmfpPeerStream::linkClosed(uint64_t link)
{
    dropSubscriber(link);
    const auto own = std::find(links_.begin(), links_.end(), link);
    if (own == links_.end())
        return;
    links_.erase(own);
    end();
    stopMedia();
    listener_.status("NetStream.Connect.Closed", "status", {});
}

void RtmfpPeerStream::deliverData(uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp)
{
    if (!connection_)
        return;
    vm::Toplevel* toplevel = connection_->script().toplevel;
    if (type == rtmp::kAudioMessage || type == rtmp::kVideoMessage)
        return toMedia(type, payload.data(), payload.size(), timestamp);
    if (type != rtmp::kAmf0Command)
        return callDataHandler(toplevel, listener_, type, payload, timestamp);
    vm::AtomList values(toplevel->core()->collector());
    if (!readCommand(toplevel, payload, values))
        return;
    if (rtmp::textOf(values.get(0)) == "onStatus" && values.length() >= 4 && rtmp::isObject(values.get(3))) {
        // A player's engine starts playing at the publisher's start, and tells its script side.
        if (media())
            return toMedia(type, payload.data(), payload.size(), timestamp);
        return listener_.statusInfo(values.get(3));
    }
    // The peer's play after the one that made this stream: its start and length are checked
    // again, and a name of false stops it. A new name comes on a new link, as this end's players
    // send it.
    if (role_ != Role::kSubscriber || links_.empty())
        return;
    const std::string command = rtmp::textOf(values.get(0));
    const vm::Atom value = values.length() > 3 ? values.get(3) : vm::kUndefinedAtom;
    if (command == "pause" || command == "pauseRaw")
        return answerPause(value);
    if (command == "receiveAudio" || command == "receiveVideo")
        return answerReceive(command == "receiveAudio", value);
    switch (readPeerPlay(toplevel, values).kind) {
    case PeerPlay::kBadValue:
        connection_->writePeerLinks(links_, statusFlowMessage("NetConnection.Call.BadValue", "error", {}));
        return;
    case PeerPlay::kStop:
        connection_->stopPeer(links_.front());
        return;
    default:
        return;
    }
}

void RtmfpPeerStream::answerPause(vm::Atom paused)
{
    if (paused == vm::kUndefinedAtom)
        paused_ = !paused_;
    else if (vm::atomKind(paused) == vm::kBooleanTag)
        paused_ = paused == vm::kTrueAtom;
    else
        return;
    const std::string name = played_.empty() ? "NULL" : played_.substr(1);
    if (paused_) {
        connection_->writePeerLinks(links_, statusFlowMessage("NetStream.Pause.Notify", "status", "Pausing " + name));
        return;
    }
    connection_->writePeerLinks(links_, statusFlowMessage("NetStream.Unpause.Notify", "status", "Unpausing " + name));
    connection_->writePeerLinks(links_, statusFlowMessage("NetStream.Play.Start", "status", "Started playing " + name));
}

} // namespace net::p2p
