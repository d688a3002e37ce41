#include "net/rtmfp/RtmfpSession.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpGroupLayer.h"
#include "net/rtmfp/RtmfpList.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpStartupSender.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>

namespace net {

namespace {

constexpr uint8_t kPing = 0x01;
constexpr uint8_t kPingReply = 0x41;
constexpr uint8_t kCloseRequest = 0x0c;
constexpr uint8_t kCloseAcknowledgement = 0x4c;
constexpr uint8_t kForwardedHello = 0x0f;
constexpr uint8_t kUserData = 0x10;
constexpr uint8_t kNextUserData = 0x11;
constexpr uint8_t kBufferProbe = 0x18;
constexpr uint8_t kAckBitmap = 0x50;
constexpr uint8_t kAckRanges = 0x51;
constexpr uint8_t kFlowException = 0x5e;
constexpr uint8_t kResponderKeying = 0x78;
constexpr uint8_t kCookieChange = 0x79;
constexpr uint32_t kTimeCriticalSpan = 800;
constexpr uint32_t kEchoLifetime = 32000;
constexpr uint32_t kOpenTimeout = 95000;
constexpr uint32_t kFarCloseLinger = 19000;
constexpr uint32_t kCloseRequestInterval = 5000;
constexpr uint32_t kPeriodicCheck = 5000;
constexpr uint64_t kAddressProofLifetime = 132;
constexpr uint64_t kOptionMetadata = 0;
constexpr uint64_t kOptionReturnAssociation = 10;
constexpr uint64_t kFirstIgnoredOption = 8192;

int32_t fragmentSize(void* item) { return static_cast<int32_t>(static_cast<RtmfpSendFragment*>(item)->bytesCarried); }

// Holds the session across a call that may end its life.
struct SessionHold {
    explicit SessionHold(RtmfpObject* object) : object(object) { object->retain(); }
    ~SessionHold() { object->release(); }
    RtmfpObject* object;
};

} // namespace

RtmfpSession::RtmfpSession(RtmfpEngine* engine)
    : RtmfpPacketEndpoint(engine), retransmitLimit_(engine->retransmitLimit()), idleLimit_(engine->idleLimit()),
      nearCloseLimit_(engine->nearCloseLinger()), keepaliveInterval_(engine->keepaliveInterval()),
      lastSendTime_(engine->now() - 1), sendFlows_(new RtmfpList(rtmfpRetainItem, rtmfpReleaseItem)),
      outstanding_(new RtmfpSumList(rtmfpRetainItem, rtmfpReleaseItem, fragmentSize))
{
}

RtmfpSession::~RtmfpSession()
{
    for (RtmfpTimer** timer : {&openTimer_, &keyingTimer_, &ackTimer_, &retransmitTimer_, &tcReceiveTimer_,
                               &tcSendTimer_, &idleTimer_, &keepaliveTimer_, &closeTimer_, &closeRequestTimer_})
        dropTimer(*timer);
    for (Candidate& candidate : candidates_)
        dropTimer(candidate.timer);
    RtmfpCryptoProvider* crypto = engine_->cryptoProvider();
    crypto->releaseCertificate(farCertificate_);
    crypto->releaseSessionCrypto(crypto_);
    for (RtmfpBuffer* buffer : {peerId_, epd_, ownComponent_, farComponent_, keyingPayload_, cookie_})
        release(buffer);
    for (auto& queue : sendQueues_)
        for (RtmfpSendFlow* flow : queue)
            flow->release();
    outstanding_->release();
    for (RtmfpRecvFlow* flow : ackSet_)
        flow->release();
    for (auto& entry : recvFlows_)
        entry.second->release();
    sendFlows_->release();
}

void RtmfpSession::dropTimer(RtmfpTimer*& timer)
{
    if (!timer)
        return;
    timer->cancel();
    timer->release();
    timer = nullptr;
}

RtmfpSessionCrypto* RtmfpSession::cryptoContext(uint32_t)
{
    return (flags_ & Keyed) ? crypto_ : engine_->cryptoProvider()->startupContext();
}

bool RtmfpSession::finishHeader(bool allowMore)
{
    uint32_t now = engine_->now();
    uint8_t flags = engine_->packetFlags() & 0x88;
    lastTimestampSent_ = now / 4;
    if (haveTimestamp_ && now - timestampReceivedAt_ < kEchoLifetime) {
        uint32_t echo = timestampReceived_ + (now - timestampReceivedAt_) / 4;
        if (echo != lastEchoSent_) {
            flags |= 0x04;
            engine_->setTimestampEcho(static_cast<uint16_t>(echo));
            lastEchoSent_ = echo;
        }
    }
    flags |= (flags_ & IsInitiator) ? 1 : 2;
    int32_t receivers = engine_->timeCriticalReceivers();
    if (receivers > 1 || (receivers == 1 && !tcSendTimer_))
        flags |= 0x40;
    engine_->setPacketFlags(flags);
    if (allowMore)
        lastSendTime_ = now;
    return true;
}

void RtmfpSession::holdEarlyPacket(const RtmfpSocketAddress& source, int32_t interfaceId, const uint8_t* packet,
                                   size_t length)
{
    if (state_ != Keying)
        return;
    earlyPackets_.push_back(EarlyPacket{source, interfaceId, std::vector<uint8_t>(packet, packet + length)});
    while (earlyPackets_.size() > MaximumEarlyPackets)
        earlyPackets_.pop_front();
}

void RtmfpSession::replayEarlyPackets()
{
    std::deque<EarlyPacket> packets;
    packets.swap(earlyPackets_);
    for (EarlyPacket& packet : packets)
        engine_->receivePacket(packet.bytes.data(), packet.bytes.size(), packet.address.value.sockaddrPointer(),
                               packet.interfaceId);
}

bool RtmfpSession::openAsInitiator(const RtmfpBuffer* epd)
{
    if (state_ != New)
        return false;
    if (!engine_->allocateTag(this, tag_))
        return false;
    hasTag_ = true;
    state_ = Opening;
    flags_ |= IsInitiator;
    if (epd && epd->length()) {
        epd_ = new RtmfpBuffer();
        epd_->appendBuffer(epd);
        peerId_ = new RtmfpBuffer();
        peerId_->appendBuffer(epd);
        engine_->registerOpeningByPeerId(this, peerId_);
    }
    openTimer_ = engine_->startTimer(kOpenTimeout, 0, [this](RtmfpTimer*, uint32_t) {
        SessionHold hold(this);
        if (state_ < Open)
            close(AbortKind);
    });
    return true;
}

bool RtmfpSession::hasCandidate(const RtmfpSocketAddress& address) const
{
    return std::any_of(candidates_.begin(), candidates_.end(),
                       [&](const Candidate& c) { return c.address.value.equals(&address); });
}

bool RtmfpSession::matchesOpeningAddress(const RtmfpSocketAddress& address) const
{
    if (state_ == Keying)
        return farAddress_.equals(&address);
    return hasCandidate(address);
}

bool RtmfpSession::matchesEpd(const uint8_t* epd, size_t length) const
{
    return farCertificate_ &&
           engine_->cryptoProvider()->epdMatchesCertificate(epd, static_cast<uint32_t>(length), farCertificate_);
}

void RtmfpSession::retainSessionRef()
{
    ++references_;
    dropTimer(idleTimer_);
}

void RtmfpSession::releaseSessionRef()
{
    if (--references_ > 0)
        return;
    if (state_ == Open) {
        dropTimer(idleTimer_);
        idleTimer_ = engine_->startTimer(idleLimit_, kPeriodicCheck, [this](RtmfpTimer*, uint32_t) { onIdleTimer(); });
    } else if (state_ == Opening) {
        SessionHold hold(this);
        close(AbortKind);
    }
}

void RtmfpSession::onIdleTimer()
{
    SessionHold hold(this);
    if (state_ == Open && references_ <= 0)
        close(NearCloseKind);
    dropTimer(idleTimer_);
}

void RtmfpSession::queueSessionChunk(uint8_t type, const uint8_t* payload, size_t length)
{
    engine_->startupSender()->queueChunk(type, payload, length, this, farSessionId_, interfaceId_, farAddress_, false);
}

int32_t RtmfpSession::addSendFlow(RtmfpSendFlow* flow)
{
    return sendFlows_->append(flow);
}

void RtmfpSession::removeSendFlow(RtmfpSendFlow* flow, int32_t id)
{
    if (sendFlows_->isValidHandle(id) && sendFlows_->itemAt(id) == flow)
        sendFlows_->remove(id);
}

void RtmfpSession::removeRecvFlow(uint64_t flowId, RtmfpRecvFlow* flow)
{
    auto at = recvFlows_.find(flowId);
    if (at != recvFlows_.end() && at->second == flow) {
        recvFlows_.erase(at);
        flow->release();
    }
}

void RtmfpSession::setKeepaliveInterval(uint32_t ms)
{
    keepaliveInterval_ = ms;
    if (keepaliveTimer_)
        keepaliveTimer_->setDueTime(engine_->now());
}

void RtmfpSession::requestPing()
{
    flags_ |= PingOutstanding;
    armRetransmitTimer();
}

void RtmfpSession::startSessionTimers()
{
    keepaliveTimer_ = engine_->startTimer(keepaliveInterval_, kPeriodicCheck,
                                          [this](RtmfpTimer*, uint32_t now) { onKeepaliveTimer(now); });
    if (references_ <= 0)
        idleTimer_ = engine_->startTimer(idleLimit_, kPeriodicCheck, [this](RtmfpTimer*, uint32_t) { onIdleTimer(); });
}

void RtmfpSession::onKeepaliveTimer(uint32_t now)
{
    if (state_ != Open) {
        dropTimer(keepaliveTimer_);
        return;
    }
    uint32_t due = (retransmitTimer_ ? now : lastSendTime_) + keepaliveInterval_;
    if (timeBefore(now, due)) {
        keepaliveTimer_->setDueTime(due);
        return;
    }
    queueSessionChunk(kPing, nullptr, 0);
    requestPing();
}

void RtmfpSession::takeRttSample(uint32_t sample)
{
    if (!(flags_ & HasRttSample)) {
        rttVariance_ = sample / 2;
        smoothedRtt_ = std::max<uint32_t>(sample, 1);
        flags_ |= HasRttSample;
    } else {
        uint32_t difference = smoothedRtt_ > sample ? smoothedRtt_ - sample : sample - smoothedRtt_;
        rttVariance_ = (difference + 3 * rttVariance_) / 4;
        smoothedRtt_ = std::max<uint32_t>((sample + 7 * smoothedRtt_) / 8, 1);
    }
    rto_ = smoothedRtt_ + 4 * rttVariance_ + 201;
    erto_ = std::max<uint32_t>(rto_, 250);
}

void RtmfpSession::onPacket(const RtmfpSocketAddress& source, uint32_t, int32_t interfaceId)
{
    SessionHold hold(this);
    uint32_t now = engine_->now();
    uint8_t packetFlags = engine_->packetFlags();
    uint8_t mode = packetFlags & 0x03;
    uint8_t type;
    uint32_t length;
    if (mode == 3) {
        // Answers to the keying count only from where it was sent.
        if (state_ == Keying && !source.equals(&farAddress_))
            return;
        while (const uint8_t* payload = engine_->nextChunk(&type, &length)) {
            bool ok = type == kResponderKeying ? onResponderKeying(payload, length)
                    : type == kCookieChange ? onCookieChange(payload, length) : true;
            if (!ok)
                break;
        }
        return;
    }
    if (mode != ((flags_ & IsInitiator) ? 2 : 1))
        return;
    if (packetFlags & 0x08) {
        if (!haveTimestamp_ || engine_->packetTimestamp() != timestampReceived_) {
            timestampReceivedAt_ = now;
            timestampReceived_ = engine_->packetTimestamp();
            haveTimestamp_ = true;
        }
    }
    if ((packetFlags & 0x04) && engine_->packetTimestampEcho() != lastEchoReceived_) {
        lastEchoReceived_ = engine_->packetTimestampEcho();
        uint32_t c = ((now / 4) - lastEchoReceived_) & 0xFFFF;
        if (c <= 32766)
            takeRttSample(4 * c);
    }
    if (packetFlags & 0x80) {
        tcReceivedAt_ = now;
        if (!tcReceiveTimer_) {
            ++engine_->timeCriticalReceivers();
            tcReceiveTimer_ = engine_->startTimer(kTimeCriticalSpan, 0, [this](RtmfpTimer* timer, uint32_t time) {
                if (timeBefore(time, tcReceivedAt_ + kTimeCriticalSpan)) {
                    timer->setDueTime(tcReceivedAt_ + kTimeCriticalSpan);
                    return;
                }
                --engine_->timeCriticalReceivers();
                dropTimer(tcReceiveTimer_);
            });
        }
    }
    if (packetFlags & 0x40)
        tcrReceivedAt_ = now;
    else if (timeBefore(tcrReceivedAt_, now - 1600))
        tcrReceivedAt_ = now - 1600;

    uint64_t bytesBefore = bytesInFlight();
    bool refused = false;
    bool dataAccepted = false;
    bool anyAck = false;
    bool previousWasData = false;
    uint64_t highest = 0;
    uint64_t lastFlowId = 0, lastSequence = 0, lastForward = 0;
    const uint8_t* payload;
    while (true) {
        payload = engine_->nextChunk(&type, &length);
        if (!payload)
            break;
        bool ok = true;
        bool isData = false;
        switch (type) {
        case kPing:
            ok = state_ == Open;
            if (ok)
                queueSessionChunk(kPingReply, payload, length);
            break;
        case kPingReply:
            flags_ &= static_cast<uint16_t>(~(PingOutstanding | Unacknowledged));
            if (state_ == Open)
                onPingReply(payload, length, source, interfaceId);
            break;
        case kCloseRequest:
            if ((flags_ & Keyed) && interfaceId == interfaceId_ && source.equals(&farAddress_)) {
                close(FarCloseKind);
                queueSessionChunk(kCloseAcknowledgement, nullptr, 0);
            }
            break;
        case kCloseAcknowledgement:
            if ((flags_ & Keyed) && interfaceId == interfaceId_ && source.equals(&farAddress_)) {
                close(ClosedKind);
                if (state_ != Closed) {
                    state_ = Closed;
                    cleanup(true);
                }
            }
            break;
        case kForwardedHello:
            if (state_ == Open) {
                const uint8_t* p = payload;
                const uint8_t* end = payload + length;
                uint32_t epdLength;
                size_t prefix = readVluLength(p, &epdLength, end);
                RtmfpSocketAddress reply;
                size_t used = prefix ? reply.decode(p + prefix + epdLength, end) : 0;
                if (!used) {
                    ok = false;
                    break;
                }
                const uint8_t* tag = p + prefix + epdLength + used;
                engine_->onInitiatorHello(p + prefix, epdLength, tag, static_cast<uint32_t>(end - tag), reply, -1, true);
            }
            break;
        case kUserData:
        case kNextUserData:
            ok = state_ == Open && (type == kUserData || previousWasData) &&
                 onUserData(type, payload, length, &lastFlowId, &lastSequence, &lastForward, &dataAccepted);
            isData = ok;
            break;
        case kBufferProbe: {
            ok = state_ == Open;
            uint64_t flowId;
            if (ok && readVluChecked(payload, &flowId, payload + length)) {
                auto at = recvFlows_.find(flowId);
                if (at != recvFlows_.end()) {
                    flags_ |= AcknowledgeNow;
                    scheduleAck(at->second);
                }
            }
            break;
        }
        case kAckBitmap:
        case kAckRanges:
            ok = state_ == Open && onAckChunk(type, payload, length, &highest, &anyAck);
            break;
        case kFlowException: {
            ok = state_ == Open;
            uint64_t flowId, code;
            size_t used = ok ? readVluChecked(payload, &flowId, payload + length) : 0;
            ok = ok && used && readVluChecked(payload + used, &code, payload + length);
            if (ok && flowId <= INT32_MAX && sendFlows_->isValidHandle(static_cast<int32_t>(flowId)))
                static_cast<RtmfpSendFlow*>(sendFlows_->itemAt(static_cast<int32_t>(flowId)))->onException(code);
            break;
        }
        default:
            break;
        }
        previousWasData = isData;
        if (!ok) {
            refused = true;
            break;
        }
    }
    bool cleanEnd = !refused && (type == 0x00 || type == 0xFF);
    if (cleanEnd && state_ == Open && (flags_ & AddressRegistered) &&
        (!source.equals(&farAddress_) || interfaceId != interfaceId_) && lastAddressCheck_ < engine_->seconds()) {
        lastAddressCheck_ = engine_->seconds();
        sendAddressChangePing(source, interfaceId);
    }
    if (dataAccepted) {
        if ((flags_ & DataSinceAck) && !(flags_ & AcknowledgeNow) && !ackSet_.empty()) {
            flags_ |= AcknowledgeNow;
            scheduleAck(nullptr);
        }
        flags_ |= DataSinceAck;
    }
    if (anyAck) {
        burstCount_ = 0;
        flags_ &= static_cast<uint16_t>(~PingOutstanding);
        if (state_ == Open)
            detectLoss(highest, bytesBefore);
        flags_ &= static_cast<uint16_t>(~Unacknowledged);
    }
}

bool RtmfpSession::onUserData(uint8_t type, const uint8_t* payload, uint32_t length, uint64_t* lastFlowId,
                              uint64_t* lastSequence, uint64_t* lastForward, bool* dataAccepted)
{
    const uint8_t* p = payload;
    const uint8_t* end = payload + length;
    if (p >= end)
        return false;
    uint8_t chunkFlags = *p++;
    uint64_t flowId, sequence, forward;
    if (type == kUserData) {
        uint64_t offset;
        size_t a = readVluChecked(p, &flowId, end);
        size_t b = a ? readVluChecked(p + a, &sequence, end) : 0;
        size_t c = b ? readVluChecked(p + a + b, &offset, end) : 0;
        if (!c || sequence < offset)
            return false;
        p += a + b + c;
        forward = sequence - offset;
    } else {
        flowId = *lastFlowId;
        sequence = *lastSequence + 1;
        forward = *lastForward;
    }
    const uint8_t* metadata = nullptr;
    uint32_t metadataLength = 0;
    bool hasAssociation = false;
    uint64_t association = 0;
    bool notUnderstood = false;
    if (chunkFlags & 0x80) {
        while (true) {
            uint64_t optionType;
            const uint8_t* value;
            uint32_t valueLength;
            size_t used = readOption(p, end, &optionType, &value, &valueLength);
            if (!used)
                return false;
            p += used;
            if (optionType == UINT64_MAX)
                break;
            if (optionType == kOptionMetadata) {
                metadata = value;
                metadataLength = valueLength;
            } else if (optionType == kOptionReturnAssociation) {
                hasAssociation = readVluChecked(value, &association, value + valueLength) != 0;
                notUnderstood |= !hasAssociation;
            } else if (optionType < kFirstIgnoredOption) {
                notUnderstood = true;
            }
        }
    }
    *lastFlowId = flowId;
    *lastSequence = sequence;
    *lastForward = forward;
    auto at = recvFlows_.find(flowId);
    RtmfpRecvFlow* flow = at == recvFlows_.end() ? nullptr : at->second;
    if (!flow) {
        RtmfpMetadataCodec* codec = engine_->metadataCodec();
        RtmfpFlowMetadata* descriptor = nullptr;
        bool recognised = metadata && !notUnderstood && codec->decodeMetadata(metadata, metadataLength, &descriptor);
        RtmfpSendFlow* associated = nullptr;
        bool refuse = notUnderstood || !recognised;
        if (hasAssociation) {
            if (association <= INT32_MAX && sendFlows_->isValidHandle(static_cast<int32_t>(association)))
                associated = static_cast<RtmfpSendFlow*>(sendFlows_->itemAt(static_cast<int32_t>(association)));
            if (!associated || !associated->acceptsAssociations())
                refuse = true;
        }
        flow = new RtmfpRecvFlow(this, flowId, associated, descriptor, descriptor != nullptr);
        // Only group flows go to the group layer: the application keeps hearing of its own flows
        // from peers after it joined a group.
        uint64_t groupType = 0;
        if (recognised && engine_->groupDirectory() && codec->groupFlowType(descriptor, &groupType))
            flow->setListener(engine_->groupDirectory());
        if (associated && associated->acceptsAssociations())
            flow->setListener(associated->listener());
        recvFlows_[flowId] = flow;
        retainSessionRef();
        if (refuse)
            flow->close();
        else
            flow->announce();
        flags_ |= AcknowledgeNow;
    }
    flow->retain();
    if (flow->onData(p, static_cast<uint32_t>(end - p), chunkFlags, sequence, forward, engine_->now()))
        scheduleAck(flow);
    flow->release();
    *dataAccepted = true;
    return true;
}

bool RtmfpSession::onAckChunk(uint8_t type, const uint8_t* payload, uint32_t length, uint64_t* highest, bool* anyAck)
{
    const uint8_t* end = payload + length;
    uint64_t flowId, window, cumulative;
    size_t a = readVluChecked(payload, &flowId, end);
    size_t b = a ? readVluChecked(payload + a, &window, end) : 0;
    size_t c = b ? readVluChecked(payload + a + b, &cumulative, end) : 0;
    if (!c)
        return false;
    *anyAck = true;
    window = window >= (uint64_t(1) << 54) ? UINT64_MAX : window * 1024;
    if (flowId <= INT32_MAX && sendFlows_->isValidHandle(static_cast<int32_t>(flowId))) {
        auto* flow = static_cast<RtmfpSendFlow*>(sendFlows_->itemAt(static_cast<int32_t>(flowId)));
        flow->retain();
        flow->onAck(type, window, cumulative, payload + a + b + c, end, highest);
        flow->release();
    }
    return true;
}

void RtmfpSession::addressChangeDigest(const uint8_t head[9], const RtmfpSocketAddress& address, uint8_t out[32]) const
{
    uint8_t input[9 + 28 + 64];
    size_t n = 9;
    std::memcpy(input, head, 9);
    std::memcpy(input + n, address.sockaddrPointer(), address.sockaddrLength());
    n += address.sockaddrLength();
    std::memcpy(input + n, engine_->cookieSecret(), 64);
    n += 64;
    engine_->cryptoProvider()->hash(input, n, out);
}

void RtmfpSession::sendAddressChangePing(const RtmfpSocketAddress& address, int32_t interfaceId)
{
    uint8_t payload[9 + 32];
    payload[0] = 0;
    uint64_t counter = engine_->seconds();
    std::memcpy(payload + 1, &counter, 8);
    addressChangeDigest(payload, address, payload + 9);
    engine_->startupSender()->queueChunk(kPing, payload, sizeof payload, this, farSessionId_, interfaceId, address, false);
}

void RtmfpSession::onPingReply(const uint8_t* payload, uint32_t length, const RtmfpSocketAddress& source,
                               int32_t interfaceId)
{
    if (length != 9 + 32 || payload[0] != 0)
        return;
    uint64_t counter;
    std::memcpy(&counter, payload + 1, 8);
    if (engine_->seconds() - counter > kAddressProofLifetime || counter <= lastAddressVerified_)
        return;
    uint8_t digest[32];
    addressChangeDigest(payload, source, digest);
    // In constant time, so that a forged proof's timing tells nothing of the digest.
    if (CRYPTO_memcmp(digest, payload + 9, 32) != 0)
        return;
    lastAddressVerified_ = counter;
    if (!source.equals(&farAddress_)) {
        if (flags_ & AddressRegistered)
            engine_->unregisterOpenAddress(this, farAddress_);
        farAddress_.copyFrom(&source);
        engine_->registerOpenAddress(this, farAddress_);
        flags_ |= AddressRegistered;
        flags_ &= static_cast<uint16_t>(~HasRttSample);
    }
    if (interfaceId != interfaceId_) {
        interfaceId_ = interfaceId;
        flags_ &= static_cast<uint16_t>(~HasRttSample);
        wakeQueues();
    }
    engine_->postDeferred(DeferredAddressChanged, this);
}

void RtmfpSession::notifyAddressChanged()
{
    if (state_ != Open)
        return;
    for (int32_t h = sendFlows_->next(0); h > 0; h = sendFlows_->next(h))
        static_cast<RtmfpSendFlow*>(sendFlows_->itemAt(h))->onPathChanged();
    for (auto& entry : recvFlows_)
        entry.second->onPathChanged();
}

void RtmfpSession::scheduleAck(RtmfpRecvFlow* flow)
{
    if (flow && std::find(ackSet_.begin(), ackSet_.end(), flow) == ackSet_.end())
        ackSet_.push_back(static_cast<RtmfpRecvFlow*>(retain(flow)));
    if (ackSet_.empty())
        return;
    if (flags_ & AcknowledgeNow) {
        engine_->enqueueSender(this, 3, interfaceId_);
        return;
    }
    if (ackTimer_)
        return;
    ackTimerBase_ = engine_->now() - 1;
    ackTimer_ = engine_->startTimer(AckDelay, 0, [this](RtmfpTimer*, uint32_t now) { onAckTimer(now); });
}

void RtmfpSession::onAckTimer(uint32_t now)
{
    if (timeBefore(now, ackTimerBase_ + AckDelay)) {
        ackTimer_->setDueTime(ackTimerBase_ + AckDelay);
        return;
    }
    dropTimer(ackTimer_);
    if (!ackSet_.empty() && state_ == Open) {
        flags_ |= AcknowledgeNow;
        engine_->enqueueSender(this, 3, interfaceId_);
    }
}

void RtmfpSession::close(int kind)
{
    if ((flags_ & Closing) && kind != AbortKind)
        return;
    SessionHold hold(this);
    flags_ |= Closing;
    cleanup(false);
    int32_t old = state_;
    switch (kind) {
    case ClosedKind:
        state_ = Closed;
        break;
    case FarCloseKind:
        state_ = FarCloseLinger;
        break;
    case NearCloseKind:
        state_ = NearClose;
        break;
    default:
        if (old == Open || old == NearClose) {
            queueSessionChunk(kCloseAcknowledgement, nullptr, 0);
            state_ = Closed;
        } else if (old <= Keying) {
            state_ = OpenFailed;
        } else {
            state_ = Closed;
        }
        break;
    }
    if (old == state_ && (flags_ & CleanedUp))
        return;
    closeFlows();
    if (old < Open)
        engine_->sessionFailed(this);
    if (state_ == FarCloseLinger) {
        dropTimer(closeTimer_);
        closeTimer_ = engine_->startTimer(kFarCloseLinger, 0, [this](RtmfpTimer*, uint32_t) {
            SessionHold hold(this);
            state_ = Closed;
            cleanup(true);
        });
    } else if (state_ == NearClose) {
        dropTimer(closeRequestTimer_);
        closeRequestTimer_ = engine_->startTimer(0, kCloseRequestInterval, [this](RtmfpTimer*, uint32_t) {
            if (state_ == NearClose)
                queueSessionChunk(kCloseRequest, nullptr, 0);
            else
                dropTimer(closeRequestTimer_);
        });
        dropTimer(closeTimer_);
        closeTimer_ = engine_->startTimer(nearCloseLimit_, 0, [this](RtmfpTimer*, uint32_t) {
            SessionHold hold(this);
            state_ = Closed;
            cleanup(true);
        });
    } else {
        cleanup(true);
    }
}

void RtmfpSession::closeFlows()
{
    while (outstanding_->count()) {
        auto* fragment = static_cast<RtmfpSendFragment*>(outstanding_->first());
        fragment->outstandingHandle = -1;
        outstanding_->removeFirst();
    }
    for (RtmfpRecvFlow* flow : ackSet_)
        flow->release();
    ackSet_.clear();
    std::map<uint64_t, RtmfpRecvFlow*> receiving;
    receiving.swap(recvFlows_);
    for (auto& entry : receiving) {
        entry.second->onSessionClosed();
        entry.second->release();
    }
    std::vector<RtmfpSendFlow*> sending;
    for (int32_t h = sendFlows_->next(0); h > 0; h = sendFlows_->next(h))
        sending.push_back(static_cast<RtmfpSendFlow*>(retain(static_cast<RtmfpSendFlow*>(sendFlows_->itemAt(h)))));
    sendFlows_->clear();
    for (RtmfpSendFlow* flow : sending) {
        flow->onSessionClosed(this);
        flow->release();
    }
    for (auto& queue : sendQueues_) {
        for (RtmfpSendFlow* flow : queue)
            flow->release();
        queue.clear();
    }
}

void RtmfpSession::cleanup(bool final)
{
    if (flags_ & CleanedUp)
        return;
    dropTimer(keepaliveTimer_);
    dropTimer(idleTimer_);
    dropTimer(openTimer_);
    dropTimer(keyingTimer_);
    for (Candidate& candidate : candidates_)
        dropTimer(candidate.timer);
    if (hasTag_) {
        engine_->releaseTag(this, tag_);
        hasTag_ = false;
    }
    if (flags_ & AddressRegistered) {
        engine_->unregisterOpenAddress(this, farAddress_);
        flags_ &= static_cast<uint16_t>(~AddressRegistered);
    }
    engine_->unregisterOpeningByPeerId(this, peerId_);
    engine_->removeOpenPeer(this, peerId_);
    if (!final)
        return;
    flags_ |= CleanedUp;
    for (RtmfpTimer** timer : {&ackTimer_, &retransmitTimer_, &closeTimer_, &closeRequestTimer_})
        dropTimer(*timer);
    if (tcReceiveTimer_) {
        --engine_->timeCriticalReceivers();
        dropTimer(tcReceiveTimer_);
    }
    if (tcSendTimer_) {
        --engine_->timeCriticalSenders();
        dropTimer(tcSendTimer_);
    }
    engine_->removeSession(sessionId_);
}

} // namespace net
