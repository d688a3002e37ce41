#include "net/rtmp/ChunkReader.h"

#include "media/sound/StreamMessage.h"
#include "net/rtmp/RtmpWire.h"

#include <algorithm>

namespace net::rtmp {

// One chunk stream as the reader has seen it: the last message header in wire order (timestamp
// or delta, length, type, little-endian stream id), the last extended timestamp, the running
// timestamp and the message being assembled.
struct ChunkReader::Stream {
    int32_t id = 0;
    uint32_t timestamp = 0;
    uint8_t header[11] {};
    uint8_t extended[4] {};
    media::StreamMessage* message = nullptr;
    // The length of the message in progress, as its first chunk gave it.
    int32_t messageLength = 0;
    int32_t done = 0;

    uint32_t timestampField() const { return readU24(header); }
    int32_t length() const { return int32_t(readU24(header + 3)); }
    uint8_t type() const { return header[6]; }
    uint32_t streamId() const { return uint32_t(header[7] | header[8] << 8 | header[9] << 16); }
};

namespace {

constexpr int32_t kHeaderLengths[4] = {11, 7, 3, 0};
constexpr int32_t kLargeMessage = 65536;

} // namespace

ChunkReader::ChunkReader(Clock clock) : clock_(std::move(clock)) {}

ChunkReader::~ChunkReader()
{
    clear();
}

void ChunkReader::clear()
{
    for (auto& entry : streams_) {
        if (entry.second->message)
            entry.second->message->release();
    }
    streams_.clear();
    current_ = nullptr;
    partialBytes_ = 0;
}

void ChunkReader::stop(const char* reason)
{
    if (!stopped_)
        stopReason_ = reason;
    stopped_ = true;
}

void ChunkReader::startStep(State state, int32_t wanted)
{
    state_ = state;
    got_ = 0;
    wanted_ = wanted;
}

bool ChunkReader::fill(uint8_t* destination, bool& more)
{
    more = false;
    if (got_ == wanted_)
        return true;
    const size_t lacking = size_t(wanted_ - got_);
    const size_t copied = input_ ? input_(destination + got_, lacking, more) : 0;
    if (copied > lacking) {
        stop("the input gave more bytes than were wanted");
        return false;
    }
    got_ += int32_t(copied);
    if (handshakeOutstanding_ == 0)
        bytesReceived_ += uint32_t(copied);
    return got_ == wanted_;
}

bool ChunkReader::readHandshake(bool& more)
{
    if (version_ == 0) {
        uint8_t version = 0;
        wanted_ = 1;
        if (!fill(&version, more))
            return false;
        got_ = 0;
        version_ = version;
        const bool taken = !sink_ || sink_->onVersion(version);
        if (version > 3) {
            stop("the server's version is above 3");
            return false;
        }
        if (version <= 2) {
            acknowledgementsOn_ = false;
            if (sink_)
                sink_->onLegacyHandshake();
            stop("the server speaks an old handshake");
            return false;
        }
        if (!taken) {
            stop("the server's version was refused");
            return false;
        }
        handshake_.reset(new uint8_t[kHandshakeSize]);
    }
    if (handshakeOutstanding_ > kHandshakeSize) {
        wanted_ = kHandshakeSize;
        if (got_ == 0)
            s1Time_ = clock_();
        if (!fill(handshake_.get(), more))
            return false;
        got_ = 0;
        handshakeOutstanding_ = kHandshakeSize;
        if (sink_ && !sink_->onS1(handshake_.get(), clock_() - s1Time_)) {
            stop("S1 was refused");
            return false;
        }
    }
    wanted_ = kHandshakeSize;
    if (!fill(handshake_.get(), more))
        return false;
    handshakeOutstanding_ = 0;
    if (sink_ && !sink_->onS2(handshake_.get())) {
        stop("S2 was refused");
        return false;
    }
    handshake_.reset();
    startStep(State::kBasicHeader, 1);
    return true;
}

bool ChunkReader::beginMessage(Stream& stream)
{
    const int32_t length = stream.length();
    if (length > kMaxMessageLength) {
        stop("a message is longer than 10,485,760 bytes");
        return false;
    }
    // The whole message at once while half the partial budget holds it: growing a large video
    // frame by doubling copied its bytes about twice over. Room reserved is not yet memory touched;
    // the other half leaves a second long message and the small ones beside it room to grow.
    const int32_t capacity = partialBytes_ + length <= kMaxPartialBytes / 2 ? length : std::min(length, kLargeMessage);
    if (partialBytes_ + capacity > kMaxPartialBytes) {
        stop("partial messages hold too many bytes");
        return false;
    }
    media::StreamMessage* message = media::StreamMessage::create(0);
    if (!message || !message->reserve(capacity)) {
        if (message)
            message->release();
        stop("a message could not be allocated");
        return false;
    }
    partialBytes_ += message->capacity();
    const uint32_t field = stream.timestampField();
    stream.timestamp += field == kExtendedTimestampMarker ? readU32(stream.extended) : field;
    message->setTimestamp(stream.timestamp);
    message->type = stream.type();
    message->setStreamId(stream.streamId());
    stream.message = message;
    stream.messageLength = length;
    stream.done = 0;
    return true;
}

media::StreamMessage* ChunkReader::nextMessage(bool& more)
{
    more = false;
    if (stopped_)
        return nullptr;
    if (handshakeOutstanding_ > 0 && !readHandshake(more))
        return nullptr;
    while (!stopped_) {
        switch (state_) {
        case State::kBasicHeader: {
            if (current_) {
                stop("a chunk began inside another");
                return nullptr;
            }
            if (!fill(basic_, more))
                return nullptr;
            const int32_t low = basic_[0] & 63;
            startStep(State::kBasicHeaderRest, low == 0 ? 1 : low == 1 ? 2 : 0);
            break;
        }
        case State::kBasicHeaderRest: {
            if (!fill(basic_ + 1, more))
                return nullptr;
            const int32_t low = basic_[0] & 63;
            const int32_t id = low == 0 ? basic_[1] + 64 : low == 1 ? basic_[2] * 256 + basic_[1] + 64 : low;
            std::unique_ptr<Stream>& slot = streams_[id];
            if (!slot) {
                slot = std::make_unique<Stream>();
                slot->id = id;
            }
            current_ = slot.get();
            format_ = basic_[0] >> 6;
            if (format_ == 0)
                current_->timestamp = 0;
            startStep(State::kMessageHeader, kHeaderLengths[format_]);
            break;
        }
        case State::kMessageHeader:
            if (!fill(current_->header, more))
                return nullptr;
            startStep(State::kExtendedTimestamp, current_->timestampField() == kExtendedTimestampMarker ? 4 : 0);
            break;
        case State::kExtendedTimestamp: {
            if (!fill(current_->extended, more))
                return nullptr;
            if (!current_->message && !beginMessage(*current_))
                return nullptr;
            // A later chunk's header may not change the length of the message it continues: the
            // bytes still wanted would be counted from another whole.
            if (current_->length() != current_->messageLength) {
                stop("a chunk header changed the length of the message in progress");
                return nullptr;
            }
            startStep(State::kPayload, std::min(chunkSize_, current_->length() - current_->done));
            break;
        }
        case State::kPayload: {
            Stream& stream = *current_;
            media::StreamMessage* message = stream.message;
            const int32_t needed = stream.done + wanted_;
            if (got_ == 0 && message->capacity() < needed) {
                const int32_t before = message->capacity();
                const int32_t grown = std::min(std::max(needed, before * 2), stream.length());
                if (partialBytes_ + grown - before > kMaxPartialBytes) {
                    stop("partial messages hold too many bytes");
                    return nullptr;
                }
                if (!message->reserve(grown)) {
                    stop("a message could not grow");
                    return nullptr;
                }
                partialBytes_ += message->capacity() - before;
            }
            if (!fill(message->payload() + stream.done, more))
                return nullptr;
            stream.done += wanted_;
            message->resizePayload(stream.done);
            current_ = nullptr;
            startStep(State::kBasicHeader, 1);
            if (stream.done < stream.length())
                break;
            partialBytes_ -= message->capacity();
            stream.message = nullptr;
            stream.done = 0;
            if (stream.id == kControlChunkStream) {
                handleControl(message);
                break;
            }
            return message;
        }
        }
    }
    return nullptr;
}

void ChunkReader::handleControl(media::StreamMessage* message)
{
    const uint8_t* payload = message->payload();
    const int32_t size = message->payloadSize();
    const int32_t needed = message->type == kSetPeerBandwidth ? 5 : message->type == kUserControl ? 2 : 4;
    if (message->type < kSetChunkSize || message->type > kSetPeerBandwidth) {
        stop("a protocol control message of an unknown type");
    } else if (size < needed) {
        stop("a protocol control message is cut short");
    } else {
        switch (message->type) {
        case kSetChunkSize: {
            const int64_t value = int32_t(readU32(payload));
            if (value < 1 || value > kMaxChunkSize)
                stop("the server set a chunk size out of bounds");
            else
                chunkSize_ = int32_t(value);
            break;
        }
        case kAbort: {
            auto found = streams_.find(int32_t(readU32(payload)));
            if (found != streams_.end() && found->second->message && found->second.get() != current_) {
                partialBytes_ -= found->second->message->capacity();
                found->second->message->release();
                found->second->message = nullptr;
                found->second->done = 0;
            }
            break;
        }
        case kAcknowledgement:
            if (sink_ && !sink_->onPeerAcknowledgement(readU32(payload)))
                stop("the peer acknowledgement was refused");
            break;
        case kUserControl:
            if (sink_ && !sink_->onUserControl(*message))
                stop("a user control message was refused");
            break;
        case kWindowAcknowledgementSize:
            window_ = readU32(payload);
            if (sink_ && !sink_->onWindowSize(window_))
                stop("the window size was refused");
            acknowledge();
            break;
        case kSetPeerBandwidth:
            if (sink_ && !sink_->onPeerBandwidth(readU32(payload), payload[4]))
                stop("the peer bandwidth was refused");
            break;
        }
    }
    message->release();
}

void ChunkReader::acknowledge()
{
    if (!acknowledgementsOn_ || bytesReceived_ - bytesAcknowledged_ <= window_ / 2)
        return;
    if (bytesReceived_ > 0xefffffffu) {
        bytesReceived_ -= bytesAcknowledged_;
        bytesAcknowledged_ = 0;
    }
    bytesAcknowledged_ = bytesReceived_;
    if (sink_ && !sink_->onAcknowledgementDue(bytesAcknowledged_))
        stop("the acknowledgement was refused");
}

} // namespace net::rtmp
