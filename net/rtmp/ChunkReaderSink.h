#pragma once

#include <cstdint>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

// What the chunk reader reports on its way through the handshake and the protocol control
// messages. Each answer says whether the notice was taken; a refused notice stops the reader and so
// ends the connection. Calls come on the reader's thread.
class ChunkReaderSink {
public:
    virtual ~ChunkReaderSink() = default;
    // The server's version byte (S0).
    virtual bool onVersion(uint8_t version) = 0;
    // A server that speaks a handshake older than version 3.
    virtual bool onLegacyHandshake() = 0;
    // S1 is complete; `duration` is how long it took to arrive, in milliseconds.
    virtual bool onS1(const uint8_t* s1, uint32_t duration) = 0;
    virtual bool onS2(const uint8_t* s2) = 0;
    // An acknowledgement of `sequence` received bytes is due.
    virtual bool onAcknowledgementDue(uint32_t sequence) = 0;
    // The server has received `sequence` bytes of ours.
    virtual bool onPeerAcknowledgement(uint32_t sequence) = 0;
    virtual bool onUserControl(const media::StreamMessage& message) = 0;
    virtual bool onPeerBandwidth(uint32_t window, uint8_t limitType) = 0;
    // The server acknowledges every `window` bytes it receives.
    virtual bool onWindowSize(uint32_t window) = 0;
};

} // namespace net::rtmp
