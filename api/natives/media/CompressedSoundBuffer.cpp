#include "api/natives/media/CompressedSoundBuffer.h"

#include "legacy/Id3Reader.h"


#include "display/MpegAudioFrame.h"
#include "player/CriticalSection.h"
#include "player/ScopedLock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace api {

namespace {

constexpr int32_t kUnknownSampleCount = 0x7FFFFFFF;

} // namespace

CompressedSoundBuffer::CompressedSoundBuffer()
{
    descriptor_.sampleCount = kUnknownSampleCount;
}

void CompressedSoundBuffer::beginStreaming(double bufferTimeMs)
{
    bufferTime_ = bufferTimeMs;
    bufferTarget_ = bufferTimeMs;
    bufferCountdown_ = kBufferCountdown;
    descriptor_.complete = 0;
    buffering_ = true;
}

bool CompressedSoundBuffer::append(const uint8_t* data, uint32_t count, player::CriticalSection* lock)
{
    if (count == 0)
        return false;
    std::optional<player::ScopedLock> hold;
    if (lock)
        hold.emplace(*lock);
    if (uint64_t(length_) + count > UINT32_MAX)
        return false;
    if (!bytes_ || length_ + count > capacity_) {
        uint32_t capacity = capacity_ ? capacity_ : kMinimumCapacity;
        while (capacity < length_ + count)
            capacity = capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2;
        auto grown = std::make_unique<uint8_t[]>(capacity);
        if (length_)
            std::memcpy(grown.get(), bytes_.get(), length_);
        bytes_ = std::move(grown);
        capacity_ = capacity;
        if (descriptor_.data)
            descriptor_.data = bytes_.get() + audioOffset_;
    }
    std::memcpy(bytes_.get() + length_, data, count);
    length_ += count;
    // A channel that ran dry on this sound plays silence until more bytes come: these.
    descriptor_.starved = 0;
    bufferCountdown_ -= int32_t(count);
    descriptor_.length = int32_t(length_ - audioOffset_);

    if (!buffering_) {
        bufferCountdown_ = kBufferCountdown;
        bufferTarget_ = heldMs() + bufferTime_;
    } else if (bufferCountdown_ <= 0 && heldMs() >= bufferTarget_) {
        buffering_ = false;
        bufferCountdown_ = kBufferCountdown;
        bufferTarget_ = heldMs() + bufferTime_;
    }

    bool id3Due = false;
    if (descriptor_.format == 0 && length_ >= 13) {
        if (audioOffset_ == 0) {
            legacy::Id3Reader tag;
            const int32_t tagSize = tag.readHeader(bytes_.get(), int32_t(std::min<uint32_t>(length_, INT32_MAX)));
            // An incomplete tag waits for the rest before any frame is looked for.
            if (tagSize == 0)
                return false;
            if (tagSize > 0) {
                audioOffset_ = frameScanOffset_ = uint32_t(tagSize) + (tag.hasFooter() ? 10 : 0);
                sampleTotal_ = 0;
                id3Due = tag.majorVersion() > 2;
            }
        }
        for (uint32_t at = audioOffset_; at + 4 <= length_; ++at) {
            display::MpegAudioFrame frame;
            if (!display::MpegAudioFrame::parse(bytes_.get() + at, frame))
                continue;
            mp3Rate_ = frame.sampleRate;
            descriptor_.format = kMp3Format;
            descriptor_.data = bytes_.get() + audioOffset_;
            descriptor_.length = int32_t(length_ - audioOffset_);
            break;
        }
    }
    return id3Due;
}

int64_t CompressedSoundBuffer::countMp3Frames()
{
    // Only whole frames count while data still arrives: the scan goes on from the first frame
    // not yet complete.
    const bool all = descriptor_.complete != 0;
    while (frameScanOffset_ + 4 <= length_) {
        display::MpegAudioFrame frame;
        if (!display::MpegAudioFrame::parse(bytes_.get() + frameScanOffset_, frame)) {
            ++frameScanOffset_;
            continue;
        }
        if (!all && frameScanOffset_ + uint32_t(frame.length) > length_)
            break;
        sampleTotal_ += frame.samples;
        frameScanOffset_ += uint32_t(frame.length);
    }
    if (mp3Rate_ == 44100 || mp3Rate_ == 0)
        return sampleTotal_;
    return int64_t(std::ceil(double(sampleTotal_) * 44100 / mp3Rate_));
}

void CompressedSoundBuffer::complete()
{
    descriptor_.complete = 1;
    if (const int64_t count = countMp3Frames())
        descriptor_.sampleCount = int32_t(std::min<int64_t>(count, kUnknownSampleCount - 1));
}

bool CompressedSoundBuffer::endsWithId3v1() const
{
    return legacy::Id3Version1::find(bytes_.get(), length_) != nullptr;
}

double CompressedSoundBuffer::heldMs()
{
    if (descriptor_.format == 0)
        return 0;
    return double(countMp3Frames()) / 44.1;
}

} // namespace api
