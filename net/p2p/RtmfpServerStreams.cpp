#include "net/p2p/RtmfpServerStreams.h"

#include "media/sound/StreamMessage.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "platform/host/core/Clock.h"

#include <algorithm>

namespace net::p2p {

namespace {

constexpr size_t kData = StreamFlows::kData;
constexpr uint64_t kNanosecondsInMs = 1000000;
// The streams' flows carry a context neither a peer link nor the connection's flows have.
void* const kStreamContext = reinterpret_cast<void*>(UINTPTR_MAX - 1);

uint32_t clockNow()
{
    return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / kNanosecondsInMs);
}

} // namespace

RtmfpServerStreams::RtmfpServerStreams(RtmfpConnection& connection) : connection_(connection), writer_(clockNow) {}

RtmfpServerStreams::~RtmfpServerStreams()
{
    forgetAll();
}

bool RtmfpServerStreams::owns(void* context)
{
    return context == kStreamContext;
}

std::unique_ptr<StreamPeer> RtmfpServerStreams::create(StreamListener& listener)
{
    stream::StreamConnection& connection = *this;
    auto stream = std::make_unique<stream::NetStreamCore>(connection, listener);
    std::lock_guard<std::mutex> guard(streamsLock_);
    streams_.push_back(stream.get());
    return stream;
}

void RtmfpServerStreams::service()
{
    std::vector<stream::NetStreamCore*> snapshot;
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        snapshot = streams_;
        using Flag = StreamPeer::Flag;
        for (const stream::NetStreamCore* stream : streams_)
            if (const uint32_t id = stream->streamId())
                reliability_[id] = {stream->flag(Flag::kAudioReliable), stream->flagGiven(Flag::kAudioReliable),
                                    stream->flag(Flag::kVideoReliable), stream->flag(Flag::kDataReliable), stream->bufferTime()};
    }
    for (stream::NetStreamCore* stream : snapshot) {
        // A handler of an earlier stream may have let this one go.
        {
            std::lock_guard<std::mutex> guard(streamsLock_);
            if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
                continue;
        }
        stream->service();
    }
    // Telling a script side may let its stream go, which takes it off the list.
    while (!closed_.empty()) {
        stream::NetStreamCore* stream = closed_.back();
        closed_.pop_back();
        stream->forgetConnection();
        stream->notifyClosed();
    }
}

void RtmfpServerStreams::detachAll()
{
    std::vector<stream::NetStreamCore*> closing;
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        closing.swap(streams_);
    }
    for (stream::NetStreamCore* stream : closing) {
        stream->detach();
        closed_.push_back(stream);
    }
    // The network thread has ended: what it left open goes here.
    dropFlows();
    writer_.clearQueues();
}

void RtmfpServerStreams::forgetAll()
{
    for (stream::NetStreamCore* stream : closed_)
        stream->forgetConnection();
    closed_.clear();
}

void RtmfpServerStreams::removeStream(stream::NetStreamCore& stream)
{
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        streams_.erase(std::remove(streams_.begin(), streams_.end(), &stream), streams_.end());
        reliability_.erase(stream.streamId());
    }
    closed_.erase(std::remove(closed_.begin(), closed_.end(), &stream), closed_.end());
    if (const uint32_t id = stream.streamId())
        connection_.queueOnNetworkThread([this, id] {
            // Its last words leave before its flows close.
            pump();
            if (const auto flows = flows_.find(id); flows != flows_.end()) {
                closeFlows(flows->second);
                flows_.erase(flows);
            }
        });
}

// --- the streams' side of the connection ---

uint32_t RtmfpServerStreams::now() const
{
    return clockNow();
}

vm::Toplevel* RtmfpServerStreams::toplevel() const
{
    return connection_.script().toplevel;
}

uint32_t RtmfpServerStreams::objectEncoding() const
{
    return connection_.script().objectEncoding;
}

std::string RtmfpServerStreams::connectionUri() const
{
    return connection_.uri().value_or(std::string());
}

int32_t RtmfpServerStreams::contentVersion() const
{
    return connection_.script().contentVersion;
}

void RtmfpServerStreams::wakeTransport()
{
    connection_.queueOnNetworkThread([this] { pump(); });
}

int32_t RtmfpServerStreams::registerCall(vm::Atom responder)
{
    return connection_.registerCall(responder);
}

bool RtmfpServerStreams::takeCall(int32_t transaction, vm::Atom& responder)
{
    return connection_.takeCall(transaction, responder);
}

void RtmfpServerStreams::respond(vm::Atom responder, bool isStatus, vm::Atom value)
{
    connection_.respond(responder, isStatus, value);
}

void RtmfpServerStreams::sendConnectionCommand(const std::vector<uint8_t>& values, uint32_t streamId)
{
    if (streamId == 0) {
        connection_.sendCommand(values);
        return;
    }
    connection_.queueOnNetworkThread([this, streamId, message = commandFlowMessage(objectEncoding(), values)]() mutable {
        send(streamId, kData, std::move(message), false);
    });
}

// --- network thread ---

void RtmfpServerStreams::pump()
{
    while (media::StreamMessage* message = writer_.takeNextMessage()) {
        route(message);
        message->release();
    }
}

void RtmfpServerStreams::route(media::StreamMessage* message)
{
    uint32_t streamId = message->streamId;
    const auto* payload = message->payload();
    const auto length = size_t(message->payloadSize());
    // A stream's user control event (its buffer length) names the stream in its value.
    if (message->type == rtmp::kUserControl && streamId == 0 && length >= 6)
        streamId = rtmp::readU32(payload + 2);
    if (streamId == 0)
        return;
    StreamReliability reliability;
    {
        std::lock_guard<std::mutex> guard(streamsLock_);
        if (const auto known = reliability_.find(streamId); known != reliability_.end())
            reliability = known->second;
    }
    send(streamId, StreamFlows::kindOf(message->type), frameFlowMessage(message->type, message->timestamp, payload, length),
         expires(message->type, payload, length, &reliability));
}

void RtmfpServerStreams::send(uint32_t streamId, size_t kind, std::vector<uint8_t> message, bool expiring)
{
    flows_[streamId].sending.send(kind, std::move(message), expiring, [this, streamId, kind] {
        return connection_.openServerFlow(streamId, StreamFlows::bufferFor(kind), StreamFlows::kPriorities[kind], kStreamContext);
    });
}

bool RtmfpServerStreams::accept(RtmfpRecvFlow* flow)
{
    RtmfpSendFlow* answered = flow->associatedSendFlow();
    if (!answered || answered->userContext() != kStreamContext)
        return false;
    for (auto& [id, flows] : flows_) {
        if (!flows.sending.kindOf(answered))
            continue;
        if (flow->accept(RtmfpConnection::kPeerWindow, kStreamContext, RtmfpRecvFlow::InOrder))
            flows.in.push_back(static_cast<RtmfpRecvFlow*>(flow->retain()));
        return true;
    }
    return true;
}

void RtmfpServerStreams::receive(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length)
{
    const auto owner = std::find_if(flows_.begin(), flows_.end(), [flow](const auto& entry) {
        return std::find(entry.second.in.begin(), entry.second.in.end(), flow) != entry.second.in.end();
    });
    if (owner == flows_.end())
        return;
    const uint32_t id = owner->first;
    owner->second.meeting.receive(flow, bytes, length, [this, id](const FlowMessage& message) { deliver(id, message); });
}

void RtmfpServerStreams::deliver(uint32_t streamId, const FlowMessage& message)
{
    std::lock_guard<std::mutex> guard(streamsLock_);
    const auto stream = std::find_if(streams_.begin(), streams_.end(), [streamId](const stream::NetStreamCore* candidate) { return candidate->streamId() == streamId; });
    if (stream == streams_.end())
        return;
    if (message.type == rtmp::kUserControl) {
        if (message.length >= 6)
            (*stream)->receiveEvent(rtmp::readU16(message.payload), rtmp::readU32(message.payload + 2));
        return;
    }
    media::StreamMessage* received = rtmp::StreamMessageQueue::makeMessage(message.type, message.payload, message.length, message.timestamp);
    if (!received)
        return;
    received->setStreamId(streamId);
    (*stream)->receive(received);
}

void RtmfpServerStreams::writable(RtmfpSendFlow* flow)
{
    for (auto& [id, flows] : flows_)
        flows.sending.writable(flow);
}

void RtmfpServerStreams::flowClosed(RtmfpFlow* flow)
{
    for (auto& [id, flows] : flows_) {
        flows.sending.forget(flow);
        const auto in = std::find(flows.in.begin(), flows.in.end(), flow);
        if (in == flows.in.end())
            continue;
        // An ended flow waits for no sync: what it brought still counts.
        const uint32_t streamId = id;
        flows.meeting.ended(*in, [this, streamId](const FlowMessage& message) { deliver(streamId, message); });
        (*in)->close();
        (*in)->release();
        flows.in.erase(in);
    }
}

void RtmfpServerStreams::closeFlows(Flows& flows)
{
    flows.sending.closeAll();
    for (RtmfpRecvFlow* in : flows.in) {
        in->close();
        in->release();
    }
    flows.in.clear();
    flows.meeting.clear();
}

void RtmfpServerStreams::dropFlows()
{
    for (auto& [id, flows] : flows_)
        closeFlows(flows);
    flows_.clear();
}

} // namespace net::p2p
