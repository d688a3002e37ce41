#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpHandshakeJobs.h"
#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpStartupSender.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <cstring>

namespace net {

namespace {

constexpr uint8_t kHelloChunk = 0x30;
constexpr uint8_t kResponderHelloChunk = 0x70;
constexpr uint8_t kKeyingChunk = 0x38;
constexpr uint8_t kResponderKeyingChunk = 0x78;
constexpr uint8_t kCookieChangeChunk = 0x79;
constexpr uint64_t kCookieBucketSeconds = 75;
constexpr uint32_t kRetryStep = 1500;

void putLittle32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getLittle32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

bool appendLengthPrefixed(RtmfpBuffer* buffer, const uint8_t* bytes, uint32_t length)
{
    return appendVlu(length, buffer) && (!length || buffer->append(bytes, length));
}

// Reads a Vlu-length field; false when it runs past the end.
bool readField(const uint8_t*& p, const uint8_t* end, const uint8_t** field, uint32_t* length)
{
    size_t prefix = readVluLength(p, length, end);
    if (!prefix)
        return false;
    *field = p + prefix;
    p += prefix + *length;
    return true;
}

// Redirect targets never name a whole network.
bool isUnicast(const RtmfpSocketAddress& address)
{
    const uint8_t* a = address.addressBytes();
    if (!a)
        return false;
    if (address.family() == RtmfpSocketAddress::FamilyIPv4) {
        bool unspecified = !a[0] && !a[1] && !a[2] && !a[3];
        bool broadcast = a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255;
        return !unspecified && !broadcast && (a[0] & 0xF0) != 0xE0;
    }
    static const uint8_t zero[16] = {};
    return a[0] != 0xFF && std::memcmp(a, zero, 16) != 0;
}

} // namespace

RtmfpInitiatorKeying::~RtmfpInitiatorKeying()
{
    if (provider) {
        provider->releaseCertificate(certificate);
        provider->releaseSessionCrypto(crypto);
    }
    release(skic);
    release(session);
    release(provider);
}

RtmfpResponderKeying::~RtmfpResponderKeying()
{
    if (provider) {
        provider->releaseCertificate(certificate);
        provider->releaseSessionCrypto(crypto);
    }
    release(skrc);
    release(session);
    release(provider);
}

RtmfpKeyingReply::~RtmfpKeyingReply() { release(session); }

RtmfpCookieChangeJob::~RtmfpCookieChangeJob() { release(session); }

bool buildInitiatorKeying(RtmfpCryptoProvider* provider, uint32_t sessionId, const RtmfpBuffer& cookie,
                          const RtmfpBuffer* skic, RtmfpBuffer* payload)
{
    uint8_t id[4];
    putLittle32(id, sessionId);
    const RtmfpBuffer& certificate = provider->ownCertificate();
    payload->setLength(0);
    if (!payload->append(id, 4) || !appendLengthPrefixed(payload, cookie.data(), cookie.length()) ||
        !appendLengthPrefixed(payload, certificate.data(), certificate.length()) ||
        !appendLengthPrefixed(payload, skic->data(), skic->length()))
        return false;
    RtmfpBuffer signature;
    return provider->sign(payload->data(), payload->length(), &signature) && payload->appendBuffer(&signature);
}

// Responder side, on the engine.

void RtmfpEngine::makeCookie(const RtmfpSocketAddress& address, bool previousBucket, uint8_t cookie[64]) const
{
    uint64_t bucket = seconds_ / kCookieBucketSeconds - (previousBucket ? 1 : 0);
    uint8_t input[8 + 16 + 4 + 64];
    size_t n = 0;
    std::memcpy(input, &bucket, 8);
    n = 8;
    std::memcpy(input + n, address.addressBytes(), address.addressLength());
    n += address.addressLength();
    uint32_t port = address.port();
    std::memcpy(input + n, &port, 4);
    n += 4;
    std::memcpy(input + n, cookieSecret_, 64);
    n += 64;
    crypto_->hash(input, n, cookie);
    std::memcpy(cookie + 32, cookieTag_, 32);
    rtmfpWipe(input, sizeof input);
}

bool RtmfpEngine::isOwnCookie(const uint8_t* cookie, uint32_t length) const
{
    return length == RtmfpCryptoProvider::DigestBytes + 32 && rtmfpBytesEqual(cookie + 32, cookieTag_, 32);
}

void RtmfpEngine::onInitiatorHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                                   const RtmfpSocketAddress& source, int32_t interfaceId, bool forwarded)
{
    if (shuttingDown_)
        return;
    if (!crypto_->isOwnEpd(epd, epdLength)) {
        if (!forwarded)
            listener_->onForeignHello(epd, epdLength, tag, tagLength, source.sockaddrPointer(), interfaceId);
        return;
    }
    uint8_t cookie[64];
    makeCookie(source, false, cookie);
    RtmfpBuffer payload;
    const RtmfpBuffer& certificate = crypto_->ownCertificate();
    if (!appendLengthPrefixed(&payload, tag, tagLength) || !appendLengthPrefixed(&payload, cookie, sizeof cookie) ||
        !payload.appendBuffer(&certificate))
        return;
    startupSender_->queueChunk(kResponderHelloChunk, payload.data(), payload.length(), nullptr, 0,
                               forwarded ? -1 : interfaceId, source, true);
}

bool RtmfpEngine::onResponderHello(const uint8_t* chunk, uint32_t length, const RtmfpSocketAddress& source,
                                   int32_t interfaceId)
{
    const uint8_t* p = chunk;
    const uint8_t* end = chunk + length;
    const uint8_t* tag;
    const uint8_t* cookie;
    uint32_t tagLength, cookieLength;
    if (!readField(p, end, &tag, &tagLength) || !readField(p, end, &cookie, &cookieLength))
        return false;
    RtmfpSession* session = findOpeningByTag(tag, tagLength);
    if (!session) {
        listener_->onUnmatchedHelloAnswer(tag, tagLength, source.sockaddrPointer());
        return true;
    }
    if (session->state() != RtmfpSession::Opening)
        return true;
    RtmfpCertificate* certificate = crypto_->parseCertificate(p, static_cast<uint32_t>(end - p));
    if (!certificate)
        return false;
    session->onResponderHelloForSession(cookie, cookieLength, certificate, source, interfaceId);
    return true;
}

bool RtmfpEngine::onRedirect(const uint8_t* chunk, uint32_t length, const RtmfpSocketAddress& source)
{
    const uint8_t* p = chunk;
    const uint8_t* end = chunk + length;
    const uint8_t* tag;
    uint32_t tagLength;
    if (!readField(p, end, &tag, &tagLength))
        return false;
    std::vector<RtmfpAddressValue> addresses;
    while (p < end) {
        RtmfpAddressValue address;
        size_t used = address.value.decode(p, end);
        if (!used)
            return false;
        p += used;
        addresses.push_back(address);
    }
    RtmfpSession* session = findOpeningByTag(tag, tagLength);
    if (!session) {
        listener_->onUnmatchedHelloAnswer(tag, tagLength, source.sockaddrPointer());
        return true;
    }
    if (session->state() == RtmfpSession::Opening)
        session->onRedirectForSession(source, addresses);
    return true;
}

bool RtmfpEngine::onInitiatorKeying(const uint8_t* chunk, uint32_t length, const RtmfpSocketAddress& source,
                                    int32_t interfaceId)
{
    if (shuttingDown_)
        return true;
    if (length < 4)
        return false;
    const uint8_t* p = chunk + 4;
    const uint8_t* end = chunk + length;
    const uint8_t *cookie, *certificateBytes, *skic;
    uint32_t cookieLength, certificateLength, skicLength;
    if (!readField(p, end, &cookie, &cookieLength) || !readField(p, end, &certificateBytes, &certificateLength) ||
        !readField(p, end, &skic, &skicLength))
        return false;
    uint32_t initiatorSessionId = getLittle32(chunk);
    uint8_t current[64], previous[64];
    makeCookie(source, false, current);
    makeCookie(source, true, previous);
    if (cookieLength != 64 || (!rtmfpBytesEqual(cookie, current, 64) && !rtmfpBytesEqual(cookie, previous, 64))) {
        if (isOwnCookie(cookie, cookieLength)) {
            RtmfpBuffer payload;
            if (appendLengthPrefixed(&payload, cookie, cookieLength) && payload.append(current, 64))
                startupSender_->queueChunk(kCookieChangeChunk, payload.data(), payload.length(), nullptr,
                                           initiatorSessionId, interfaceId, source, true);
        }
        return true;
    }
    RtmfpCertificate* certificate = crypto_->parseCertificate(certificateBytes, certificateLength);
    if (!certificate)
        return true;
    if (crypto_->compareWithOwnCertificate(certificate) == 0) {
        crypto_->releaseCertificate(certificate);
        return true;
    }
    if (RtmfpSession* existing = findSessionByAddress(source)) {
        if (existing->isSameInitiator(initiatorSessionId, skic, skicLength, certificate)) {
            existing->resendResponderKeying();
            crypto_->releaseCertificate(certificate);
            return true;
        }
        if (!crypto_->sameCertificate(existing->farCertificate(), certificate)) {
            crypto_->releaseCertificate(certificate);
            return true;
        }
    }
    auto* job = new RtmfpResponderKeying();
    job->provider = retain(crypto_);
    job->initiatorSessionId = initiatorSessionId;
    job->certificate = certificate;
    job->skic.append(skic, skicLength);
    job->chunk.append(chunk, length);
    job->signedLength = static_cast<uint32_t>(p - chunk);
    job->address.copyFrom(&source);
    job->interfaceId = interfaceId;
    postDeferred(DeferredComputeResponderKeying, job);
    job->release();
    return true;
}

void RtmfpEngine::computeResponderKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpResponderKeying*>(item);
    RtmfpBuffer* skrc = nullptr;
    RtmfpSessionCrypto* crypto = nullptr;
    if (!crypto_->checkCertificateRole(job->certificate, RtmfpCryptoProvider::ResponderRole) ||
        !crypto_->verifySignature(job->chunk.data(), job->signedLength, job->chunk.data() + job->signedLength,
                                  job->chunk.length() - job->signedLength, job->certificate) ||
        !crypto_->makeResponderComponent(job->certificate, job->skic.data(), job->skic.length(), &crypto, &skrc))
        return;
    job->crypto = crypto;
    job->skrc = skrc;
    postDeferred(DeferredFinishResponderKeying, job);
}

void RtmfpEngine::finishResponderKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpResponderKeying*>(item);
    if (shuttingDown_)
        return;
    if (RtmfpSession* existing = findSessionByAddress(job->address)) {
        if (existing->isSameInitiator(job->initiatorSessionId, job->skic.data(), job->skic.length(), job->certificate) ||
            !crypto_->sameCertificate(existing->farCertificate(), job->certificate))
            return;
        existing->close(RtmfpSession::AbortKind);
    }
    // Only an attempt trying the peer's address is a rival: one that knows the peer by ID alone may never
    // reach it, and discarding the peer's attempt for it would leave both ends waiting for good.
    RtmfpSession* rival = findOpeningByAddress(job->address);
    if (rival && crypto_->compareWithOwnCertificate(job->certificate) <= 0)
        return;
    RtmfpSession* session = createSession();
    if (!session)
        return;
    session->retain();
    job->session = session;
    // Flows waiting on the rival move to the new session as it opens, dropping their holds on it.
    retain(rival);
    session->initResponderSession(job);
    // The far end's attempt won the simultaneous open: ours gives way to the session just made.
    if (rival && rival->state() < RtmfpSession::Open)
        rival->close(RtmfpSession::AbortKind);
    release(rival);
}

// Initiator side, on the session.

void RtmfpSession::sendHello(const RtmfpSocketAddress& address)
{
    RtmfpBuffer payload;
    const uint8_t* epd = epd_ ? epd_->data() : nullptr;
    uint32_t epdLength = epd_ ? epd_->length() : 0;
    if (!appendLengthPrefixed(&payload, epd, epdLength) || !payload.append(tag_, sizeof tag_))
        return;
    engine_->startupSender()->queueChunk(kHelloChunk, payload.data(), payload.length(), nullptr, 0, -1, address, true);
}

bool RtmfpSession::addCandidateAddress(const RtmfpSocketAddress& address, uint32_t delay)
{
    if (hasCandidate(address) || candidates_.size() >= MaximumCandidates)
        return false;
    candidates_.push_back(Candidate{address, nullptr, 0});
    size_t index = candidates_.size() - 1;
    candidates_[index].timer = engine_->startTimer(delay, 0, [this, index](RtmfpTimer* timer, uint32_t) {
        if (state_ != Opening)
            return;
        Candidate& candidate = candidates_[index];
        sendHello(candidate.address.value);
        ++candidate.attempt;
        timer->fireAfter(candidate.attempt * kRetryStep);
    });
    return true;
}

void RtmfpSession::onRedirectForSession(const RtmfpSocketAddress& source, const std::vector<RtmfpAddressValue>& addresses)
{
    // Only the address a hello went to may redirect, once per engine second.
    if (!hasCandidate(source) || lastRedirectSecond_ == engine_->seconds() + 1)
        return;
    lastRedirectSecond_ = engine_->seconds() + 1;
    // Only a candidate gets this far, so a redirect naming nobody asks for its sender again.
    if (addresses.empty()) {
        for (Candidate& candidate : candidates_)
            if (candidate.address.value.equals(&source) && candidate.timer)
                candidate.timer->fireAfter(0);
    }
    for (const RtmfpAddressValue& address : addresses)
        if (isUnicast(address.value) && candidates_.size() < MaximumCandidates)
            addCandidateAddress(address.value, 0);
}

void RtmfpSession::onResponderHelloForSession(const uint8_t* cookie, uint32_t cookieLength,
                                              RtmfpCertificate* certificate, const RtmfpSocketAddress& source,
                                              int32_t interfaceId)
{
    RtmfpCryptoProvider* crypto = engine_->cryptoProvider();
    if (epd_) {
        RtmfpBuffer id;
        bool byPeerId = crypto->peerIdOfCertificate(certificate, &id) && id.equals(epd_);
        if (!byPeerId) {
            if (!crypto->epdMatchesCertificate(epd_->data(), epd_->length(), certificate)) {
                crypto->releaseCertificate(certificate);
                return;
            }
            flags_ |= ReachedByEpd;
        }
    }
    auto* job = new RtmfpInitiatorKeying();
    job->session = static_cast<RtmfpSession*>(retain(this));
    job->provider = retain(crypto);
    job->address.copyFrom(&source);
    job->interfaceId = interfaceId;
    job->cookie.append(cookie, cookieLength);
    job->certificate = certificate;
    engine_->postDeferred(DeferredComputeInitiatorKeying, job);
    job->release();
}

void RtmfpSession::computeInitiatorKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpInitiatorKeying*>(item);
    RtmfpCryptoProvider* crypto = engine_->cryptoProvider();
    if (state_ != Opening || crypto_ || job->crypto)
        return;
    if (!crypto->checkCertificateRole(job->certificate, RtmfpCryptoProvider::InitiatorRole) ||
        !crypto->makeInitiatorComponent(job->certificate, &job->crypto, &job->skic))
        return;
    if (!buildInitiatorKeying(crypto, sessionId_, job->cookie, job->skic, &job->payload))
        return;
    engine_->postDeferred(DeferredFinishInitiatorKeying, job);
}

void RtmfpSession::finishInitiatorKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpInitiatorKeying*>(item);
    if (state_ != Opening || crypto_)
        return;
    RtmfpCryptoProvider* crypto = engine_->cryptoProvider();
    farAddress_.copyFrom(&job->address);
    interfaceId_ = job->interfaceId;
    ownComponent_ = job->skic;
    job->skic = nullptr;
    crypto_ = job->crypto;
    job->crypto = nullptr;
    farCertificate_ = job->certificate;
    job->certificate = nullptr;
    keyingPayload_ = new RtmfpBuffer();
    keyingPayload_->appendBuffer(&job->payload);
    cookie_ = new RtmfpBuffer();
    cookie_->appendBuffer(&job->cookie);
    RtmfpSession* alternative = nullptr;
    if (!peerId_ || (flags_ & ReachedByEpd)) {
        if (peerId_)
            engine_->unregisterOpeningByPeerId(this, peerId_);
        auto* id = new RtmfpBuffer();
        if (!crypto->peerIdOfCertificate(farCertificate_, id)) {
            id->release();
            return;
        }
        release(peerId_);
        peerId_ = id;
        alternative = engine_->findSessionByPeerId(peerId_);
        if (!alternative)
            alternative = engine_->findOpeningByPeerId(peerId_);
        if (alternative == this)
            alternative = nullptr;
        if (!alternative)
            engine_->registerOpeningByPeerId(this, peerId_);
    }
    engine_->sessionOpened(this, alternative, peerId_, &farAddress_);
    if (state_ != Opening)
        return;
    state_ = Keying;
    startKeyingSchedule();
}

void RtmfpSession::startKeyingSchedule()
{
    dropTimer(keyingTimer_);
    keyingAttempt_ = 0;
    RtmfpBuffer* payload = keyingPayload_;
    keyingTimer_ = engine_->startTimer(0, 0, [this, payload](RtmfpTimer* timer, uint32_t) {
        if (state_ != Keying || keyingPayload_ != payload)
            return;
        engine_->startupSender()->queueChunk(kKeyingChunk, payload->data(), payload->length(), nullptr, 0,
                                             interfaceId_, farAddress_, true);
        ++keyingAttempt_;
        timer->fireAfter(keyingAttempt_ * kRetryStep);
    });
}

bool RtmfpSession::isSameInitiator(uint32_t initiatorSessionId, const uint8_t* skic, uint32_t skicLength,
                                   const RtmfpCertificate* certificate) const
{
    return state_ == Open && !(flags_ & IsInitiator) && farSessionId_ == initiatorSessionId && farComponent_ &&
           farComponent_->equalsBytes(skic, skicLength) &&
           engine_->cryptoProvider()->sameCertificate(farCertificate_, certificate);
}

void RtmfpSession::resendResponderKeying()
{
    if (keyingPayload_ && state_ == Open)
        engine_->startupSender()->queueChunk(kResponderKeyingChunk, keyingPayload_->data(), keyingPayload_->length(),
                                             nullptr, farSessionId_, interfaceId_, farAddress_, true);
}

void RtmfpSession::initResponderSession(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpResponderKeying*>(item);
    farSessionId_ = job->initiatorSessionId;
    farAddress_.copyFrom(&job->address);
    interfaceId_ = job->interfaceId;
    peerId_ = new RtmfpBuffer();
    if (!engine_->cryptoProvider()->peerIdOfCertificate(job->certificate, peerId_)) {
        close(AbortKind);
        return;
    }
    ownComponent_ = job->skrc;
    job->skrc = nullptr;
    farComponent_ = new RtmfpBuffer();
    farComponent_->appendBuffer(&job->skic);
    farCertificate_ = job->certificate;
    job->certificate = nullptr;
    crypto_ = job->crypto;
    job->crypto = nullptr;
    state_ = Open;
    flags_ |= Keyed | AddressRegistered;
    engine_->addOpenPeer(this, peerId_);
    engine_->registerOpenAddress(this, farAddress_);
    engine_->postDeferred(DeferredSignResponderKeying, this);
    startSessionTimers();
    engine_->sessionOpened(this, nullptr, peerId_, &farAddress_);
}

void RtmfpSession::signResponderKeying(RtmfpObject*)
{
    if (!ownComponent_ || !farComponent_)
        return;
    auto* payload = new RtmfpBuffer();
    uint8_t id[4];
    putLittle32(id, sessionId_);
    RtmfpBuffer signedBytes;
    RtmfpBuffer signature;
    bool ok = payload->append(id, 4) && appendLengthPrefixed(payload, ownComponent_->data(), ownComponent_->length()) &&
              signedBytes.appendBuffer(payload) && signedBytes.appendBuffer(farComponent_) &&
              engine_->cryptoProvider()->sign(signedBytes.data(), signedBytes.length(), &signature) &&
              payload->appendBuffer(&signature);
    if (!ok) {
        payload->release();
        return;
    }
    release(keyingPayload_);
    keyingPayload_ = payload;
    engine_->postDeferred(DeferredSendResponderKeying, this);
}

void RtmfpSession::sendResponderKeying(RtmfpObject*) { resendResponderKeying(); }

void RtmfpSession::verifyResponderKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpKeyingReply*>(item);
    if (state_ != Keying || keyingReplyTaken_ || !ownComponent_ || !crypto_)
        return;
    RtmfpCryptoProvider* crypto = engine_->cryptoProvider();
    RtmfpBuffer signedBytes;
    if (!signedBytes.appendBuffer(&job->signedPart) || !signedBytes.appendBuffer(ownComponent_) ||
        !crypto->verifySignature(signedBytes.data(), signedBytes.length(), job->signature.data(),
                                 job->signature.length(), farCertificate_) ||
        !crypto->finishInitiatorKeys(farCertificate_, job->skrc.data(), job->skrc.length(), crypto_))
        return;
    keyingReplyTaken_ = true;
    flags_ &= static_cast<uint16_t>(~AcceptsCookieChange);
    engine_->postDeferred(DeferredCompleteOpen, job);
}

void RtmfpSession::completeOpen(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpKeyingReply*>(item);
    if (state_ != Keying)
        return;
    farSessionId_ = getLittle32(job->signedPart.data());
    release(farComponent_);
    farComponent_ = new RtmfpBuffer();
    farComponent_->appendBuffer(&job->skrc);
    state_ = Open;
    flags_ |= Keyed | AddressRegistered;
    dropTimer(keyingTimer_);
    release(keyingPayload_);
    keyingPayload_ = nullptr;
    engine_->registerOpenAddress(this, farAddress_);
    engine_->addOpenPeer(this, peerId_);
    if (hasTag_) {
        engine_->releaseTag(this, tag_);
        hasTag_ = false;
    }
    engine_->unregisterOpeningByPeerId(this, peerId_);
    startSessionTimers();
    engine_->sessionOpened(this, nullptr, peerId_, &farAddress_);
    replayEarlyPackets();
}

bool RtmfpSession::onResponderKeying(const uint8_t* payload, uint32_t length)
{
    // A forged reply must not shut out the real one: each is verified, the first that passes is taken.
    if (state_ != Keying || keyingReplyTaken_)
        return true;
    if (length < 4)
        return false;
    const uint8_t* p = payload + 4;
    const uint8_t* end = payload + length;
    const uint8_t* skrc;
    uint32_t skrcLength;
    if (!readField(p, end, &skrc, &skrcLength))
        return false;
    auto* job = new RtmfpKeyingReply();
    job->session = static_cast<RtmfpSession*>(retain(this));
    job->signedPart.append(payload, static_cast<uint32_t>(p - payload));
    job->skrc.append(skrc, skrcLength);
    job->signature.append(p, static_cast<uint32_t>(end - p));
    engine_->postDeferred(DeferredVerifyResponderKeying, job);
    job->release();
    return true;
}

bool RtmfpSession::onCookieChange(const uint8_t* payload, uint32_t length)
{
    if (state_ != Keying || !keyingPayload_ || !(flags_ & AcceptsCookieChange))
        return true;
    const uint8_t* p = payload;
    const uint8_t* end = payload + length;
    const uint8_t* old;
    uint32_t oldLength;
    if (!readField(p, end, &old, &oldLength))
        return false;
    if (!cookie_ || !cookie_->equalsBytes(old, oldLength))
        return true;
    flags_ &= static_cast<uint16_t>(~AcceptsCookieChange);
    release(keyingPayload_);
    keyingPayload_ = nullptr;
    auto* job = new RtmfpCookieChangeJob();
    job->session = static_cast<RtmfpSession*>(retain(this));
    job->cookie.append(p, static_cast<uint32_t>(end - p));
    engine_->postDeferred(DeferredRebuildInitiatorKeying, job);
    job->release();
    return true;
}

void RtmfpSession::rebuildInitiatorKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpCookieChangeJob*>(item);
    if (state_ != Keying || keyingPayload_ || !ownComponent_)
        return;
    if (buildInitiatorKeying(engine_->cryptoProvider(), sessionId_, job->cookie, ownComponent_, &job->payload))
        engine_->postDeferred(DeferredRestartInitiatorKeying, job);
}

void RtmfpSession::restartInitiatorKeying(RtmfpObject* item)
{
    auto* job = static_cast<RtmfpCookieChangeJob*>(item);
    if (state_ != Keying || keyingPayload_)
        return;
    keyingPayload_ = new RtmfpBuffer();
    keyingPayload_->appendBuffer(&job->payload);
    release(cookie_);
    cookie_ = new RtmfpBuffer();
    cookie_->appendBuffer(&job->cookie);
    startKeyingSchedule();
}

} // namespace net
