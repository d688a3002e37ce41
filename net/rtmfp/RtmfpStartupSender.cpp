#include "net/rtmfp/RtmfpStartupSender.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpVlu.h"

namespace net {

namespace {

constexpr uint8_t kInitiatorHello = 0x30;
constexpr uint8_t kInitiatorKeying = 0x38;
constexpr uint8_t kResponderHello = 0x70;
constexpr uint8_t kRedirect = 0x71;
constexpr uint8_t kStartupMode = 3;

} // namespace

RtmfpStartupSender::~RtmfpStartupSender()
{
    for (PendingChunk& chunk : queue_)
        drop(chunk);
}

void RtmfpStartupSender::drop(PendingChunk& chunk)
{
    release(chunk.owner);
    release(chunk.address);
}

void RtmfpStartupSender::queueChunk(uint8_t type, const uint8_t* payload, size_t length, RtmfpPacketEndpoint* owner,
                                    uint32_t farSessionId, int32_t interfaceId, const RtmfpSocketAddress& address,
                                    bool startup)
{
    if (length > RtmfpEngine::StartupChunkLimit - 3)
        return;
    std::vector<int32_t> targets;
    if (interfaceId < 0)
        targets = engine_->interfaceIds();
    else
        targets.push_back(interfaceId);
    for (int32_t target : targets) {
        PendingChunk chunk{retain(owner ? owner : this), farSessionId, target, type, startup, new RtmfpSocketAddress(), {}};
        chunk.address->copyFrom(&address);
        if (length)
            chunk.payload.assign(payload, payload + length);
        queue_.push_back(std::move(chunk));
        engine_->enqueueSender(this, 3, target);
    }
}

int RtmfpStartupSender::serviceInterface(int32_t interfaceId, int32_t platformInterface, int)
{
    retain();
    int result = NothingSent;
    for (size_t i = 0; i < queue_.size();) {
        if (!engine_->hasInterface(queue_[i].interfaceId)) {
            drop(queue_[i]);
            queue_.erase(queue_.begin() + static_cast<long>(i));
            continue;
        }
        if (queue_[i].interfaceId != interfaceId) {
            ++i;
            continue;
        }
        PendingChunk chunk = std::move(queue_[i]);
        queue_.erase(queue_.begin() + static_cast<long>(i));
        bool built = engine_->beginPacket(RtmfpEngine::StartupChunkLimit, chunk.startup) &&
                     engine_->beginChunk(chunk.type) &&
                     engine_->appendChunkBytes(chunk.payload.data(), static_cast<uint32_t>(chunk.payload.size())) &&
                     chunk.owner->finishHeader(false) &&
                     engine_->finishPacket(chunk.owner->cryptoContext(chunk.farSessionId), chunk.farSessionId);
        if (built)
            engine_->writePacket(*chunk.address, platformInterface);
        drop(chunk);
        result = SentDone;
        break;
    }
    if (result == SentDone) {
        for (const PendingChunk& chunk : queue_)
            if (chunk.interfaceId == interfaceId)
                result = SentMore;
    }
    if (queue_.empty())
        engine_->checkShutdownComplete();
    release();
    return result;
}

RtmfpSessionCrypto* RtmfpStartupSender::cryptoContext(uint32_t)
{
    return engine_->cryptoProvider()->startupContext();
}

void RtmfpStartupSender::onPacket(const RtmfpSocketAddress& source, uint32_t, int32_t interfaceId)
{
    if ((engine_->packetFlags() & 0x03) != kStartupMode)
        return;
    uint8_t type;
    uint32_t length;
    while (const uint8_t* payload = engine_->nextChunk(&type, &length)) {
        bool keepReading = true;
        if (type == kInitiatorHello) {
            uint32_t epdLength;
            size_t prefix = readVluLength(payload, &epdLength, payload + length);
            if (!prefix)
                break;
            const uint8_t* tag = payload + prefix + epdLength;
            engine_->onInitiatorHello(payload + prefix, epdLength, tag,
                                      static_cast<uint32_t>(payload + length - tag), source, interfaceId, false);
        } else if (type == kInitiatorKeying) {
            keepReading = engine_->onInitiatorKeying(payload, length, source, interfaceId);
        } else if (type == kResponderHello) {
            keepReading = engine_->onResponderHello(payload, length, source, interfaceId);
        } else if (type == kRedirect) {
            keepReading = engine_->onRedirect(payload, length, source);
        }
        if (!keepReading)
            break;
    }
}

} // namespace net
