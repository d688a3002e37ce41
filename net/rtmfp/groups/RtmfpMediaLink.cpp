#include "net/rtmfp/groups/RtmfpMediaLink.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupNeighbor.h"
#include "net/rtmfp/groups/RtmfpGroupSelection.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"

namespace net {

RtmfpMediaLink::RtmfpMediaLink(RtmfpMediaStream* stream, RtmfpGroupNeighbor* neighbor)
    : stream_(static_cast<RtmfpMediaStream*>(stream->retain())),
      neighbor_(static_cast<RtmfpGroupNeighbor*>(neighbor->retain()))
{
}

RtmfpMediaLink::~RtmfpMediaLink()
{
    for (RtmfpFlow* flow : {static_cast<RtmfpFlow*>(controlOut_), static_cast<RtmfpFlow*>(controlIn_),
                            static_cast<RtmfpFlow*>(dataOut_), static_cast<RtmfpFlow*>(dataIn_)})
        release(flow);
    neighbor_->release();
    stream_->release();
}

bool RtmfpMediaLink::write(RtmfpSendFlow* flow, const uint8_t* bytes, size_t length, const int32_t* limits)
{
    return flow && !closed_ && flow->write(bytes, length, limits);
}

bool RtmfpMediaLink::openControl()
{
    if (controlOut_)
        return true;
    if (closed_ || !neighbor_->mainReceive() || !neighbor_->isEstablished())
        return false;
    RtmfpGroupDirectory* directory = stream_->mesh()->directory();
    controlOut_ = directory->openGroupFlow(17, neighbor_->mainReceive(), nullptr, 0, ControlBytes, 1, this);
    if (!controlOut_)
        return false;
    controlOut_->setKind(GroupFlowMediaLink);
    controlOut_->setRateWindow(stream_->linkRateWindow());
    const RtmfpBuffer& descriptor = stream_->buildDescriptor();
    return write(controlOut_, descriptor.data(), descriptor.length(), nullptr);
}

void RtmfpMediaLink::adoptControlIn(RtmfpRecvFlow* flow)
{
    if (controlIn_ || closed_) {
        flow->close();
        return;
    }
    controlIn_ = static_cast<RtmfpRecvFlow*>(flow->retain());
    flow->setKind(GroupFlowMediaLink);
    flow->setUserContext(this);
    flow->setRateWindow(stream_->linkRateWindow());
}

void RtmfpMediaLink::adoptDataIn(RtmfpRecvFlow* flow)
{
    if (dataIn_ || closed_ || !stream_->acceptsDataLinks())
        return;
    if (!flow->accept(DataReceiveBytes, this, RtmfpRecvFlow::AsComplete))
        return;
    dataIn_ = static_cast<RtmfpRecvFlow*>(flow->retain());
    flow->setRateWindow(stream_->linkRateWindow());
}

void RtmfpMediaLink::onControlMessage(const uint8_t* bytes, size_t length)
{
    if (closed_ || !length || bytes[0] < media::Availability || bytes[0] > media::FetchRequest)
        return;
    stream_->catchUpRelay();
    const uint8_t* end = bytes + length;
    uint64_t value = 0;
    retain();
    switch (bytes[0]) {
    case media::Availability:
        media::readAvailability(bytes + 1, length - 1, &peerAvailability_);
        if (!peerAvailability_.isEmpty())
            stream_->onAvailability(this, peerAvailability_);
        break;
    case media::PushMask:
        peerPushMask_.assignBytes(bytes + 1, length - 1);
        break;
    case media::WindowStart:
        if (readVluChecked(bytes + 1, &value, end))
            peerWindowStart_ = value;
        stream_->onWindowStart(this);
        break;
    case media::FetchRequest:
        if (readVluChecked(bytes + 1, &value, end)) {
            RtmfpMediaFragment* fragment = stream_->findFragment(value);
            if (fragment && fragment->hasData() && sendFragment(fragment))
                stream_->countRequestedByPeer(fragment->data.size());
        }
        break;
    default:
        break;
    }
    release();
}

void RtmfpMediaLink::onDataMessage(const uint8_t* bytes, size_t length)
{
    if (!closed_)
        stream_->onFragmentMessage(this, bytes, length);
}

bool RtmfpMediaLink::sendAvailability(const RtmfpRangeSet& have, uint64_t haveCount)
{
    if (!controlOut_ || haveCount <= lastAdvertisedCount_)
        return false;
    RtmfpBuffer message;
    if (!media::writeAvailability(have, peerWindowStart_, &message)
        || !write(controlOut_, message.data(), message.length(), nullptr))
        return false;
    lastAdvertisedCount_ = haveCount;
    return true;
}

bool RtmfpMediaLink::wantsPush(uint64_t n) const
{
    uint64_t bits = peerPushMask_.bitLength();
    // The mask first: the availability may hold many ranges to walk.
    return bits && peerPushMask_.testBit(n % bits) && n >= peerWindowStart_ && !peerAvailability_.contains(n);
}

bool RtmfpMediaLink::sendFragment(RtmfpMediaFragment* fragment)
{
    if (!controlIn_ || closed_)
        return false;
    if (!dataOut_) {
        RtmfpGroupDirectory* directory = stream_->mesh()->directory();
        dataOut_ = directory->openGroupFlow(18, controlIn_, nullptr, 0, ControlBytes, 1, this);
        if (!dataOut_)
            return false;
        dataOut_->setKind(GroupFlowMediaData);
        dataOut_->setRateWindow(stream_->linkRateWindow());
    }
    RtmfpBuffer message;
    if (!media::writeFragment(fragment->flags, fragment->sequence, fragment->remaining, fragment->data.data(),
                              fragment->data.size(), &message))
        return false;
    int32_t limits[2] = {int32_t(1000 + dataOut_->smoothedRtt()), RtmfpSendMessage::NoLimit};
    bool endOfStream = fragment->flags & media::EndOfStream;
    return write(dataOut_, message.data(), message.length(), endOfStream ? nullptr : limits);
}

void RtmfpMediaLink::sendFetchRequest(RtmfpMediaFragment* fragment, int32_t startLimit)
{
    if (!controlOut_)
        return;
    uint8_t message[11] = {media::FetchRequest};
    size_t n = 1 + writeVlu(fragment->sequence, message + 1);
    int32_t limits[2] = {startLimit, RtmfpSendMessage::NoLimit};
    if (write(controlOut_, message, n, limits))
        fragment->startRequest(uint32_t(startLimit) + 2 * controlOut_->retransmissionTimeout(), this);
}

bool RtmfpMediaLink::setOwnPushBit(uint64_t n)
{
    uint64_t i = n % ownPushMask_.bitLength();
    if (ownPushMask_.testBit(i) || !controlOut_)
        return false;
    ownPushMask_.setBit(true, i);
    return sendPushMask();
}

bool RtmfpMediaLink::clearOwnPushBit(uint64_t n)
{
    uint64_t i = n % ownPushMask_.bitLength();
    if (!ownPushMask_.testBit(i))
        return false;
    ownPushMask_.setBit(false, i);
    return sendPushMask();
}

bool RtmfpMediaLink::sendPushMask()
{
    if (!controlOut_)
        return false;
    RtmfpBuffer message;
    uint8_t type = media::PushMask;
    message.append(&type, 1);
    message.append(ownPushMask_.data(), static_cast<uint32_t>(ownPushMask_.byteLength()));
    return write(controlOut_, message.data(), message.length(), nullptr);
}

uint32_t RtmfpMediaLink::roundTripTime() const { return controlOut_ ? controlOut_->smoothedRtt() : NoRoundTrip; }

double RtmfpMediaLink::rate(int which) const
{
    const RtmfpFlow* flows[] = {dataOut_, controlOut_, dataIn_, controlIn_};
    return flows[which] ? flows[which]->sendRate() : 0;
}

void RtmfpMediaLink::close()
{
    if (closed_)
        return;
    closed_ = true;
    retain();
    for (RtmfpFlow** slot : {reinterpret_cast<RtmfpFlow**>(&controlOut_), reinterpret_cast<RtmfpFlow**>(&controlIn_),
                             reinterpret_cast<RtmfpFlow**>(&dataOut_), reinterpret_cast<RtmfpFlow**>(&dataIn_)}) {
        if (!*slot)
            continue;
        (*slot)->setUserContext(nullptr);
        (*slot)->close();
    }
    stream_->onLinkClosed(this);
    release();
}

} // namespace net
