#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace net {
class RtmfpSendFlow;
}

namespace net::p2p {

// RTMP messages on RTMFP flows: one byte of message type, a 32-bit big-endian timestamp, then
// the payload.
struct FlowMessage {
    static constexpr size_t kHeaderBytes = 5;
    uint8_t type = 0;
    uint32_t timestamp = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
};

std::vector<uint8_t> frameFlowMessage(uint8_t type, uint32_t timestamp, const uint8_t* payload, size_t length);
// None for fewer than five bytes.
std::optional<FlowMessage> readFlowMessage(const uint8_t* bytes, size_t length);

// The user-control events a connection handles itself (message type 4, payload beginning 0x00).
struct FlowControlEvent {
    enum Kind { kSetKeepalive = 0x29, kFlowSync = 0x22 };
    Kind kind;
    // Keepalive: the server's and the peers' periods in ms. Flow sync: the sync id and the count.
    uint32_t first;
    uint32_t second;
};

// None for any other message, and for those events with fewer than ten payload bytes.
std::optional<FlowControlEvent> readFlowControlEvent(const FlowMessage& message);
// The 15-byte flow sync message written on each of a stream's flows.
std::vector<uint8_t> flowSyncMessage(uint32_t syncId, uint32_t count);
// A keepalive period asked for by the far end, held to 5 s .. 5 min.
uint32_t clampKeepalive(uint32_t ms);

// A command message of the values: type 17, the values after a 0 byte, under object encoding 3;
// type 20 under AMF0.
std::vector<uint8_t> commandFlowMessage(uint32_t objectEncoding, std::vector<uint8_t> values);

// What a server stream asks of the delivery of its messages (its reliability settings, whether
// script gave the sound's, and its buffer time in ms).
struct StreamReliability {
    bool audio = true;
    bool audioGiven = false;
    bool video = true;
    bool data = true;
    uint32_t bufferTime = 0;
};

// Whether a message of the type and payload may expire on its flow instead of holding it up:
// voice sound, Sorenson and AVC pictures and data of a stream that does not want them reliable
// (sound also without a stream, or unsettled with no buffer time). Null `stream`: none.
bool expires(uint8_t type, const uint8_t* payload, size_t length, const StreamReliability* stream);
// How long such a message may take on a flow that expects to take `estimate` ms.
int32_t expiringLifetime(uint32_t estimate);

// A framed message waiting for its flow, and whether it may expire once written.
struct WaitingMessage {
    std::vector<uint8_t> bytes;
    bool expires = false;
};
using WaitingMessages = std::deque<WaitingMessage>;

// Until its session opens a flow takes nothing: what waits goes first once it can.
void writeOrWait(RtmfpSendFlow* flow, WaitingMessages& waiting, std::vector<uint8_t> message, bool expires = false);
void writeWaiting(RtmfpSendFlow* flow, WaitingMessages& waiting);

} // namespace net::p2p
