#include "net/p2p/RtmfpFlowMessage.h"

#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmp/RtmpWire.h"

#include <algorithm>

namespace net::p2p {

namespace {

constexpr size_t kEventBytes = 10;
constexpr uint32_t kShortestKeepalive = 5000;
constexpr uint32_t kLongestKeepalive = 300000;
constexpr uint32_t kShortestLifetime = 1000;
constexpr uint8_t kSorenson = 2, kAvc = 7;

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.resize(out.size() + 4);
    rtmp::writeU32(out.data() + out.size() - 4, value);
}

} // namespace

std::vector<uint8_t> frameFlowMessage(uint8_t type, uint32_t timestamp, const uint8_t* payload, size_t length)
{
    std::vector<uint8_t> out;
    out.reserve(FlowMessage::kHeaderBytes + length);
    out.push_back(type);
    appendU32(out, timestamp);
    out.insert(out.end(), payload, payload + length);
    return out;
}

std::optional<FlowMessage> readFlowMessage(const uint8_t* bytes, size_t length)
{
    if (length < FlowMessage::kHeaderBytes)
        return std::nullopt;
    return FlowMessage {bytes[0], rtmp::readU32(bytes + 1), bytes + FlowMessage::kHeaderBytes, length - FlowMessage::kHeaderBytes};
}

std::optional<FlowControlEvent> readFlowControlEvent(const FlowMessage& message)
{
    if (message.type != rtmp::kUserControl || message.length < kEventBytes || message.payload[0] != 0)
        return std::nullopt;
    const uint8_t event = message.payload[1];
    if (event != FlowControlEvent::kSetKeepalive && event != FlowControlEvent::kFlowSync)
        return std::nullopt;
    return FlowControlEvent {FlowControlEvent::Kind(event), rtmp::readU32(message.payload + 2), rtmp::readU32(message.payload + 6)};
}

std::vector<uint8_t> flowSyncMessage(uint32_t syncId, uint32_t count)
{
    std::vector<uint8_t> payload {0, FlowControlEvent::kFlowSync};
    appendU32(payload, syncId);
    appendU32(payload, count);
    return frameFlowMessage(rtmp::kUserControl, 0, payload.data(), payload.size());
}

uint32_t clampKeepalive(uint32_t ms)
{
    return std::clamp(ms, kShortestKeepalive, kLongestKeepalive);
}

std::vector<uint8_t> commandFlowMessage(uint32_t objectEncoding, std::vector<uint8_t> values)
{
    if (objectEncoding < 3)
        return frameFlowMessage(rtmp::kAmf0Command, 0, values.data(), values.size());
    values.insert(values.begin(), 0);
    return frameFlowMessage(rtmp::kAmf3Command, 0, values.data(), values.size());
}

bool expires(uint8_t type, const uint8_t* payload, size_t length, const StreamReliability* stream)
{
    if (type == rtmp::kAudioMessage) {
        const uint8_t first = length ? payload[0] : 0;
        // Nellymoser and G.711 (formats 4 to 8), or Speex (11).
        const bool voice = (first >= 0x40 && first <= 0x8F) || (first >> 4) == 0xB;
        return voice && (!stream || (stream->audioGiven ? !stream->audio : stream->bufferTime == 0));
    }
    if (type == rtmp::kVideoMessage) {
        const uint8_t codec = length ? payload[0] & 0x0F : 0;
        return (codec == kSorenson || codec == kAvc) && stream && !stream->video;
    }
    return stream && !stream->data;
}

int32_t expiringLifetime(uint32_t estimate)
{
    return int32_t(std::clamp<uint32_t>(estimate, kShortestLifetime, INT32_MAX));
}

namespace {

bool writeMessage(RtmfpSendFlow* flow, const std::vector<uint8_t>& bytes, bool expires)
{
    // Unsent or unacknowledged when its lifetime is up, the message is abandoned.
    const int32_t lifetime = expiringLifetime(flow->retransmissionTimeout());
    const int32_t limits[2] = {lifetime, lifetime};
    return flow->write(bytes.data(), bytes.size(), expires ? limits : nullptr);
}

} // namespace

void writeOrWait(RtmfpSendFlow* flow, WaitingMessages& waiting, std::vector<uint8_t> message, bool expires)
{
    if (waiting.empty() && writeMessage(flow, message, expires))
        return;
    waiting.push_back({std::move(message), expires});
    flow->requestWritable();
}

void writeWaiting(RtmfpSendFlow* flow, WaitingMessages& waiting)
{
    while (!waiting.empty() && writeMessage(flow, waiting.front().bytes, waiting.front().expires))
        waiting.pop_front();
}

StreamFlows::Kind StreamFlows::kindOf(uint8_t type)
{
    return type == rtmp::kAudioMessage ? kAudio : type == rtmp::kVideoMessage ? kVideo : kData;
}

size_t StreamFlows::open() const
{
    return size_t(std::count_if(out.begin(), out.end(), [](const RtmfpSendFlow* flow) { return flow; }));
}

bool StreamFlows::send(size_t kind, std::vector<uint8_t> message, bool expiring, const std::function<RtmfpSendFlow*()>& openFlow)
{
    const bool opening = !out[kind];
    if (opening)
        out[kind] = openFlow();
    RtmfpSendFlow* flow = out[kind];
    if (!flow)
        return false;
    const bool media = kind != kData;
    const bool turned = lastWasMedia && *lastWasMedia != media;
    lastWasMedia = media;
    if ((opening || turned) && open() > 1)
        sendSync();
    writeOrWait(flow, waiting[kind], std::move(message), expiring);
    return true;
}

void StreamFlows::sendSync()
{
    const std::vector<uint8_t> sync = flowSyncMessage(++syncs, uint32_t(open()));
    for (size_t kind = 0; kind < out.size(); ++kind)
        if (out[kind])
            writeOrWait(out[kind], waiting[kind], sync);
}

std::optional<size_t> StreamFlows::kindOf(const RtmfpFlow* flow) const
{
    for (size_t kind = 0; kind < out.size(); ++kind)
        if (flow && static_cast<const RtmfpFlow*>(out[kind]) == flow)
            return kind;
    return std::nullopt;
}

void StreamFlows::writable(RtmfpSendFlow* flow)
{
    if (const std::optional<size_t> kind = kindOf(flow))
        writeWaiting(flow, waiting[*kind]);
}

void StreamFlows::forget(const RtmfpFlow* flow)
{
    const std::optional<size_t> kind = kindOf(flow);
    if (!kind)
        return;
    out[*kind]->close();
    out[*kind]->release();
    out[*kind] = nullptr;
    waiting[*kind].clear();
}

void StreamFlows::closeAll()
{
    for (size_t kind = 0; kind < out.size(); ++kind) {
        if (!out[kind])
            continue;
        out[kind]->close();
        out[kind]->release();
        out[kind] = nullptr;
        waiting[kind].clear();
    }
}

void FlowSyncMeeting::receive(const RtmfpFlow* flow, const uint8_t* bytes, size_t length, const Deliver& deliver)
{
    if (const auto held = held_.find(flow); held != held_.end()) {
        held->second.after.emplace_back(bytes, bytes + length);
        return;
    }
    const std::optional<FlowMessage> message = readFlowMessage(bytes, length);
    if (!message)
        return;
    if (const std::optional<FlowControlEvent> event = readFlowControlEvent(*message)) {
        if (event->kind == FlowControlEvent::kFlowSync)
            reach(flow, event->first, event->second, deliver);
        return;
    }
    deliver(*message);
}

void FlowSyncMeeting::reach(const RtmfpFlow* flow, uint32_t syncId, uint32_t count, const Deliver& deliver)
{
    held_[flow] = Held {syncId, {}};
    const auto reached = size_t(std::count_if(held_.begin(), held_.end(), [syncId](const auto& entry) { return entry.second.syncId == syncId; }));
    if (reached < count)
        return;
    std::vector<const RtmfpFlow*> met;
    for (const auto& [held, state] : held_)
        if (state.syncId == syncId)
            met.push_back(held);
    for (const RtmfpFlow* held : met)
        ended(held, deliver);
}

void FlowSyncMeeting::ended(const RtmfpFlow* flow, const Deliver& deliver)
{
    const auto held = held_.find(flow);
    if (held == held_.end())
        return;
    const std::deque<std::vector<uint8_t>> after = std::move(held->second.after);
    held_.erase(held);
    // What it held goes as if it came now, and may stop at the flow's next sync.
    for (const std::vector<uint8_t>& bytes : after)
        receive(flow, bytes.data(), bytes.size(), deliver);
}

} // namespace net::p2p
