#include "api/natives/media/SampleDataDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace api {

SampleDataDecoder::SampleDataDecoder() : ring_(new int16_t[size_t(kRingFrames) * 2]()) {}

SampleDataDecoder::Delivery SampleDataDecoder::classify(uint32_t bytesWritten, uint32_t bufferLength)
{
    if (bytesWritten % 8 != 0 || bufferLength > kMaxBufferBytes)
        return Delivery::kInvalid;
    if (bytesWritten == 0)
        return Delivery::kNothing;
    return bytesWritten / 8 < kFullDeliveryFrames ? Delivery::kLast : Delivery::kMore;
}

int32_t SampleDataDecoder::availableLocked() const
{
    const int32_t available = writeIndex_ - readIndex_;
    return available < 0 ? available + capacity_ : available;
}

int32_t SampleDataDecoder::framesAvailable() const
{
    std::lock_guard hold(lock_);
    return availableLocked();
}

bool SampleDataDecoder::wantsMore() const
{
    std::lock_guard hold(lock_);
    return !done_ && availableLocked() < capacity_ - largestChunk_;
}

void SampleDataDecoder::markDone()
{
    std::lock_guard hold(lock_);
    done_ = true;
}

bool SampleDataDecoder::done() const
{
    std::lock_guard hold(lock_);
    return done_;
}

int64_t SampleDataDecoder::positionTotal() const
{
    std::lock_guard hold(lock_);
    int64_t total = int64_t(framesPlayed_) + availableLocked();
    if (startLag_ >= 1)
        total -= startLag_;
    return total;
}

int32_t SampleDataDecoder::framesPlayed() const
{
    std::lock_guard hold(lock_);
    return framesPlayed_;
}

int32_t SampleDataDecoder::capacity() const
{
    std::lock_guard hold(lock_);
    return capacity_;
}

void SampleDataDecoder::append(const uint8_t* floats, uint32_t frames, bool bigEndian, int32_t queueFrames)
{
    std::lock_guard hold(lock_);
    largestChunk_ = std::max<int32_t>(largestChunk_, int32_t(std::min<uint32_t>(frames, INT32_MAX)));
    const double grown = std::lrint(std::pow(std::max(0, largestChunk_ - 2048), 1.1727)) + 2.0 * largestChunk_;
    const int32_t target = int32_t(std::clamp(std::max(grown, double(queueFrames)), 0.0, double(kRingFrames)));
    const int32_t available = availableLocked();
    if (capacity_ == kUnsizedCapacity || capacity_ < target) {
        // The unread frames move to the front in order, so a larger ring never splits them.
        const int32_t newCapacity = std::max(target, std::min(available + 1, kRingFrames));
        if (capacity_ != kUnsizedCapacity && available > 0) {
            std::unique_ptr<int16_t[]> moved(new int16_t[size_t(kRingFrames) * 2]());
            for (int32_t i = 0; i < available; ++i) {
                const int32_t from = (readIndex_ + i) % capacity_;
                moved[size_t(i) * 2] = ring_[size_t(from) * 2];
                moved[size_t(i) * 2 + 1] = ring_[size_t(from) * 2 + 1];
            }
            ring_ = std::move(moved);
        }
        readIndex_ = 0;
        writeIndex_ = capacity_ == kUnsizedCapacity ? 0 : available;
        capacity_ = newCapacity;
    }
    // One slot stays free: a full ring must not look empty.
    const int32_t room = std::max(0, capacity_ - 1 - availableLocked());
    const int32_t taken = int32_t(std::min<uint32_t>(frames, uint32_t(room)));
    const uint8_t* at = floats;
    for (int32_t i = 0; i < taken; ++i) {
        for (int side = 0; side < 2; ++side) {
            uint8_t bytes[4];
            std::memcpy(bytes, at, 4);
            at += 4;
            if (bigEndian)
                std::reverse(bytes, bytes + 4);
            float value;
            std::memcpy(&value, bytes, 4);
            const long sample = std::lrint(double(value) * 32768.0);
            ring_[size_t(writeIndex_) * 2 + size_t(side)] = int16_t(std::clamp(sample, -32768L, 32767L));
        }
        writeIndex_ = (writeIndex_ + 1) % capacity_;
        --startLag_;
    }
}

void SampleDataDecoder::setup(media::SoundData* descriptor, bool reset, bool)
{
    SoundDecoder::setup(descriptor, reset, false);
    std::lock_guard hold(lock_);
    framesPlayed_ = 0;
    startLag_ = availableLocked();
    if (reset)
        waiting_ = false;
}

int32_t SampleDataDecoder::decode(void* output, int32_t frames, int)
{
    std::lock_guard hold(lock_);
    const int32_t available = availableLocked();
    if (frames <= 0 || (waiting_ && available == 0))
        return 0;
    if (available == 0) {
        // Starved: silence this time (never stale bytes), and the sound goes on, unless the
        // listeners are done and the ring has played out.
        if (done_)
            return 0;
        if (output)
            std::memset(output, 0, size_t(frames) * 4);
        framesPlayed_ += frames;
        return frames;
    }
    const int32_t count = std::min(frames, available);
    auto* out = static_cast<int16_t*>(output);
    for (int32_t copied = 0; copied < count;) {
        const int32_t run = std::min(count - copied, capacity_ - readIndex_);
        if (out)
            std::memcpy(out + size_t(copied) * 2, &ring_[size_t(readIndex_) * 2], size_t(run) * 4);
        readIndex_ = (readIndex_ + run) % capacity_;
        copied += run;
    }
    framesPlayed_ += count;
    return count;
}

bool SampleDataDecoder::sourceFinished() const
{
    std::lock_guard hold(lock_);
    return done_ && availableLocked() == 0;
}

} // namespace api
