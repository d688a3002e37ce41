#include "net/p2p/RtmfpGroupStream.h"

#include "net/p2p/RtmfpFlowMessage.h"
#include "net/p2p/StreamMessages.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpWire.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace net::p2p {

namespace {

constexpr int32_t kSettings = 6;

} // namespace

RtmfpGroupStream::RtmfpGroupStream(RtmfpConnection& connection, StreamListener& listener)
    : RtmfpStreamPeer(connection), RtmfpGroupMember(connection), listener_(listener)
{
    makeMediaEngine(listener_);
}

void RtmfpGroupStream::connectionClosed()
{
    RtmfpGroupMember::connectionClosed();
    detachMedia();
}

void RtmfpGroupStream::forgetConnection()
{
    RtmfpGroupMember::forgetConnection();
    forgetMediaConnection();
}

void RtmfpGroupStream::deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>&)
{
    if (code != "NetStream.Play.Start" || !media())
        return listener_.status(code, level, {});
    const std::vector<uint8_t> start = statusFlowMessage(code, level, {});
    toMedia(rtmp::kAmf0Command, start.data() + FlowMessage::kHeaderBytes, start.size() - FlowMessage::kHeaderBytes, 0);
}

void RtmfpGroupStream::streamCommand(const std::string& name, const vm::Atom* values, int32_t count)
{
    const vm::Atom first = count > 0 ? values[0] : vm::kUndefinedAtom;
    if (name == "publish") {
        // A false or null name unpublishes.
        if (!rtmp::isString(first)) {
            close();
            return;
        }
        const std::string stream = rtmp::textOf(first).substr(0, 64);
        bool published = false;
        run([&] { published = handle_ && handle_->publish(stream); });
        publishing_ = published;
        publishedAt_ = connection_->clockSeconds();
        setSendsMedia(published);
        connection_->queueStatus(number_, published ? "NetStream.Publish.Start" : "NetStream.Publish.BadName",
                                 published ? "status" : "error");
        return;
    }
    if (name == "play") {
        const std::string stream = rtmp::textOf(first).substr(0, 63);
        bool played = false;
        run([&] {
            played = handle_ && handle_->play(stream.c_str());
            played_ = stream;
        });
        playing_ = played;
        if (played)
            playMedia(values, count);
        connection_->queueStatus(number_, played ? "NetStream.Play.Start" : "NetStream.Play.Failed", played ? "status" : "error");
    }
}

void RtmfpGroupStream::send(const vm::Atom* arguments, int32_t count)
{
    if (!publishing_ || count < 1)
        return;
    // Stamped from the start of publishing, as the group's members play it.
    const auto stamp = uint32_t(std::lround((connection_->clockSeconds() - publishedAt_) * 1000));
    publishMessage(dataFlowMessage(connection_->script().toplevel, arguments, count, stamp));
}

void RtmfpGroupStream::sendMedia(uint8_t type, const uint8_t* payload, size_t length, double clock)
{
    if (!publishing_ || !connection_)
        return;
    const auto stamp = uint32_t(std::lround(std::max(clock - publishedAt_, 0.0) * 1000));
    publishMessage(frameFlowMessage(type, stamp, payload, length));
}

void RtmfpGroupStream::publishMessage(std::vector<uint8_t> message)
{
    // The group's window, not a lifetime of each message, decides how long it may take.
    connection_->queueOnNetworkThread([this, message = std::move(message)] {
        if (handle_)
            handle_->writePublished(message.data(), message.size());
    });
}

void RtmfpGroupStream::close()
{
    const bool wasPublishing = publishing_;
    publishing_ = playing_ = false;
    setSendsMedia(false);
    stopMedia();
    run([this] {
        if (!handle_)
            return;
        handle_->stopPublishing();
        handle_->play(nullptr);
    });
    if (wasPublishing)
        connection_->queueStatus(number_, "NetStream.Unpublish.Success", "status");
}

void RtmfpGroupStream::onStreamMessage(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length, uint64_t, uint64_t)
{
    const std::optional<FlowMessage> message = readFlowMessage(bytes, length);
    const auto carried = {rtmp::kAmf0Data, rtmp::kAmf3Data, rtmp::kAudioMessage, rtmp::kVideoMessage};
    if (!message || std::find(carried.begin(), carried.end(), message->type) == carried.end())
        return;
    connection_->queueData(number_, message->type, std::vector<uint8_t>(message->payload, message->payload + message->length), message->timestamp);
}

void RtmfpGroupStream::onStreamReset(RtmfpGroupHandle*, void*)
{
    connection_->queueStatus(number_, "NetStream.MulticastStream.Reset", "status");
}

void RtmfpGroupStream::onStreamEvent(RtmfpGroupHandle* handle, void*, int64_t value)
{
    if (value != 0)
        return;
    connection_->queueStatus(number_, "NetStream.Play.UnpublishNotify", "status");
    connection_->queueStreamEnd(handle->group(), played_);
}

void RtmfpGroupStream::deliverData(uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp)
{
    if (!connection_ || !playing_)
        return;
    if (type == rtmp::kAudioMessage || type == rtmp::kVideoMessage)
        toMedia(type, payload.data(), payload.size(), timestamp);
    else
        callDataHandler(connection_->script().toplevel, listener_, type, payload, timestamp);
}

std::optional<std::array<double, 19>> RtmfpGroupStream::multicastStatistics() const
{
    std::optional<std::array<double, 19>> figures;
    run([&] {
        RtmfpStreamInfo info;
        if (!handle_ || !handle_->streamInfo(&info))
            return;
        std::array<double, 19> out {};
        size_t at = 0;
        for (double rate : info.rates)
            out[at++] = rate;
        for (uint64_t counter : info.counters)
            out[at++] = double(counter);
        for (double value : {info.serverSendRate, info.serverReceiveRate, double(info.serverBytes), double(info.serverFragments),
                             info.multicastReceiveRate, double(info.multicastBytes), double(info.multicastFragments)})
            out[at++] = value;
        figures = out;
    });
    return figures;
}

std::optional<double> RtmfpGroupStream::multicastSetting(int32_t index) const
{
    if (index < 0 || index >= kSettings)
        return std::nullopt;
    std::optional<uint32_t> value;
    run([&] {
        if (!handle_)
            return;
        const uint32_t values[kSettings] = {handle_->pushNeighborLimit(),       handle_->windowDuration(), handle_->relayMarginDuration(),
                                            handle_->availabilityUpdatePeriod(), handle_->fetchPeriod(),    handle_->availabilitySendToAll()};
        value = values[index];
    });
    return value ? std::optional<double>(multicastSettingOf(index, *value)) : std::nullopt;
}

void RtmfpGroupStream::setMulticastSetting(int32_t index, double value)
{
    if (!connection_ || index < 0 || index >= kSettings)
        return;
    const uint32_t kept = multicastSettingValue(index, value);
    connection_->queueOnNetworkThread([this, index, kept] {
        if (!handle_)
            return;
        switch (index) {
        case 0:
            return handle_->setPushNeighborLimit(kept);
        case 1:
            return handle_->setWindowDuration(kept);
        case 2:
            return handle_->setRelayMarginDuration(kept);
        case 3:
            return handle_->setAvailabilityUpdatePeriod(kept);
        case 4:
            return handle_->setFetchPeriod(kept);
        default:
            return handle_->setAvailabilitySendToAll(kept != 0);
        }
    });
}

} // namespace net::p2p
