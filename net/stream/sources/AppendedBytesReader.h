#pragma once

// The media of a stream that script feeds with FLV bytes (appendBytes): the bytes in any pieces,
// cut into tag messages whose timeline goes on across resets, with the keyframes announced.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net {

// What the reader hands its stream.
class AppendedBytesSink {
public:
    virtual ~AppendedBytesSink() = default;
    // A message for the stream's buffer, which takes it.
    virtual void appendedMessage(media::StreamMessage* message) = 0;
    // "onSeekPoint": a tag where playback may start, by its time in seconds and byte position.
    virtual void seekPoint(double seconds, double position) = 0;
    // Bytes arrive again after the input was ended: the stream takes input once more.
    virtual void inputResumed() = 0;
    virtual void inputEnded() = 0;
    virtual uint32_t streamId() const = 0;
};

class AppendedBytesReader {
public:
    explicit AppendedBytesReader(AppendedBytesSink& sink);
    ~AppendedBytesReader();
    AppendedBytesReader(const AppendedBytesReader&) = delete;
    AppendedBytesReader& operator=(const AppendedBytesReader&) = delete;

    void append(const uint8_t* bytes, size_t length);
    // "resetBegin" (begin: the next bytes start a new FLV header) and "resetSeek".
    void reset(bool begin);
    // "endSequence".
    void endSequence();
    // A new play: the timeline starts again at 0, with an empty audio message there.
    void restart();
    // A seek: appended bytes are ignored until the next reset.
    void stopUntilReset() { ended_ = true; }

private:
    bool readStep();
    bool probeHeader(bool& sawEnough);
    media::StreamMessage* readTag();
    void resetTag();
    size_t available() const;
    bool read(uint8_t* destination, size_t count, bool advance = true);
    void giveEmptyAudio(uint32_t timestamp);

    AppendedBytesSink& sink_;
    // The unread tail of earlier pieces, then the piece being read (not copied).
    std::vector<uint8_t> stored_;
    size_t storedPosition_ = 0;
    const uint8_t* piece_ = nullptr;
    size_t pieceSize_ = 0;
    size_t piecePosition_ = 0;
    uint64_t total_ = 0;
    // Pieces that came while one was being read (from a seek-point handler).
    std::vector<std::vector<uint8_t>> waiting_;

    bool needHeader_ = true;
    int64_t timestampOffset_ = 0;
    int32_t baseTimestamp_ = 0;
    bool rebase_ = true;
    int32_t lastTimestamp_ = 0;
    bool busy_ = false;
    bool ended_ = false;
    uint8_t lastVideoCodec_ = 0;
    uint32_t lastStreamId_ = 0;

    // The FLV tag reader.
    uint32_t skip_ = 0;
    bool videoSeen_ = false;
    media::StreamMessage* message_ = nullptr;
    uint64_t tagPosition_ = 0;
    int32_t bodyRead_ = 0;
};

} // namespace net
