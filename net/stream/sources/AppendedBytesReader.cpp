#include "net/stream/sources/AppendedBytesReader.h"

#include "gc/GCHeap.h"
#include "media/sound/StreamMessage.h"
#include "net/stream/sources/FlvTag.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace net {

AppendedBytesReader::AppendedBytesReader(AppendedBytesSink& sink) : sink_(sink) {}

AppendedBytesReader::~AppendedBytesReader()
{
    resetTag();
}

size_t AppendedBytesReader::available() const
{
    return (stored_.size() - storedPosition_) + (pieceSize_ - piecePosition_);
}

bool AppendedBytesReader::read(uint8_t* destination, size_t count, bool advance)
{
    if (available() < count)
        return false;
    const size_t fromStored = std::min(count, stored_.size() - storedPosition_);
    if (destination && fromStored)
        std::memcpy(destination, stored_.data() + storedPosition_, fromStored);
    if (destination && count > fromStored)
        std::memcpy(destination + fromStored, piece_ + piecePosition_, count - fromStored);
    if (!advance)
        return true;
    storedPosition_ += fromStored;
    if (storedPosition_ == stored_.size()) {
        stored_.clear();
        storedPosition_ = 0;
    }
    piecePosition_ += count - fromStored;
    total_ += count;
    return true;
}

void AppendedBytesReader::append(const uint8_t* bytes, size_t length)
{
    sink_.inputResumed();
    if (busy_) {
        // From a handler of this reader's own seek points: read once the current piece is done.
        waiting_.emplace_back(bytes, bytes + length);
        return;
    }
    if (ended_)
        return;
    busy_ = true;
    piece_ = bytes;
    pieceSize_ = length;
    piecePosition_ = 0;
    for (;;) {
        while (!ended_ && readStep()) {
        }
        // The unread rest of both parts is kept for the next piece.
        std::vector<uint8_t> rest(available());
        if (rest.size() >= (uint64_t(1) << 32))
            gc::GCHeap::abortObjectTooLarge();
        const uint64_t total = total_;
        read(rest.data(), rest.size());
        total_ = total;
        stored_ = std::move(rest);
        storedPosition_ = 0;
        piece_ = nullptr;
        pieceSize_ = piecePosition_ = 0;
        if (waiting_.empty() || ended_)
            break;
        std::vector<uint8_t> next = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        stored_.insert(stored_.end(), next.begin(), next.end());
    }
    waiting_.clear();
    busy_ = false;
}

bool AppendedBytesReader::readStep()
{
    if (needHeader_) {
        bool sawEnough = false;
        if (!probeHeader(sawEnough)) {
            // Enough bytes that are no FLV header: nothing more until a reset, and these bytes
            // go, or they would stand before the next header too.
            if (sawEnough) {
                ended_ = true;
                read(nullptr, available());
            }
            return false;
        }
        needHeader_ = false;
    }
    media::StreamMessage* message = readTag();
    if (!message)
        return false;
    // In 64 bits: a wild timestamp after a reset is held to the 32-bit timeline, not wrapped.
    if (rebase_) {
        timestampOffset_ = int64_t(int32_t(message->timestamp)) - baseTimestamp_;
        rebase_ = false;
    }
    const int32_t rebased = int32_t(std::clamp<int64_t>(int64_t(int32_t(message->timestamp)) - timestampOffset_, 0, INT32_MAX));
    lastTimestamp_ = rebased;
    if (timestampOffset_ != 0)
        message->setTimestamp(uint32_t(rebased));
    if (message->type == media::StreamMessage::kVideo && message->payloadSize() > 0) {
        lastVideoCodec_ = message->payload()[0] & 0x0F;
        lastStreamId_ = message->streamId;
    }
    sink_.appendedMessage(message);
    return true;
}

bool AppendedBytesReader::probeHeader(bool& sawEnough)
{
    uint8_t header[flv::kHeaderSize];
    sawEnough = read(header, flv::kHeaderSize, false);
    if (!sawEnough || std::memcmp(header, "FLV", 3) != 0)
        return false;
    videoSeen_ = header[4] & 0x01;
    read(nullptr, flv::kHeaderSize);
    const uint32_t offset = flv::dataOffset(header);
    // The rest of a longer header and the first previous-tag size.
    skip_ = offset >= 5 ? offset - 5 : 0;
    return true;
}

media::StreamMessage* AppendedBytesReader::readTag()
{
    if (skip_) {
        if (!read(nullptr, skip_))
            return nullptr;
        skip_ = 0;
    }
    if (!message_) {
        uint8_t header[flv::kTagHeaderSize];
        const uint64_t position = total_;
        if (!read(header, flv::kTagHeaderSize))
            return nullptr;
        message_ = flv::newMessage(header);
        if (!message_)
            gc::GCHeap::abortObjectTooLarge();
        tagPosition_ = position;
        bodyRead_ = 0;
    }
    const size_t missing = size_t(message_->payloadSize() - bodyRead_);
    if (available() < missing) {
        const size_t part = available();
        read(message_->payload() + bodyRead_, part);
        bodyRead_ += int32_t(part);
        return nullptr;
    }
    read(message_->payload() + bodyRead_, missing);
    media::StreamMessage* message = message_;
    message_ = nullptr;
    skip_ = flv::kPreviousTagSize;
    const double seconds = message->timestamp / 1000.0;
    if (!videoSeen_ && message->type != media::StreamMessage::kVideo) {
        sink_.seekPoint(seconds, double(tagPosition_));
        return message;
    }
    if (message->type == media::StreamMessage::kVideo) {
        videoSeen_ = true;
        if (message->payloadSize() > 0 && (message->payload()[0] >> 4) == 1)
            sink_.seekPoint(seconds, double(tagPosition_));
    }
    return message;
}

void AppendedBytesReader::resetTag()
{
    skip_ = 0;
    if (message_)
        message_->release();
    message_ = nullptr;
}

void AppendedBytesReader::giveEmptyAudio(uint32_t timestamp)
{
    media::StreamMessage* empty = media::StreamMessage::create(0);
    if (!empty)
        return;
    empty->type = media::StreamMessage::kAudio;
    empty->setTimestamp(timestamp);
    empty->setStreamId(sink_.streamId());
    sink_.appendedMessage(empty);
}

void AppendedBytesReader::reset(bool begin)
{
    if (total_ > 0) {
        rebase_ = true;
        baseTimestamp_ = lastTimestamp_;
    }
    resetTag();
    total_ = 0;
    ended_ = false;
    giveEmptyAudio(uint32_t(lastTimestamp_));
    if (begin)
        needHeader_ = true;
}

void AppendedBytesReader::restart()
{
    rebase_ = true;
    timestampOffset_ = 0;
    baseTimestamp_ = 0;
    lastTimestamp_ = 0;
    total_ = 0;
    reset(false);
}

void AppendedBytesReader::endSequence()
{
    if (ended_)
        return;
    if (lastVideoCodec_ == flv::kAvc) {
        if (media::StreamMessage* end = media::StreamMessage::create(6)) {
            static constexpr uint8_t kEndOfSequence[] = {0x17, 0x02, 0x00, 0x00, 0x00, 0x00};
            std::memcpy(end->payload(), kEndOfSequence, sizeof kEndOfSequence);
            end->type = media::StreamMessage::kVideo;
            end->setTimestamp(uint32_t(lastTimestamp_));
            end->setStreamId(lastStreamId_);
            sink_.appendedMessage(end);
        }
    }
    giveEmptyAudio(uint32_t(lastTimestamp_));
    resetTag();
    sink_.inputEnded();
}

} // namespace net
