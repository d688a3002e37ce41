#pragma once

#include "legacy/StreamConsumerList.h"
#include "net/StreamEngine.h"
#include "net/stream/CapturedSound.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net::stream {
class NetStreamCore;
}

namespace net::p2p {

class RtmfpConnection;
class PeerMediaConnection;

// What the streams of an RTMFP connection share: script's close, send and stream commands reach
// them as calls of their own, and their sound and pictures. A publisher's camera pictures and
// microphone packets reach `sendMedia` on the player's thread; a player plays what it is sent
// through a stream engine of its own, fed as a server stream's engine is, which shows and sounds it.
class RtmfpStreamPeer : public StreamPeer, private legacy::StreamConsumer {
public:
    ~RtmfpStreamPeer() override;
    RtmfpStreamPeer(const RtmfpStreamPeer&) = delete;
    RtmfpStreamPeer& operator=(const RtmfpStreamPeer&) = delete;

    // Nothing without a connection.
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) final;
    bool generatesData() const override { return false; }
    void appendBytes(std::vector<uint8_t>) override {}
    void appendBytesAction(AppendAction) override {}
    void dispose() override {}
    StreamStatistics statistics() const override { return {}; }
    std::vector<uint8_t> lastMessage(Message) const override { return {}; }
    void forgetResource() override {}
    bool flag(Flag which) const override;
    bool setFlag(Flag which, bool value) override;
    void markPreloading() override {}
    void attachCamera(legacy::LegacyCamera* camera) override;
    bool sendsAudio() const override { return sendsMedia_; }
    bool sendAudio(media::StreamMessage* message) override;
    void attachVideo(display::SObject* video) override;
    void attachTexture(StreamTextureConsumer* consumer, StreamTextureConsumer** link) override;
    void decodedVideoSize(int32_t& width, int32_t& height) const override;
    void clearVideo() override;
    std::optional<media::SoundXform> soundTransform() const override;
    void setSoundTransform(const media::SoundXform& transform) override;

    // A player's engine of what it plays; null for a stream that only publishes.
    stream::NetStreamCore* media() const { return media_.get(); }

protected:
    explicit RtmfpStreamPeer(RtmfpConnection& connection);

    virtual void close() = 0;
    virtual void send(const vm::Atom* arguments, int32_t count) = 0;
    // A stream command by its name ("publish", "play", ...) with its arguments.
    virtual void streamCommand(const std::string& name, const vm::Atom* values, int32_t count) = 0;
    // A player's engine answers what the stream does not.
    virtual vm::Atom otherCommand(int32_t method, const vm::Atom* arguments, int32_t count);
    // A picture or sound packet to send, with the connection's clock (seconds) at its capture.
    virtual void sendMedia(uint8_t type, const uint8_t* payload, size_t length, double clock) = 0;

    // Whether the camera and microphone have anybody to send to now, as their threads read it.
    void setSendsMedia(bool sends) { sendsMedia_ = sends; }
    // A stream that may play gets its engine, which tells `listener`, before script attaches
    // anything that shows it.
    void makeMediaEngine(StreamListener& listener);
    // The engine plays `values` (the name first, as script gave them).
    void playMedia(const vm::Atom* values, int32_t count);
    void stopMedia();
    // A message of the stream's far end for the engine.
    void toMedia(uint8_t type, const uint8_t* payload, size_t length, uint32_t timestamp);
    // The frame's work: the microphone's packets go to sendMedia, the engine plays.
    void serviceMedia();
    // The connection closed: the engine sends and plays nothing more.
    void detachMedia();
    // The connection goes first.
    void forgetMediaConnection();

private:
    // --- legacy::StreamConsumer: the camera's pictures ---
    bool sendsVideo() override { return sendsMedia_; }
    void sendVideo(media::StreamMessage* message, int32_t codecId) override;
    void skipFrame() override {}

    // The connection whose clock stamps the media, null once it went.
    RtmfpConnection* clockOwner_;
    intptr_t cameraLink_ = 0;
    std::atomic<bool> sendsMedia_ {false};
    stream::CapturedSound sound_;
    std::unique_ptr<PeerMediaConnection> mediaConnection_;
    std::unique_ptr<stream::NetStreamCore> media_;
};

} // namespace net::p2p
