#include "net/rtmfp/RtmfpEngine.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpGroupLayer.h"
#include "net/rtmfp/RtmfpHandshakeJobs.h"
#include "net/rtmfp/RtmfpList.h"
#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpPlatform.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpStartupSender.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>

namespace net {

namespace {

constexpr uint32_t kStartupFlags = 0x0B;
constexpr uint32_t kSessionFlags = 0x08;
constexpr uint32_t kMaximumMetadata = 512;
constexpr uint32_t kIdleCheckInterval = 5000;

class RtmfpFunctionTimer : public RtmfpTimer {
public:
    explicit RtmfpFunctionTimer(RtmfpTimerFunction function) : function_(std::move(function)) {}
    void onFire(uint32_t now) override
    {
        if (function_)
            function_(this, now);
    }

private:
    RtmfpTimerFunction function_;
};

std::string keyOf(const RtmfpBuffer* bytes)
{
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->length()) : std::string();
}

std::string keyOfAddress(const RtmfpSocketAddress& address)
{
    return std::string(reinterpret_cast<const char*>(address.sockaddrPointer()), address.sockaddrLength());
}

} // namespace

class RtmfpEngineTimers : public RtmfpTimerList {
public:
    explicit RtmfpEngineTimers(RtmfpEngine* engine) : engine_(engine) {}
    uint32_t now() override { return engine_->platform_->now(); }
    void scheduleChanged() override { engine_->timersScheduleChanged(); }
    RtmfpEngine* engine_;
};

RtmfpEngine* RtmfpEngine::create(RtmfpPlatform* platform, RtmfpFlowListener* listener, RtmfpCryptoProvider* crypto,
                                 RtmfpMetadataCodec* codec)
{
    if (!platform || !listener || !crypto || !codec)
        return nullptr;
    auto* engine = new RtmfpEngine(platform, listener, crypto, codec);
    if (!engine->start()) {
        engine->release();
        return nullptr;
    }
    return engine;
}

RtmfpEngine::RtmfpEngine(RtmfpPlatform* platform, RtmfpFlowListener* listener, RtmfpCryptoProvider* crypto,
                         RtmfpMetadataCodec* codec)
    : platform_(platform), listener_(listener), crypto_(retain(crypto)), codec_(codec),
      sessions_(new RtmfpList(rtmfpRetainItem, rtmfpReleaseItem)), timers_(new RtmfpEngineTimers(this)),
      startupSender_(new RtmfpStartupSender(this)), reassembly_(new RtmfpBuffer())
{
}

bool RtmfpEngine::start()
{
    if (!crypto_->randomBytes(cookieSecret_, sizeof cookieSecret_) || !crypto_->randomBytes(cookieTag_, sizeof cookieTag_))
        return false;
    lastSendTime_ = now() - 1;
    secondsTimer_ = startTimer(1000, 1000, [this](RtmfpTimer*, uint32_t) { ++seconds_; });
    idleTimer_ = startTimer(idleInterval_, kIdleCheckInterval, [this](RtmfpTimer*, uint32_t time) { onIdleTimer(time); });
    return secondsTimer_ && idleTimer_;
}

RtmfpEngine::~RtmfpEngine()
{
    shutdown();
    setGroupDirectory(nullptr);
    for (RtmfpTimer* timer : {secondsTimer_, idleTimer_}) {
        if (timer) {
            timer->cancel();
            timer->release();
        }
    }
    for (auto& entry : deferredItems_)
        release(entry.first);
    deferredItems_.clear();
    for (RtmfpSendFlow* flow : pendingOpens_)
        flow->release();
    pendingOpens_.clear();
    for (Interface& interface : interfaces_)
        for (auto& senders : interface.senders)
            for (RtmfpPacketEndpoint* sender : senders)
                sender->release();
    interfaces_.clear();
    sessions_->clear();
    reassembly_->release();
    startupSender_->release();
    while (timers_->firstTimer()) {
        RtmfpTimer* timer = timers_->firstTimer();
        timer->cancel();
    }
    timers_->release();
    sessions_->release();
    crypto_->release();
    rtmfpWipe(cookieSecret_, sizeof cookieSecret_);
}

uint32_t RtmfpEngine::now() { return platform_->now(); }

void RtmfpEngine::setGroupDirectory(RtmfpGroupLayer* directory)
{
    retain(directory);
    release(groupDirectory_);
    groupDirectory_ = directory;
}

void RtmfpEngine::shutdown()
{
    shuttingDown_ = true;
    if (groupDirectory_)
        groupDirectory_->closeAll();
    for (RtmfpSession* session : sessions())
        session->close(RtmfpSession::AbortKind);
    checkShutdownComplete();
}

void RtmfpEngine::checkShutdownComplete()
{
    if (shuttingDown_ && !shutdownReported_ && sessions_->count() == 0 && startupSender_->isIdle()) {
        shutdownReported_ = true;
        postDeferred(DeferredShutdownComplete, nullptr);
    }
}

int32_t RtmfpEngine::addInterface(int32_t platformInterface)
{
    interfaces_.push_back(Interface{platformInterface, {}});
    return static_cast<int32_t>(interfaces_.size());
}

bool RtmfpEngine::hasInterface(int32_t interfaceId) const
{
    return interfaceId > 0 && static_cast<size_t>(interfaceId) <= interfaces_.size();
}

int32_t RtmfpEngine::platformInterfaceOf(int32_t interfaceId) const
{
    return hasInterface(interfaceId) ? interfaces_[interfaceId - 1].platformNumber : -1;
}

std::vector<int32_t> RtmfpEngine::interfaceIds() const
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < interfaces_.size(); ++i)
        ids.push_back(static_cast<int32_t>(i + 1));
    return ids;
}

bool RtmfpEngine::enqueueSender(RtmfpPacketEndpoint* sender, int priority, int32_t interfaceId)
{
    if (!hasInterface(interfaceId) || priority < 0 || priority > 7 || !sender)
        return false;
    Interface& interface = interfaces_[interfaceId - 1];
    auto& senders = interface.senders[priority];
    if (std::find(senders.begin(), senders.end(), sender) == senders.end())
        senders.push_back(retain(sender));
    platform_->notifyWhenWritable(interface.platformNumber);
    return true;
}

bool RtmfpEngine::onInterfaceWritable(int32_t interfaceId)
{
    if (!hasInterface(interfaceId))
        return false;
    retain();
    int result = 0;
    bool sent = false;
    for (int priority = 7; priority >= 0 && !sent; --priority) {
        while (!interfaces_[interfaceId - 1].senders[priority].empty()) {
            RtmfpPacketEndpoint* sender = interfaces_[interfaceId - 1].senders[priority].front();
            int answer = sender->serviceInterface(interfaceId, interfaces_[interfaceId - 1].platformNumber, priority);
            auto& senders = interfaces_[interfaceId - 1].senders[priority];
            auto at = std::find(senders.begin(), senders.end(), sender);
            if (answer == RtmfpPacketEndpoint::SentMore) {
                if (at != senders.end()) {
                    senders.erase(at);
                    senders.push_back(sender);
                }
                sent = true;
                result = 2;
                break;
            }
            if (at != senders.end()) {
                senders.erase(at);
                sender->release();
            }
            if (answer == RtmfpPacketEndpoint::SentDone) {
                sent = true;
                result = 1;
                break;
            }
        }
    }
    for (auto& senders : interfaces_[interfaceId - 1].senders)
        if (!senders.empty())
            result = 2;
    if (result)
        lastSendTime_ = now();
    release();
    return result == 2;
}

uint32_t RtmfpEngine::nextTimeout(bool timeCritical)
{
    timeCritical_ = timeCritical;
    if (timeCritical) {
        uint32_t due;
        timeCriticalDeadline_ = timers_->nextDueTime(&due) ? due : now() + MaximumWait;
    }
    return timers_->timeUntilNext(MaximumWait);
}

int RtmfpEngine::serviceTimers()
{
    retain();
    int fired = timers_->runDueTimers();
    timeCritical_ = false;
    release();
    return fired;
}

void RtmfpEngine::timersScheduleChanged()
{
    if (!timeCritical_)
        return;
    uint32_t due;
    if (timers_->nextDueTime(&due) && timeBefore(due, timeCriticalDeadline_)) {
        timeCriticalDeadline_ = due;
        platform_->timersChanged();
    }
}

RtmfpTimer* RtmfpEngine::startTimer(uint32_t firstDelay, int32_t interval, RtmfpTimerFunction function)
{
    if (!function)
        return nullptr;
    auto* timer = new RtmfpFunctionTimer(std::move(function));
    if (!timers_->armTimer(timer, firstDelay, interval)) {
        timer->release();
        return nullptr;
    }
    return timer;
}

void RtmfpEngine::postDeferred(int32_t kind, RtmfpObject* item)
{
    deferredItems_.emplace(retain(item), kind);
    platform_->doLater(kind, item, this);
}

void RtmfpEngine::dispatchDeferred(int32_t kind, RtmfpObject* item)
{
    auto range = deferredItems_.equal_range(item);
    auto entry = std::find_if(range.first, range.second, [kind](const auto& e) { return e.second == kind; });
    if (entry == range.second)
        return;
    deferredItems_.erase(entry);
    retain();
    switch (kind) {
    case DeferredComputeInitiatorKeying:
        static_cast<RtmfpInitiatorKeying*>(item)->session->computeInitiatorKeying(item);
        break;
    case DeferredFinishInitiatorKeying:
        static_cast<RtmfpInitiatorKeying*>(item)->session->finishInitiatorKeying(item);
        break;
    case DeferredComputeResponderKeying:
        computeResponderKeying(item);
        break;
    case DeferredFinishResponderKeying:
        finishResponderKeying(item);
        break;
    case DeferredSignResponderKeying:
        static_cast<RtmfpSession*>(item)->signResponderKeying(item);
        break;
    case DeferredSendResponderKeying:
        static_cast<RtmfpSession*>(item)->sendResponderKeying(item);
        break;
    case DeferredVerifyResponderKeying:
        static_cast<RtmfpKeyingReply*>(item)->session->verifyResponderKeying(item);
        break;
    case DeferredCompleteOpen:
        static_cast<RtmfpKeyingReply*>(item)->session->completeOpen(item);
        break;
    case DeferredRebuildInitiatorKeying:
        static_cast<RtmfpCookieChangeJob*>(item)->session->rebuildInitiatorKeying(item);
        break;
    case DeferredRestartInitiatorKeying:
        static_cast<RtmfpCookieChangeJob*>(item)->session->restartInitiatorKeying(item);
        break;
    case DeferredWritable:
        static_cast<RtmfpSendFlow*>(item)->notifyWritable();
        break;
    case DeferredDelivery:
        static_cast<RtmfpRecvFlow*>(item)->deferredDelivery();
        break;
    case DeferredShutdownComplete:
        platform_->onShutdownComplete();
        break;
    case DeferredAddressChanged:
        static_cast<RtmfpSession*>(item)->notifyAddressChanged();
        break;
    default:
        break;
    }
    release(item);
    release();
}

void RtmfpEngine::pingOpenSessions()
{
    for (RtmfpSession* session : sessions())
        if (session->isOpen()) {
            session->queueSessionChunk(0x01, nullptr, 0);
            session->requestPing();
        }
}

void RtmfpEngine::onIdleTimer(uint32_t time)
{
    if (timeBefore(time, lastSendTime_ + idleInterval_)) {
        idleTimer_->setDueTime(lastSendTime_ + idleInterval_);
        return;
    }
    RtmfpSession* oldest = nullptr;
    for (auto& entry : openByAddress_) {
        RtmfpSession* session = entry.second;
        if (!(session->flags() & RtmfpSession::Unacknowledged) &&
            (!oldest || timeBefore(session->lastSendTime(), oldest->lastSendTime())))
            oldest = session;
    }
    if (oldest) {
        oldest->queueSessionChunk(0x01, nullptr, 0);
        oldest->requestPing();
    }
}

// Receiving.

void RtmfpEngine::receivePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, int32_t interfaceId)
{
    if (!bytes || length < 4 || !socketAddress)
        return;
    uint8_t words[12] = {};
    std::memcpy(words, bytes, std::min<size_t>(length, 12));
    uint32_t sessionId = 0;
    for (int i = 0; i < 4; ++i)
        sessionId |= uint32_t(words[i] ^ words[4 + i] ^ words[8 + i]) << (8 * i);
    RtmfpPacketEndpoint* endpoint = sessionId ? static_cast<RtmfpPacketEndpoint*>(sessionById(sessionId))
                                              : static_cast<RtmfpPacketEndpoint*>(startupSender_);
    if (!endpoint)
        return;
    RtmfpSocketAddress source;
    if (!source.setSockaddr(socketAddress))
        return;
    endpoint->retain();
    size_t content = 0;
    if (!crypto_->decryptPacket(endpoint->cryptoContext(sessionId), bytes + 4, length - 4, plaintext_,
                                PlaintextBytes, &content)) {
        endpoint->holdEarlyPacket(source, interfaceId, bytes, length);
        endpoint->release();
        return;
    }
    size_t position = 1;
    bool usable = content > 0;
    if (usable) {
        flags_ = plaintext_[0];
        if (flags_ & 0x08) {
            usable = position + 2 <= content;
            if (usable)
                timestamp_ = static_cast<uint16_t>(plaintext_[position] << 8 | plaintext_[position + 1]);
            position += 2;
        }
        if (usable && (flags_ & 0x04)) {
            usable = position + 2 <= content;
            if (usable)
                timestampEcho_ = static_cast<uint16_t>(plaintext_[position] << 8 | plaintext_[position + 1]);
            position += 2;
        }
    }
    if (usable) {
        cursor_ = plaintext_ + position;
        length_ = static_cast<uint32_t>(content - position);
        chunkStart_ = 0;
        endpoint->onPacket(source, sessionId, interfaceId);
    }
    endpoint->release();
}

const uint8_t* RtmfpEngine::nextChunk(uint8_t* type, uint32_t* payloadLength)
{
    if (chunkStart_ + 3 > length_) {
        *type = 0;
        *payloadLength = 0;
        return nullptr;
    }
    const uint8_t* chunk = cursor_ + chunkStart_;
    *type = chunk[0];
    *payloadLength = uint32_t(chunk[1]) << 8 | chunk[2];
    chunkStart_ += 3 + *payloadLength;
    if (chunkStart_ > length_) {
        chunkStart_ = length_;
        return nullptr;
    }
    return chunk + 3;
}

// Building.

bool RtmfpEngine::beginPacket(uint32_t chunkLimit, bool startup)
{
    flags_ = static_cast<uint8_t>(startup ? kStartupFlags : kSessionFlags);
    cursor_ = plaintext_ + 8;
    length_ = 0;
    chunkStart_ = 0;
    chunkLimit_ = std::min<uint32_t>(startup ? StartupChunkLimit : chunkLimit, PlaintextBytes - 8 - 16);
    building_ = true;
    return true;
}

bool RtmfpEngine::appendBytes(const void* source, uint32_t count)
{
    if (!building_ || (count > 0 && !source) || length_ + count > chunkLimit_)
        return false;
    if (!count)
        return true;
    std::memmove(cursor_ + length_, source, count);
    length_ += count;
    return true;
}

bool RtmfpEngine::beginChunk(uint32_t type)
{
    if (!building_ || type >= 256 || length_ + 3 > chunkLimit_)
        return false;
    chunkStart_ = length_;
    cursor_[length_] = static_cast<uint8_t>(type);
    cursor_[length_ + 1] = 0;
    cursor_[length_ + 2] = 0;
    length_ += 3;
    return true;
}

bool RtmfpEngine::appendChunkBytes(const void* source, uint32_t count)
{
    if (!appendBytes(source, count))
        return false;
    uint32_t payload = length_ - chunkStart_ - 3;
    cursor_[chunkStart_ + 1] = static_cast<uint8_t>(payload >> 8);
    cursor_[chunkStart_ + 2] = static_cast<uint8_t>(payload);
    return true;
}

bool RtmfpEngine::appendChunkVlu(uint64_t value)
{
    uint8_t bytes[10];
    return appendChunkBytes(bytes, static_cast<uint32_t>(writeVlu(value, bytes)));
}

bool RtmfpEngine::cancelChunk()
{
    if (!building_)
        return false;
    length_ = chunkStart_;
    return true;
}

bool RtmfpEngine::finishPacket(RtmfpSessionCrypto* crypto, uint32_t farSessionId)
{
    if (!building_)
        return false;
    uint8_t* start = cursor_;
    if (flags_ & 0x04) {
        start -= 2;
        start[0] = static_cast<uint8_t>(timestampEcho_ >> 8);
        start[1] = static_cast<uint8_t>(timestampEcho_);
    }
    if (flags_ & 0x08) {
        uint16_t stamp = static_cast<uint16_t>(now() >> 2);
        start -= 2;
        start[0] = static_cast<uint8_t>(stamp >> 8);
        start[1] = static_cast<uint8_t>(stamp);
    }
    *--start = flags_;
    building_ = false;
    size_t plainLength = static_cast<size_t>(cursor_ + length_ - start);
    size_t encrypted = 0;
    if (!crypto_->encryptPacket(crypto, start, plainLength, output_ + 4, OutputBytes, &encrypted))
        return false;
    outputLength_ = encrypted + 4;
    if (outputLength_ <= 11)
        std::memset(output_ + outputLength_, 0, 8);
    for (int i = 0; i < 4; ++i)
        output_[i] = static_cast<uint8_t>((farSessionId >> (8 * i)) ^ output_[4 + i] ^ output_[8 + i]);
    return true;
}

void RtmfpEngine::writePacket(const RtmfpSocketAddress& address, int32_t platformInterface)
{
    platform_->writePacket(output_, outputLength_, address.sockaddrPointer(), address.sockaddrLength(),
                           platformInterface);
}

// Session tables.

RtmfpSession* RtmfpEngine::createSession()
{
    if (shuttingDown_)
        return nullptr;
    auto* session = new RtmfpSession(this);
    int32_t handle = sessions_->append(session);
    session->release();
    if (handle <= 0)
        return nullptr;
    session->setSessionId(static_cast<uint32_t>(handle));
    return session;
}

void RtmfpEngine::removeSession(uint32_t sessionId)
{
    if (sessions_->isValidHandle(static_cast<int32_t>(sessionId)))
        sessions_->remove(static_cast<int32_t>(sessionId));
    checkShutdownComplete();
}

RtmfpSession* RtmfpEngine::sessionById(uint32_t sessionId) const
{
    if (sessionId > INT32_MAX || !sessions_->isValidHandle(static_cast<int32_t>(sessionId)))
        return nullptr;
    return static_cast<RtmfpSession*>(sessions_->itemAt(static_cast<int32_t>(sessionId)));
}

std::vector<RtmfpSession*> RtmfpEngine::sessions() const
{
    std::vector<RtmfpSession*> all;
    for (int32_t h = sessions_->next(0); h > 0; h = sessions_->next(h))
        all.push_back(static_cast<RtmfpSession*>(sessions_->itemAt(h)));
    return all;
}

bool RtmfpEngine::allocateTag(RtmfpSession* session, uint8_t tag[16])
{
    do {
        if (!crypto_->randomBytes(tag, 16))
            return false;
    } while (openingByTag_.count(std::string(reinterpret_cast<char*>(tag), 16)));
    openingByTag_[std::string(reinterpret_cast<char*>(tag), 16)] = session;
    return true;
}

void RtmfpEngine::releaseTag(RtmfpSession* session, const uint8_t tag[16])
{
    auto at = openingByTag_.find(std::string(reinterpret_cast<const char*>(tag), 16));
    if (at != openingByTag_.end() && (!session || at->second == session))
        openingByTag_.erase(at);
}

RtmfpSession* RtmfpEngine::findOpeningByTag(const uint8_t* tag, size_t length) const
{
    auto at = openingByTag_.find(std::string(reinterpret_cast<const char*>(tag), length));
    return at == openingByTag_.end() ? nullptr : at->second;
}

RtmfpSession* RtmfpEngine::findOpeningByAddress(const RtmfpSocketAddress& address) const
{
    for (auto& entry : openingByTag_)
        if (entry.second->matchesOpeningAddress(address))
            return entry.second;
    return nullptr;
}

void RtmfpEngine::registerOpeningByPeerId(RtmfpSession* session, const RtmfpBuffer* peerId)
{
    if (peerId)
        openingByPeerId_[keyOf(peerId)] = session;
}

RtmfpSession* RtmfpEngine::findOpeningByPeerId(const RtmfpBuffer* peerId) const
{
    auto at = peerId ? openingByPeerId_.find(keyOf(peerId)) : openingByPeerId_.end();
    return at == openingByPeerId_.end() ? nullptr : at->second;
}

void RtmfpEngine::unregisterOpeningByPeerId(RtmfpSession* session, const RtmfpBuffer* peerId)
{
    auto at = peerId ? openingByPeerId_.find(keyOf(peerId)) : openingByPeerId_.end();
    if (at != openingByPeerId_.end() && at->second == session)
        openingByPeerId_.erase(at);
}

void RtmfpEngine::registerOpenAddress(RtmfpSession* session, const RtmfpSocketAddress& address)
{
    openByAddress_[keyOfAddress(address)] = session;
}

void RtmfpEngine::unregisterOpenAddress(RtmfpSession* session, const RtmfpSocketAddress& address)
{
    auto at = openByAddress_.find(keyOfAddress(address));
    if (at != openByAddress_.end() && at->second == session)
        openByAddress_.erase(at);
}

RtmfpSession* RtmfpEngine::findSessionByAddress(const RtmfpSocketAddress& address) const
{
    auto at = openByAddress_.find(keyOfAddress(address));
    return at == openByAddress_.end() ? nullptr : at->second;
}

void RtmfpEngine::addOpenPeer(RtmfpSession* session, const RtmfpBuffer* peerId)
{
    if (!peerId)
        return;
    auto& set = openByPeerId_[keyOf(peerId)];
    if (std::find(set.begin(), set.end(), session) == set.end())
        set.push_back(session);
}

void RtmfpEngine::removeOpenPeer(RtmfpSession* session, const RtmfpBuffer* peerId)
{
    auto at = peerId ? openByPeerId_.find(keyOf(peerId)) : openByPeerId_.end();
    if (at == openByPeerId_.end())
        return;
    at->second.erase(std::remove(at->second.begin(), at->second.end(), session), at->second.end());
    if (at->second.empty())
        openByPeerId_.erase(at);
}

RtmfpSession* RtmfpEngine::findSessionByPeerId(const RtmfpBuffer* peerId) const
{
    auto at = peerId ? openByPeerId_.find(keyOf(peerId)) : openByPeerId_.end();
    return at == openByPeerId_.end() || at->second.empty() ? nullptr : at->second.front();
}

RtmfpSession* RtmfpEngine::findSession(const RtmfpBuffer* peerId, const std::vector<RtmfpSocketAddress*>& candidates) const
{
    if (peerId && peerId->length())
        return findSessionByPeerId(peerId);
    for (RtmfpSocketAddress* address : candidates)
        if (RtmfpSession* session = findSessionByAddress(*address))
            return session;
    return nullptr;
}

void RtmfpEngine::addPendingOpen(RtmfpSendFlow* flow)
{
    if (std::find(pendingOpens_.begin(), pendingOpens_.end(), flow) == pendingOpens_.end())
        pendingOpens_.push_back(retain(flow));
}

void RtmfpEngine::removePendingOpen(RtmfpSendFlow* flow)
{
    auto at = std::find(pendingOpens_.begin(), pendingOpens_.end(), flow);
    if (at != pendingOpens_.end()) {
        pendingOpens_.erase(at);
        flow->release();
    }
}

void RtmfpEngine::sessionFailed(RtmfpSession* session)
{
    std::vector<RtmfpSendFlow*> copy = pendingOpens_;
    for (RtmfpSendFlow* flow : copy)
        flow->retain();
    for (RtmfpSendFlow* flow : copy) {
        flow->onSessionClosed(session);
        flow->release();
    }
}

void RtmfpEngine::sessionOpened(RtmfpSession* session, RtmfpSession* alternative, const RtmfpBuffer* peerId,
                                const RtmfpSocketAddress* address)
{
    std::vector<RtmfpSendFlow*> copy = pendingOpens_;
    for (RtmfpSendFlow* flow : copy)
        flow->retain();
    for (RtmfpSendFlow* flow : copy) {
        flow->onSessionReady(session, alternative, peerId, address);
        flow->release();
    }
}

// Opening send flows.

bool RtmfpEngine::setFlowMetadata(RtmfpSendFlow* flow, const RtmfpFlowMetadata* descriptor)
{
    if (!descriptor)
        return true;
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!codec_->encodeMetadata(descriptor, &bytes, &length))
        return false;
    bool ok = length <= kMaximumMetadata && (!length || flow->setMetadata(bytes, static_cast<uint32_t>(length)));
    rtmfpFree(bytes);
    return ok;
}

RtmfpSendFlow* RtmfpEngine::openFlowWithPeer(const uint8_t* const* addresses, size_t addressCount,
                                             uint32_t addressStep, RtmfpBuffer* peer,
                                             const RtmfpFlowMetadata* descriptor, uint32_t bufferCapacity,
                                             int priority, void* userContext)
{
    if (shuttingDown_ || (addressCount > 0 && !addresses) || priority < 0 || priority > 7) {
        release(peer);
        return nullptr;
    }
    auto* flow = new RtmfpSendFlow(this, userContext, peer, bufferCapacity, priority);
    release(peer);
    if (!setFlowMetadata(flow, descriptor)) {
        flow->release();
        return nullptr;
    }
    std::vector<RtmfpSocketAddress*> candidates;
    for (size_t i = 0; i < addressCount; ++i) {
        auto* address = new RtmfpSocketAddress();
        if (addresses[i] && address->setSockaddr(addresses[i]))
            candidates.push_back(address);
        else
            address->release();
    }
    addPendingOpen(flow);
    flow->reportOpenFailure();
    flow->openTo(candidates, 0, addressStep);
    for (RtmfpSocketAddress* address : candidates)
        address->release();
    if (!flow->isOpen()) {
        removePendingOpen(flow);
        flow->release();
        return nullptr;
    }
    return flow;
}

RtmfpSendFlow* RtmfpEngine::openFlowToEndpoint(const uint8_t* const* addresses, size_t addressCount,
                                               uint32_t addressStep, const uint8_t* endpoint, size_t endpointLength,
                                               const RtmfpFlowMetadata* descriptor, uint32_t bufferCapacity,
                                               int priority, void* userContext)
{
    if (!endpoint)
        return nullptr;
    auto* peer = new RtmfpBuffer();
    if (!peer->append(endpoint, static_cast<uint32_t>(endpointLength))) {
        peer->release();
        return nullptr;
    }
    return openFlowWithPeer(addresses, addressCount, addressStep, peer, descriptor, bufferCapacity, priority,
                            userContext);
}

RtmfpSendFlow* RtmfpEngine::openFlow(const uint8_t* const* addresses, size_t addressCount, uint32_t addressStep,
                                     RtmfpEndpointDiscriminator* peer, const RtmfpFlowMetadata* descriptor,
                                     uint32_t bufferCapacity, int priority, void* userContext)
{
    RtmfpBuffer* bytes = nullptr;
    if (peer) {
        bytes = new RtmfpBuffer();
        if (!peer->write(bytes)) {
            bytes->release();
            return nullptr;
        }
        if (!bytes->length()) {
            bytes->release();
            bytes = nullptr;
        }
    }
    return openFlowWithPeer(addresses, addressCount, addressStep, bytes, descriptor, bufferCapacity, priority,
                            userContext);
}

RtmfpSendFlow* RtmfpEngine::openReturnFlow(RtmfpRecvFlow* receiveFlow, const RtmfpFlowMetadata* descriptor,
                                           uint32_t bufferCapacity, int priority, void* userContext)
{
    if (shuttingDown_ || !receiveFlow || receiveFlow->engine() != this || !receiveFlow->session() ||
        !receiveFlow->session()->isOpen() || priority < 0 || priority > 7)
        return nullptr;
    auto* flow = new RtmfpSendFlow(this, userContext, nullptr, bufferCapacity, priority);
    if (!setFlowMetadata(flow, descriptor)) {
        flow->release();
        return nullptr;
    }
    flow->bindSession(receiveFlow->session());
    if (!flow->isOpen() || !flow->session()) {
        flow->release();
        return nullptr;
    }
    flow->associate(receiveFlow);
    return flow;
}

} // namespace net
