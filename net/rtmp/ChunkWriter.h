#pragma once

#include "net/rtmp/ChunkReaderSink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

// Gives a sending channel's messages, one at a time; null while it has none. Called under the
// writer's lock, so a source takes only its own queue's lock and never calls the writer.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // The message keeps its own type, stream id and timestamp (the player's clock).
    virtual media::StreamMessage* nextMessage(uint32_t argument) = 0;
};

class ChunkWriter;

// One sending channel (chunk stream) of the writer: its source, its share of the bandwidth and
// the last header sent on it, which the next message's header is compressed against.
class ChunkStream {
public:
    int32_t id() const { return id_; }

private:
    friend class ChunkWriter;

    ChunkSource* source_ = nullptr;
    uint32_t argument_ = 0;
    uint32_t weight_ = 1;
    int32_t recentChunks_ = 0;
    bool blocked_ = false;
    bool closing_ = false;
    std::atomic<bool> drained_ {false};
    media::StreamMessage* message_ = nullptr;
    uint32_t streamId_ = 0;
    uint32_t timestamp_ = 0;
    int32_t done_ = 0;
    bool fresh_ = false;
    int32_t id_ = 0;
    uint32_t previousTimestamp_ = 0;
    // The last message header sent: timestamp or delta as written, length, type, stream id.
    uint32_t sentTimestamp_ = 0;
    int32_t sentLength_ = 0;
    uint8_t sentType_ = 0;
    uint32_t sentStreamId_ = 0;
};

// Turns the messages of its channels into chunks: the client handshake first, then one chunk at
// a time from the channel the schedule picks, headers compressed against the channel's last one,
// acknowledgements answered and the send held back while the server's window is full. Runs on
// the send thread; the reader's notices reach it from the receive thread under the same lock.
class ChunkWriter final : public ChunkReaderSink {
public:
    // Takes up to `count` bytes and answers how many it took.
    using Output = std::function<size_t(const uint8_t* bytes, size_t count)>;
    using Clock = std::function<uint32_t()>;

    static constexpr uint32_t kControlWeight = 1000;

    explicit ChunkWriter(Clock clock);
    ~ChunkWriter() override;
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    void setOutput(Output output) { output_ = std::move(output); }

    // A new channel on the smallest free chunk stream id from 3; the writer owns it until
    // `closeChannel`, after which its source is no longer asked.
    ChunkStream* addChannel(ChunkSource* source, uint32_t weight, uint32_t argument);
    // The channel goes at the next scheduling pass; a message half sent is aborted.
    void closeChannel(ChunkStream* channel);
    void queueControl(media::StreamMessage* message);
    void queueUserControl(const uint8_t* payload, size_t length);
    // Protocol control messages with a 4-byte value, and set peer bandwidth with its limit type.
    static media::StreamMessage* controlMessage(uint8_t type, uint32_t value, uint32_t timestamp);
    static media::StreamMessage* peerBandwidthMessage(uint32_t window, uint8_t limitType, uint32_t timestamp);

    // One step of output; answers the message whose last chunk it just wrote (the caller releases
    // it), else null. `wrote` tells whether the output took any byte.
    media::StreamMessage* writeNext(bool& wrote);
    // The scheduled channel's next whole message, for transports that carry messages unchunked.
    media::StreamMessage* takeNextMessage();
    void clearQueues();

    void setDrained(ChunkStream* channel) { channel->drained_ = true; }
    void clearDrained(ChunkStream* channel) { channel->drained_ = false; }
    bool isDrained(const ChunkStream* channel) const { return channel->drained_; }

    // --- ChunkReaderSink ---
    bool onVersion(uint8_t version) override { return version > 2; }
    bool onLegacyHandshake() override { return false; }
    bool onS1(const uint8_t* s1, uint32_t duration) override;
    bool onS2(const uint8_t* s2) override;
    bool onAcknowledgementDue(uint32_t sequence) override;
    bool onPeerAcknowledgement(uint32_t sequence) override;
    // User control events are the connection's: the writer takes none.
    bool onUserControl(const media::StreamMessage&) override { return false; }
    bool onPeerBandwidth(uint32_t window, uint8_t limitType) override;
    bool onWindowSize(uint32_t window) override;

    int32_t chunkSize() const { return chunkSize_; }
    uint32_t peerBandwidth() const { return peerBandwidth_; }
    uint32_t bandwidthEstimate() const { return bandwidthEstimate_; }
    uint32_t handshakeLatency() const { return handshakeLatency_; }
    uint32_t serverWindow() const { return serverWindow_; }
    int64_t bytesSent() const { return bytesSent_; }

private:
    // Writes what is left of `bytes` from `written` on; true once all of it went.
    bool writePiece(const uint8_t* bytes, size_t count, size_t& written, bool& wrote);
    ChunkStream* schedule();
    void removeClosing();
    void countChunk(ChunkStream* channel);
    media::StreamMessage* takeControl();
    void beginChunk(ChunkStream& channel);
    void applySentControl(const media::StreamMessage& message);
    // Queues a control message made under the lock; a message memory could not hold is dropped.
    void pushControl(media::StreamMessage* message);

    std::mutex lock_;
    Clock clock_;
    Output output_;
    std::vector<std::unique_ptr<ChunkStream>> channels_;
    ChunkStream* current_ = nullptr;
    int32_t history_[100] {};
    int32_t historyNext_ = 0;
    uint64_t totalWeight_ = 0;
    uint8_t header_[18] {};
    size_t headerLength_ = 0;
    size_t headerWritten_ = 0;
    int32_t piece_ = 0;
    size_t pieceWritten_ = 0;
    int32_t chunkSize_ = 128;
    int32_t announcedChunkSize_ = 128;
    std::deque<media::StreamMessage*> controlQueue_;
    std::deque<media::StreamMessage*> userControlQueue_;
    uint32_t baseTime_ = 0;
    uint32_t peerBandwidth_ = 250000;
    uint32_t lastAcknowledged_ = 0;
    int64_t bytesSent_ = 0;
    bool acknowledgementPending_ = false;
    int64_t sentAtLastAcknowledgement_ = 0;
    int64_t allowance_ = 250000;
    uint32_t lastAcknowledgementTime_ = 0;
    int32_t handshakeState_ = 1;
    std::vector<uint8_t> handshakeOut_;
    size_t handshakeWritten_ = 0;
    std::vector<uint8_t> c2_;
    size_t c2Written_ = 0;
    bool c2Ready_ = false;
    uint32_t bandwidthEstimate_ = 0;
    uint32_t handshakeLatency_ = 0;
    bool lastLimitHard_ = true;
    uint32_t serverWindow_ = 0;
};

} // namespace net::rtmp
