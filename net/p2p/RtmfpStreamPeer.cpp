#include "net/p2p/RtmfpStreamPeer.h"

#include "legacy/natives/LegacyCamera.h"
#include "media/sound/StreamMessage.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "net/stream/NetStreamCore.h"
#include "platform/host/core/Clock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>

namespace net::p2p {

// What a player's engine needs of a connection: it sends nothing, its calls and clock are the
// connection's, and what it plays comes from the stream's far end.
class PeerMediaConnection final : public stream::StreamConnection {
public:
    explicit PeerMediaConnection(RtmfpConnection& connection) : connection_(connection) {}

    uint32_t now() const override { return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); }
    vm::Toplevel* toplevel() const override { return connection_.script().toplevel; }
    uint32_t objectEncoding() const override { return connection_.script().objectEncoding; }
    rtmp::ChunkWriter* writer() override { return nullptr; }
    void wakeTransport() override {}
    int32_t registerCall(vm::Atom responder) override { return connection_.registerCall(responder); }
    bool takeCall(int32_t transaction, vm::Atom& responder) override { return connection_.takeCall(transaction, responder); }
    void respond(vm::Atom responder, bool isStatus, vm::Atom value) override { connection_.respond(responder, isStatus, value); }
    void sendConnectionCommand(const std::vector<uint8_t>&, uint32_t) override {}
    void streamIdChanged() override {}
    std::string connectionUri() const override { return connection_.uri().value_or(std::string()); }
    int32_t contentVersion() const override { return connection_.script().contentVersion; }
    void removeStream(stream::NetStreamCore&) override {}

private:
    RtmfpConnection& connection_;
};

RtmfpStreamPeer::RtmfpStreamPeer(RtmfpConnection& connection) : clockOwner_(&connection) {}

RtmfpStreamPeer::~RtmfpStreamPeer()
{
    attachCamera(nullptr);
    media_.reset();
}

vm::Atom RtmfpStreamPeer::command(int32_t method, const vm::Atom* arguments, int32_t count)
{
    if (!hasConnection())
        return vm::kUndefinedAtom;
    switch (method) {
    case kClose:
        close();
        return vm::kUndefinedAtom;
    case kSend:
        send(arguments, count);
        return vm::kUndefinedAtom;
    // Stream commands as NetStream calls them: the stream, the command's name, a null command
    // object, then its arguments.
    case kCall:
        if (count >= 2)
            streamCommand(rtmp::textOf(arguments[1]), arguments + std::min(count, 3), std::max(count - 3, 0));
        return vm::kUndefinedAtom;
    default:
        return otherCommand(method, arguments, count);
    }
}

vm::Atom RtmfpStreamPeer::otherCommand(int32_t method, const vm::Atom* arguments, int32_t count)
{
    return media_ ? media_->command(method, arguments, count) : vm::kUndefinedAtom;
}

bool RtmfpStreamPeer::flag(Flag which) const
{
    return media_ && media_->flag(which);
}

bool RtmfpStreamPeer::setFlag(Flag which, bool value)
{
    return media_ && media_->setFlag(which, value);
}

void RtmfpStreamPeer::attachCamera(legacy::LegacyCamera* camera)
{
    legacy::LegacyCamera::attachStream(this, cameraLink_, camera);
}

void RtmfpStreamPeer::sendVideo(media::StreamMessage* message, int32_t)
{
    if (clockOwner_)
        sendMedia(rtmp::kVideoMessage, message->payload(), size_t(message->payloadSize()), clockOwner_->clockSeconds());
    message->release();
}

bool RtmfpStreamPeer::sendAudio(media::StreamMessage* message)
{
    // The capture thread's packet waits for the player's thread, which owns the far ends, with
    // the host's time of its capture.
    if (!sendsMedia_)
        return false;
    sound_.push(message);
    return true;
}

void RtmfpStreamPeer::serviceMedia()
{
    const stream::CapturedSound::Packets sound = sound_.take();
    const uint64_t now = platform::host::Clock::current().monotonicNanoseconds();
    for (const auto& [message, captured] : sound) {
        if (clockOwner_ && sendsMedia_)
            sendMedia(rtmp::kAudioMessage, message->payload(), size_t(message->payloadSize()),
                      clockOwner_->clockSeconds() - double(now - std::min(captured, now)) / 1e9);
        message->release();
    }
    if (media_ && clockOwner_)
        media_->service();
}

void RtmfpStreamPeer::makeMediaEngine(StreamListener& listener)
{
    mediaConnection_ = std::make_unique<PeerMediaConnection>(*clockOwner_);
    media_ = std::make_unique<stream::NetStreamCore>(*mediaConnection_, listener);
}

void RtmfpStreamPeer::playMedia(const vm::Atom* values, int32_t count)
{
    if (!clockOwner_ || !media_)
        return;
    vm::VMCore* core = clockOwner_->script().toplevel->core();
    std::vector<vm::Atom> call {vm::kUndefinedAtom, core->newStringLatin1("play")->toAtom(), vm::kNullObjectAtom};
    call.insert(call.end(), values, values + count);
    media_->command(kCall, call.data(), int32_t(call.size()));
}

void RtmfpStreamPeer::stopMedia()
{
    if (media_)
        media_->command(kClose, nullptr, 0);
}

void RtmfpStreamPeer::toMedia(uint8_t type, const uint8_t* payload, size_t length, uint32_t timestamp)
{
    if (!media_)
        return;
    if (media::StreamMessage* message = rtmp::StreamMessageQueue::makeMessage(type, payload, length, timestamp))
        media_->receive(message);
}

void RtmfpStreamPeer::detachMedia()
{
    sendsMedia_ = false;
    if (media_)
        media_->detach();
}

void RtmfpStreamPeer::forgetMediaConnection()
{
    sendsMedia_ = false;
    clockOwner_ = nullptr;
    if (media_)
        media_->forgetConnection();
}

void RtmfpStreamPeer::attachVideo(display::SObject* video)
{
    if (media_)
        media_->attachVideo(video);
}

void RtmfpStreamPeer::attachTexture(StreamTextureConsumer* consumer, StreamTextureConsumer** link)
{
    if (media_)
        media_->attachTexture(consumer, link);
}

void RtmfpStreamPeer::decodedVideoSize(int32_t& width, int32_t& height) const
{
    if (media_)
        return media_->decodedVideoSize(width, height);
    width = height = 0;
}

void RtmfpStreamPeer::clearVideo()
{
    if (media_)
        media_->clearVideo();
}

std::optional<media::SoundXform> RtmfpStreamPeer::soundTransform() const
{
    return media_ ? media_->soundTransform() : std::nullopt;
}

void RtmfpStreamPeer::setSoundTransform(const media::SoundXform& transform)
{
    if (media_)
        media_->setSoundTransform(transform);
}

} // namespace net::p2p
