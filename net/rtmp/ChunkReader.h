#pragma once

#include "net/rtmp/ChunkReaderSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

// Turns the bytes a server sends into whole messages: the server's handshake first, then chunks
// of any chunk stream interleaved, answering the protocol control messages on the way. Each step
// asks its input for exactly the bytes it still lacks, so a chunk that arrives in pieces costs no
// copy and the reader can stop between any two bytes. A stop is final: the connection ends.
class ChunkReader {
public:
    // Copies up to `count` bytes to `destination` and answers how many; `more` tells whether
    // further bytes are already waiting.
    using Input = std::function<size_t(uint8_t* destination, size_t count, bool& more)>;
    // The player's clock in milliseconds.
    using Clock = std::function<uint32_t()>;

    // Partial messages of all chunk streams together hold at most this many payload bytes: two
    // of the longest messages at once, so interleaved chunk streams cannot exhaust memory.
    static constexpr int64_t kMaxPartialBytes = 2 * 10485760;

    explicit ChunkReader(Clock clock);
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    void setInput(Input input) { input_ = std::move(input); }
    void setSink(ChunkReaderSink* sink) { sink_ = sink; }

    // The next complete message other than protocol control, owned by the caller; null once the
    // input has no more bytes for now (`more` as the input said) or the reader has stopped.
    media::StreamMessage* nextMessage(bool& more);
    // Applies a protocol control message, also one that came by another transport, and releases it.
    void handleControl(media::StreamMessage* message);
    // Tells the sink an acknowledgement is due once more than half the window arrived unacknowledged.
    void acknowledge();
    // Drops every chunk stream with its partial message.
    void clear();

    bool stopped() const { return stopped_; }
    // Why the reader stopped, for the connection's log; empty while it runs.
    const char* stopReason() const { return stopReason_; }
    int32_t chunkSize() const { return chunkSize_; }
    uint32_t bytesReceived() const { return bytesReceived_; }
    uint8_t serverVersion() const { return version_; }

private:
    struct Stream;
    enum class State { kBasicHeader, kBasicHeaderRest, kMessageHeader, kExtendedTimestamp, kPayload };

    // Reads into `destination` until the step's wanted bytes are all there; false while some lack.
    bool fill(uint8_t* destination, bool& more);
    bool readHandshake(bool& more);
    bool beginMessage(Stream& stream);
    void stop(const char* reason);
    void startStep(State state, int32_t wanted);

    Clock clock_;
    Input input_;
    ChunkReaderSink* sink_ = nullptr;
    std::unordered_map<int32_t, std::unique_ptr<Stream>> streams_;
    Stream* current_ = nullptr;
    State state_ = State::kBasicHeader;
    uint8_t basic_[3] {};
    int32_t format_ = 0;
    int32_t got_ = 0;
    int32_t wanted_ = 1;
    int32_t chunkSize_ = 128;
    uint8_t version_ = 0;
    uint32_t s1Time_ = 0;
    int32_t handshakeOutstanding_ = 3072;
    std::unique_ptr<uint8_t[]> handshake_;
    uint32_t window_ = 250000;
    uint32_t bytesAcknowledged_ = 0;
    uint32_t bytesReceived_ = 0;
    int64_t partialBytes_ = 0;
    bool acknowledgementsOn_ = true;
    bool stopped_ = false;
    const char* stopReason_ = "";
};

} // namespace net::rtmp
