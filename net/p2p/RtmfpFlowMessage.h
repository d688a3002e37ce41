#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace net {
class RtmfpFlow;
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

// A stream's flows to one far end, a kind each (sound, pictures, data), and what waits for each to
// open. The flows meet at syncs numbered from 1, sent whenever what the far end hears could
// otherwise pass itself: when a flow opens beside others and when the stream turns between data
// and media.
struct StreamFlows {
    enum Kind : size_t { kAudio = 0, kVideo = 1, kData = 2 };
    // Flow priorities by kind; media flows hold at most kMediaBuffer bytes, data flows any amount.
    static constexpr std::array<int, 3> kPriorities {6, 4, 5};
    static constexpr uint32_t kMediaBuffer = 131072;
    static constexpr uint32_t kDataBuffer = UINT32_MAX;
    // The kind of a message type.
    static Kind kindOf(uint8_t type);
    static uint32_t bufferFor(size_t kind) { return kind == kData ? kDataBuffer : kMediaBuffer; }

    // Writes the message on the kind's flow, which `open` makes when there is none yet; false when
    // none opens.
    bool send(size_t kind, std::vector<uint8_t> message, bool expiring, const std::function<RtmfpSendFlow*()>& open);
    // The kind of one of these flows, none for another flow.
    std::optional<size_t> kindOf(const RtmfpFlow* flow) const;
    // The flow can take more: what waits for it goes.
    void writable(RtmfpSendFlow* flow);
    // The flow went: it is forgotten with what waited for it.
    void forget(const RtmfpFlow* flow);
    // Every flow closes.
    void closeAll();
    size_t open() const;

    std::array<RtmfpSendFlow*, 3> out {};
    std::array<WaitingMessages, 3> waiting;
    uint32_t syncs = 0;
    std::optional<bool> lastWasMedia;

private:
    void sendSync();
};

// The flows back of one stream meet at the syncs their far end sends: a flow that reached a sync
// holds what follows until every flow the sync counts has reached it, and a flow that ended gives
// up what it held.
class FlowSyncMeeting {
public:
    using Deliver = std::function<void(const FlowMessage&)>;
    // A message of `flow`: handed to `deliver` unless the flow waits at a sync; the connection's
    // user control events go no further.
    void receive(const RtmfpFlow* flow, const uint8_t* bytes, size_t length, const Deliver& deliver);
    // The flow ended: what it held goes now.
    void ended(const RtmfpFlow* flow, const Deliver& deliver);
    void clear() { held_.clear(); }

private:
    struct Held {
        uint32_t syncId = 0;
        std::deque<std::vector<uint8_t>> after;
    };
    void reach(const RtmfpFlow* flow, uint32_t syncId, uint32_t count, const Deliver& deliver);

    std::map<const RtmfpFlow*, Held> held_;
};

} // namespace net::p2p
