#include "net/rtmp/ChunkWriter.h"

#include "media/sound/StreamMessage.h"
#include "net/rtmp/RtmpWire.h"

#include <algorithm>
#include <cstring>

namespace net::rtmp {

namespace {

constexpr int32_t kAudioChunkCeiling = 1024;

media::StreamMessage* messageOf(uint8_t type, const uint8_t* payload, size_t length, uint32_t timestamp)
{
    media::StreamMessage* message = media::StreamMessage::create(int32_t(length));
    if (!message)
        return nullptr;
    std::memcpy(message->payload(), payload, length);
    message->type = type;
    message->setTimestamp(timestamp);
    return message;
}

void releaseAll(std::deque<media::StreamMessage*>& queue)
{
    for (media::StreamMessage* message : queue)
        message->release();
    queue.clear();
}

} // namespace

ChunkWriter::ChunkWriter(Clock clock) : clock_(std::move(clock))
{
    baseTime_ = clock_();
    lastAcknowledgementTime_ = baseTime_;
    auto control = std::make_unique<ChunkStream>();
    control->id_ = kControlChunkStream;
    control->weight_ = kControlWeight;
    totalWeight_ = kControlWeight;
    channels_.push_back(std::move(control));
}

ChunkWriter::~ChunkWriter()
{
    for (auto& channel : channels_) {
        if (channel->message_)
            channel->message_->release();
    }
    releaseAll(controlQueue_);
    releaseAll(userControlQueue_);
}

media::StreamMessage* ChunkWriter::controlMessage(uint8_t type, uint32_t value, uint32_t timestamp)
{
    uint8_t payload[4];
    writeU32(payload, value);
    return messageOf(type, payload, 4, timestamp);
}

media::StreamMessage* ChunkWriter::peerBandwidthMessage(uint32_t window, uint8_t limitType, uint32_t timestamp)
{
    uint8_t payload[5];
    writeU32(payload, window);
    payload[4] = limitType;
    return messageOf(kSetPeerBandwidth, payload, 5, timestamp);
}

ChunkStream* ChunkWriter::addChannel(ChunkSource* source, uint32_t weight, uint32_t argument)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto channel = std::make_unique<ChunkStream>();
    channel->source_ = source;
    channel->weight_ = std::max<uint32_t>(weight, 1);
    channel->argument_ = argument;
    int32_t id = kControlChunkStream + 1;
    auto at = channels_.begin() + 1;
    while (at != channels_.end() && (*at)->id_ == id) {
        ++id;
        ++at;
    }
    channel->id_ = id;
    ChunkStream* added = channel.get();
    channels_.insert(at, std::move(channel));
    std::fill(std::begin(history_), std::end(history_), 0);
    historyNext_ = 0;
    totalWeight_ += added->weight_;
    return added;
}

void ChunkWriter::closeChannel(ChunkStream* channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    channel->closing_ = true;
}

void ChunkWriter::queueControl(media::StreamMessage* message)
{
    if (!message)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    controlQueue_.push_back(message);
}

void ChunkWriter::queueUserControl(const uint8_t* payload, size_t length)
{
    media::StreamMessage* message = messageOf(kUserControl, payload, length, clock_());
    if (!message)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    userControlQueue_.push_back(message);
}

void ChunkWriter::clearQueues()
{
    std::lock_guard<std::mutex> guard(lock_);
    releaseAll(controlQueue_);
    releaseAll(userControlQueue_);
    std::fill(std::begin(history_), std::end(history_), 0);
    historyNext_ = 0;
    for (auto& channel : channels_)
        channel->recentChunks_ = 0;
}

bool ChunkWriter::writePiece(const uint8_t* bytes, size_t count, size_t& written, bool& wrote)
{
    while (written < count) {
        const size_t taken = output_ ? output_(bytes + written, count - written) : 0;
        if (taken == 0)
            return false;
        wrote = true;
        written += taken;
        if (handshakeState_ == 3)
            bytesSent_ += int64_t(taken);
    }
    return true;
}

media::StreamMessage* ChunkWriter::takeControl()
{
    std::deque<media::StreamMessage*>& queue = controlQueue_.empty() ? userControlQueue_ : controlQueue_;
    if (queue.empty())
        return nullptr;
    media::StreamMessage* message = queue.front();
    queue.pop_front();
    return message;
}

void ChunkWriter::removeClosing()
{
    bool removed = false;
    for (auto at = channels_.begin(); at != channels_.end();) {
        ChunkStream& channel = **at;
        if (!channel.closing_) {
            ++at;
            continue;
        }
        if (channel.message_) {
            pushControl(controlMessage(kAbort, uint32_t(channel.id_), clock_()));
            channel.message_->release();
        }
        totalWeight_ -= channel.weight_;
        at = channels_.erase(at);
        removed = true;
    }
    if (!removed)
        return;
    std::fill(std::begin(history_), std::end(history_), 0);
    historyNext_ = 0;
    for (auto& channel : channels_)
        channel->recentChunks_ = 0;
}

void ChunkWriter::countChunk(ChunkStream* channel)
{
    ++channel->recentChunks_;
    if (const int32_t leaving = history_[historyNext_]) {
        for (auto& other : channels_) {
            if (other->id_ == leaving) {
                --other->recentChunks_;
                break;
            }
        }
    }
    history_[historyNext_] = channel->id_;
    historyNext_ = (historyNext_ + 1) % 100;
}

ChunkStream* ChunkWriter::schedule()
{
    removeClosing();
    for (auto& channel : channels_)
        channel->blocked_ = false;
    for (;;) {
        ChunkStream* chosen = nullptr;
        float best = 0;
        for (auto& channel : channels_) {
            if (channel->blocked_)
                continue;
            const float share = float(channel->weight_) / float(totalWeight_);
            const float load = float(channel->recentChunks_) / share;
            if (!chosen || load < best) {
                chosen = channel.get();
                best = load;
            }
        }
        if (!chosen)
            return nullptr;
        if (!chosen->message_) {
            media::StreamMessage* message = nullptr;
            if (chosen->id_ == kControlChunkStream)
                message = takeControl();
            else if (!chosen->closing_)
                message = chosen->source_->nextMessage(chosen->argument_);
            if (!message) {
                chosen->drained_ = true;
                chosen->blocked_ = true;
                continue;
            }
            chosen->message_ = message;
            chosen->streamId_ = message->streamId;
            chosen->timestamp_ = message->timestamp - baseTime_;
            chosen->done_ = 0;
            chosen->fresh_ = true;
        }
        countChunk(chosen);
        return chosen;
    }
}

void ChunkWriter::beginChunk(ChunkStream& channel)
{
    const media::StreamMessage& message = *channel.message_;
    int32_t format = 3;
    if (channel.fresh_) {
        channel.fresh_ = false;
        const int32_t delta = int32_t(channel.timestamp_ - channel.previousTimestamp_);
        if (channel.streamId_ == channel.sentStreamId_ && channel.previousTimestamp_ != 0 && delta >= 0) {
            if (message.payloadSize() == channel.sentLength_ && message.type == channel.sentType_) {
                format = uint32_t(delta) == channel.sentTimestamp_ ? 3 : 2;
            } else {
                format = 1;
                channel.sentLength_ = message.payloadSize();
                channel.sentType_ = message.type;
            }
            channel.sentTimestamp_ = uint32_t(delta);
        } else {
            format = 0;
            channel.sentType_ = message.type;
            channel.sentStreamId_ = channel.streamId_;
            channel.sentLength_ = message.payloadSize();
            channel.sentTimestamp_ = channel.timestamp_;
        }
    }
    size_t at = writeBasicHeader(header_, format, channel.id_);
    const bool extended = channel.sentTimestamp_ >= kExtendedTimestampMarker;
    if (format < 3) {
        writeU24(header_ + at, extended ? kExtendedTimestampMarker : channel.sentTimestamp_);
        at += 3;
    }
    if (format < 2) {
        writeU24(header_ + at, uint32_t(channel.sentLength_));
        header_[at + 3] = channel.sentType_;
        at += 4;
    }
    if (format == 0) {
        const uint32_t id = channel.sentStreamId_;
        header_[at] = uint8_t(id);
        header_[at + 1] = uint8_t(id >> 8);
        header_[at + 2] = uint8_t(id >> 16);
        header_[at + 3] = uint8_t(id >> 24);
        at += 4;
    }
    if (extended) {
        writeU32(header_ + at, channel.sentTimestamp_);
        at += 4;
    }
    headerLength_ = at;
    headerWritten_ = 0;
    piece_ = std::min(chunkSize_, message.payloadSize() - channel.done_);
    pieceWritten_ = 0;
}

void ChunkWriter::pushControl(media::StreamMessage* message)
{
    if (message)
        controlQueue_.push_back(message);
}

void ChunkWriter::applySentControl(const media::StreamMessage& message)
{
    if (message.type == kAcknowledgement)
        acknowledgementPending_ = false;
    else if (message.type == kSetChunkSize && message.payloadSize() >= 4)
        chunkSize_ = int32_t(readU32(message.payload()));
}

media::StreamMessage* ChunkWriter::writeNext(bool& wrote)
{
    wrote = false;
    std::lock_guard<std::mutex> guard(lock_);
    if (handshakeState_ == 1) {
        if (handshakeOut_.empty()) {
            const uint32_t now = clock_();
            handshakeOut_.assign(size_t(1 + kHandshakeSize), 0);
            handshakeOut_[0] = 3;
            writeU32(handshakeOut_.data() + 1, now);
            uint8_t value = uint8_t(now);
            for (int32_t i = 8; i < kHandshakeSize; i += 2) {
                value = uint8_t(value * 117 + 1);
                handshakeOut_[size_t(1 + i)] = value;
            }
        }
        if (!writePiece(handshakeOut_.data(), handshakeOut_.size(), handshakeWritten_, wrote))
            return nullptr;
        handshakeOut_.clear();
        handshakeWritten_ = 0;
        handshakeState_ = 2;
    }
    if (handshakeState_ == 2) {
        if (!c2Ready_ || !writePiece(c2_.data(), c2_.size(), c2Written_, wrote))
            return nullptr;
        c2_ = {};
        handshakeOut_ = {};
        handshakeState_ = 3;
    }
    if (!acknowledgementPending_ && bytesSent_ > allowance_ + 10 * int64_t(peerBandwidth_))
        return nullptr;
    if (!current_) {
        current_ = schedule();
        if (!current_)
            return nullptr;
        beginChunk(*current_);
    }
    ChunkStream& channel = *current_;
    if (!writePiece(header_, headerLength_, headerWritten_, wrote))
        return nullptr;
    if (!writePiece(channel.message_->payload() + channel.done_, size_t(piece_), pieceWritten_, wrote))
        return nullptr;
    channel.done_ += piece_;
    current_ = nullptr;
    media::StreamMessage* message = channel.message_;
    if (channel.done_ < message->payloadSize()) {
        const int32_t wanted = std::min(message->payloadSize(), kAudioChunkCeiling);
        if (message->kind() == media::StreamMessage::Kind::kAudio && chunkSize_ < wanted && announcedChunkSize_ < wanted) {
            announcedChunkSize_ = wanted;
            pushControl(controlMessage(kSetChunkSize, uint32_t(wanted), clock_()));
        }
        return nullptr;
    }
    channel.previousTimestamp_ = channel.timestamp_;
    channel.message_ = nullptr;
    if (channel.id_ != kControlChunkStream)
        return message;
    applySentControl(*message);
    message->release();
    return nullptr;
}

media::StreamMessage* ChunkWriter::takeNextMessage()
{
    std::lock_guard<std::mutex> guard(lock_);
    ChunkStream* channel = schedule();
    if (!channel)
        return nullptr;
    media::StreamMessage* message = channel->message_;
    channel->message_ = nullptr;
    channel->fresh_ = false;
    return message;
}

bool ChunkWriter::onS1(const uint8_t* s1, uint32_t duration)
{
    std::lock_guard<std::mutex> guard(lock_);
    c2_.assign(s1, s1 + kHandshakeSize);
    writeU32(c2_.data() + 4, duration);
    c2Ready_ = true;
    return true;
}

bool ChunkWriter::onS2(const uint8_t* s2)
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t reported = readU32(s2 + 4);
    const uint32_t latency = clock_() - readU32(s2) - reported;
    uint32_t rate = reported == 0 ? 128000000u : uint32_t(double(kHandshakeSize) / reported * 1000);
    rate = rate + (rate / 1000) * (latency / 4);
    bandwidthEstimate_ = std::max<uint32_t>(rate, 1000);
    handshakeLatency_ = latency;
    return true;
}

bool ChunkWriter::onAcknowledgementDue(uint32_t sequence)
{
    media::StreamMessage* message = controlMessage(kAcknowledgement, sequence, clock_());
    if (!message)
        return true;
    std::lock_guard<std::mutex> guard(lock_);
    controlQueue_.push_back(message);
    acknowledgementPending_ = true;
    return true;
}

bool ChunkWriter::onPeerAcknowledgement(uint32_t sequence)
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t now = clock_();
    const int64_t sinceLast = bytesSent_ - sentAtLastAcknowledgement_;
    sentAtLastAcknowledgement_ = bytesSent_;
    if (sequence < lastAcknowledged_) {
        bytesSent_ -= lastAcknowledged_;
        allowance_ = 0;
    }
    const int64_t window = peerBandwidth_;
    const int64_t excess = std::max<int64_t>(0, sinceLast - window * int64_t(now - lastAcknowledgementTime_) / 1000);
    const int64_t unacknowledged = int64_t(uint32_t(uint32_t(window) - uint32_t(bytesSent_) + sequence)) - window / 2 + 1;
    allowance_ = bytesSent_ + std::max(window - excess, unacknowledged);
    lastAcknowledged_ = sequence;
    lastAcknowledgementTime_ = now;
    return true;
}

bool ChunkWriter::onPeerBandwidth(uint32_t window, uint8_t limitType)
{
    if (int32_t(window) < 1)
        return true;
    window = std::max<uint32_t>(window, 1000);
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t before = peerBandwidth_;
    if (limitType == 0) {
        peerBandwidth_ = window;
        lastLimitHard_ = true;
    } else if (limitType == 1) {
        peerBandwidth_ = std::min(peerBandwidth_, window);
        lastLimitHard_ = false;
    } else if (lastLimitHard_) {
        peerBandwidth_ = window;
    }
    if (peerBandwidth_ != before) {
        allowance_ += peerBandwidth_;
        pushControl(controlMessage(kWindowAcknowledgementSize, peerBandwidth_, clock_()));
    }
    return true;
}

bool ChunkWriter::onWindowSize(uint32_t window)
{
    std::lock_guard<std::mutex> guard(lock_);
    serverWindow_ = window;
    return true;
}

} // namespace net::rtmp
