#pragma once

// The stream and peer-group engines' sides of the script classes that ride on a connection.

#include "media/sound/SoundXform.h"
#include "net/StreamCommands.h"
#include "vm/core/Atom.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace display {
class SObject;
}

namespace legacy {
class LegacyCamera;
}

namespace media {
class StreamMessage;
}

namespace net {

// Takes the bytes of a download a stream asked for, on the player's thread.
class StreamDownloadSink {
public:
    virtual ~StreamDownloadSink() = default;
    // A chunk; no bytes end the download, whether it failed or not. A positive total is the
    // length the server announced.
    virtual void downloaded(const uint8_t* bytes, int64_t count, int64_t announcedTotal) = 0;
};

// What the stream engine tells the script side of one stream. Calls come on the player's thread,
// never from inside a StreamPeer call.
class StreamListener {
public:
    virtual ~StreamListener() = default;
    virtual void status(const std::string& code, const std::string& level, const std::string& description) = 0;
    // A status info object as the server sent it, passed on unchanged.
    virtual void statusInfo(vm::Atom info) = 0;
    // A data message or server call of the stream ("onMetaData" and the like) with its values:
    // true when a method of the client ran, `result` (when given) then holding what it returned.
    virtual bool streamCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom* result = nullptr) = 0;
    // A data message of a handler that may be called, as an event at its time in seconds.
    virtual void dataEvent(const std::string& name, const vm::Atom* arguments, int32_t count, double timestamp) = 0;
    // The engine dropped the stream (its connection closed): the peer is to be let go.
    virtual void streamClosed() = 0;
    // The script object that owns the engine, held while the engine works for it: a collection
    // in that work could otherwise free the object, and the engine with it, under the engine.
    virtual vm::Atom scriptObject() { return vm::kUndefinedAtom; }
    // Starts the download of a stream played without a server, replacing the one running; its
    // bytes go to the sink. False when no download can start (the sink hears nothing then).
    virtual bool startDownload(const std::string& url, StreamDownloadSink& sink)
    {
        (void)url;
        (void)sink;
        return false;
    }
    // The running download stops; its sink hears nothing more.
    virtual void stopDownload() {}
    // The URL a stream plays without a server, resolved against the movie; empty when the player
    // refuses it (a local path climbing out of its root). Play checked its policy already.
    virtual std::string resolvePlayUrl(const std::string& url) { return url; }
    // The player's global sound volume in percent: it scales the stream's own, whose sound plays
    // outside the player's mixer.
    virtual int32_t globalSoundVolume() { return 100; }
    // The stream started (a pipeline decodes it and it is not paused) or stopped playing: the
    // player counts the streams that play. Told once per change; a stream that closes, fails or
    // goes while playing tells false first.
    virtual void streamPlaying(bool active) { (void)active; }
    // A peer asks to play what this direct publisher publishes: true accepts it. The script side
    // may make the peer's stream during the call (a stream of the connection for `farID`).
    virtual bool peerConnect(const std::string& farID)
    {
        (void)farID;
        return true;
    }
    // A peer this direct publisher let go when it stopped publishing asks again for the name now
    // published again: true takes it back. `subscriber` is the script side of the peer's stream.
    virtual bool peerReconnect(StreamListener& subscriber)
    {
        (void)subscriber;
        return true;
    }
};

// What a stream's traffic and buffers measure, in the order NetStream.info reports them.
struct StreamStatistics {
    // Bytes per second and byte counts of all traffic, then the maximum rate, audio (message type 8),
    // video (9) and data (18) rates and counts, the playback rate, dropped frames, the audio, video
    // and data buffer byte lengths, their lengths in seconds, the smoothed round trip and the audio
    // and video loss rates.
    std::array<double, 20> figures {};
    std::optional<std::string> resourceName;
    std::optional<std::string> uri;
    bool isLive = false;
};

// A platform media player that plays a stream's URL in the engine's stead (MPEG-4 files and
// playlists shown on a stage video or a video texture). It tells its statuses through the
// NativePlaybackEvents it was made with, on the player's thread.
class NativePlayback {
public:
    virtual ~NativePlayback() = default;
    // The URL as the player resolved and allowed it.
    virtual void play(const std::string& url) = 0;
    virtual void stop() = 0;
    virtual void pause(bool pause) = 0;
    // Tells "NetStream.Seek.Notify" or "NetStream.Seek.InvalidTime" itself.
    virtual void seek(int32_t milliseconds) = 0;
    virtual double playedSeconds() const = 0;
    virtual int64_t bytesTotal() const = 0;
    virtual double duration() const = 0;
};

class NativePlaybackEvents {
public:
    virtual void nativeStatus(const char* code, const char* level) = 0;
    // The end as content of version 12 on hears it: onPlayStatus and its data event.
    virtual void nativePlayStatus() = 0;
    virtual void nativeVideoSize(int32_t width, int32_t height) = 0;

protected:
    ~NativePlaybackEvents() = default;
};

// What shows a stream's pictures and can have the platform play it: a stage video or a video
// texture. Null when the platform has no player for it; the engine then plays the URL itself.
class NativePlaybackTarget {
public:
    virtual std::unique_ptr<NativePlayback> createNativePlayback(NativePlaybackEvents& events) = 0;

protected:
    ~NativePlaybackTarget() = default;
};

// The stream engine's side of one script NetStream, made by the connection core for a connection.
// A video texture a stream feeds: each presented picture as 32-bit premultiplied rows (B, G, R, A
// in memory, top first; a negative row length reads them from the last upwards when the pointer
// is the last row's), and how the pictures are decoded. Only the last two run script; the stream
// calls them once its step is done.
class StreamTextureConsumer : public NativePlaybackTarget {
public:
    virtual void streamFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) = 0;
    virtual void streamFrameReady() = 0;
    // Type 1 software, 2 accelerated; the colour space as an index of the video texture's names.
    virtual void streamRenderState(int32_t type, int32_t colorSpace) = 0;

protected:
    ~StreamTextureConsumer() = default;
};

class StreamPeer {
public:
    enum class AppendAction { kResetBegin, kResetSeek, kEndSequence };
    // The engine's switches that script reads and sets one by one. The engine keeps what setting one
    // implies: reliability is re-applied to its kind of message and marked as chosen by script, a
    // jitter buffer flag is kept only while there is a jitter buffer.
    enum class Flag { kCheckPolicyFile, kAudioReliable, kVideoReliable, kDataReliable, kHardwareDecoder,
                      kAudioSampleAccess, kVideoSampleAccess, kJitterBuffer };
    enum class Message { kMetaData, kXmpData };

    virtual ~StreamPeer() = default;
    // Command `method` of the stream's native class (close 0, send 3, stream call 202, ...).
    virtual vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) = 0;
    // The stream still belongs to a connection; without one play does nothing.
    virtual bool hasConnection() const = 0;
    // Bytes come from script (play with null on a connection without a server).
    virtual bool generatesData() const = 0;
    virtual void appendBytes(std::vector<uint8_t> bytes) = 0;
    virtual void appendBytesAction(AppendAction action) = 0;

    virtual void dispose() = 0;
    virtual StreamStatistics statistics() const = 0;
    // The values that followed the handler's name in the last message of that kind (AMF0, or AMF3
    // behind its switch marker), empty when none came.
    virtual std::vector<uint8_t> lastMessage(Message kind) const = 0;
    // A play failed: the resource name and the stored messages are forgotten.
    virtual void forgetResource() = 0;
    // Only a stream carried by the peer-to-peer transport whose engine counts them has these, in the
    // order of NetStreamMulticastInfo's constructor.
    virtual std::optional<std::array<double, 19>> multicastStatistics() const = 0;
    virtual std::optional<media::SoundXform> soundTransform() const = 0;
    virtual void setSoundTransform(const media::SoundXform& transform) = 0;
    virtual bool flag(Flag which) const = 0;
    // False when the engine no longer allows the change (the hardware decoder once decoding began).
    virtual bool setFlag(Flag which, bool value) = 0;
    // The connection's peer-to-peer path stands and this stream publishes on it.
    virtual bool publishesPeerToPeer() const = 0;
    // A direct publisher lists the peer whose stream `subscriber` is among those it serves.
    virtual bool servesPeer(const StreamPeer& subscriber) const
    {
        (void)subscriber;
        return false;
    }
    // Multicast settings live in the connection's peer-group engine; without one there are none.
    virtual std::optional<double> multicastSetting(int32_t index) const = 0;
    virtual void setMulticastSetting(int32_t index, double value) = 0;
    // Embedded data is read ahead before play.
    virtual void markPreloading() = 0;
    // The video display object the stream shows its pictures in; null detaches the one it had.
    virtual void attachVideo(display::SObject*) {}
    // The camera whose pictures the stream publishes; null detaches the one it had.
    virtual void attachCamera(legacy::LegacyCamera*) {}
    // An attached microphone's packets, on its capture thread: whether the stream sends them now,
    // and one packet, which the stream takes when it answers true.
    virtual bool sendsAudio() const { return false; }
    virtual bool sendAudio(media::StreamMessage* message)
    {
        (void)message;
        return false;
    }
    // The video texture the stream's pictures also go to; null detaches the one it had. The stream
    // clears *link when it lets the consumer go (another takes its place, or the stream goes).
    virtual void attachTexture(StreamTextureConsumer* consumer, StreamTextureConsumer** link) { (void)consumer, (void)link; }
    // The stage video the stream is shown on, in the same way.
    virtual void attachStageVideo(NativePlaybackTarget* video, NativePlaybackTarget** link) { (void)video, (void)link; }
    // The size of the decoded picture; 0 x 0 before the first one.
    virtual void decodedVideoSize(int32_t& width, int32_t& height) const { width = height = 0; }
    // The picture shown goes until the next one is presented.
    virtual void clearVideo() {}
};

// One info field of a group's status beside its code and level: a text, a number, a boolean or
// a value in the connection's object encoding.
struct StatusField {
    enum class Kind { kText, kNumber, kBoolean, kEncoded };
    std::string name;
    Kind kind = Kind::kText;
    std::string text;
    double number = 0;
    std::vector<uint8_t> bytes;
};

// What the group engine tells the script side of one peer group.
class GroupListener {
public:
    virtual ~GroupListener() = default;
    virtual void status(const std::string& code, const std::string& level, const std::string& description,
                        const std::vector<StatusField>& fields) = 0;
    // The connection closed and took the group with it: the peer is to be let go.
    virtual void groupClosed() = 0;
};

// The group engine's side of one script NetGroup, made by the connection core for a specifier.
class GroupPeer {
public:
    // The numbered commands of the group's native class.
    enum Command : int32_t {
        kClose = 0,
        kPost = 344,
        kSendToNearest = 345,
        kSendToNeighbor = 346,
        kGetReceiveMode = 347,
        kSetReceiveMode = 348,
        kGetEstimatedMemberCount = 349,
        kGetNeighborCount = 350,
        kGetReplicationStrategy = 355,
        kSetReplicationStrategy = 356,
        kUpdateHaveObjects = 357,
        kUpdateWantObjects = 358,
        kWriteRequestedObject = 359,
        kDenyRequestedObject = 360,
        kAddNeighbor = 361,
        kAddMemberHint = 362,
    };

    virtual ~GroupPeer() = default;
    // Command `method` of the group's native class (close 0, post 344, ...).
    virtual vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) = 0;
    // Posting send data and control, posting receive data and control, routing send and receive,
    // object-replication send and receive, in bytes per second; none until the group is joined.
    virtual std::optional<std::array<double, 8>> statistics() const = 0;
    // The engine's texts for this group, empty without a group engine or an answer.
    virtual std::string localCoverage(bool from) const = 0;
    virtual std::string groupAddressOf(const std::string& peerID) const = 0;
};

} // namespace net
