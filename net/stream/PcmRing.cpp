#include "net/stream/PcmRing.h"

#include <algorithm>
#include <cstring>

namespace net::stream {

void PcmRing::reset()
{
    std::lock_guard hold(lock_);
    free_.clear();
    filled_.clear();
    for (int32_t i = 0; i < kBuffers; ++i)
        free_.push_back(i);
    writing_ = -1;
}

bool PcmRing::takeFree(int32_t& index)
{
    // One buffer is always held back, so a marker never takes the writer's last room.
    if (free_.size() <= 1)
        return false;
    index = free_.front();
    free_.pop_front();
    buffers_[size_t(index)] = Buffer();
    return true;
}

uint8_t* PcmRing::acquire(int32_t& room)
{
    std::lock_guard hold(lock_);
    if (writing_ < 0 && !takeFree(writing_)) {
        room = 0;
        return nullptr;
    }
    room = kBufferBytes;
    return buffers_[size_t(writing_)].data.data();
}

void PcmRing::commit(int32_t time, int32_t bytes)
{
    std::lock_guard hold(lock_);
    if (writing_ < 0 || bytes <= 0)
        return;
    Buffer& buffer = buffers_[size_t(writing_)];
    buffer.state = kData;
    buffer.time = time;
    buffer.used = std::min(bytes, kBufferBytes);
    filled_.push_back(writing_);
    writing_ = -1;
}

bool PcmRing::markGap(int32_t time)
{
    std::lock_guard hold(lock_);
    int32_t index = -1;
    if (!takeFree(index))
        return false;
    buffers_[size_t(index)].state = kGap;
    buffers_[size_t(index)].time = time;
    filled_.push_back(index);
    return true;
}

bool PcmRing::markFormatChange(int32_t time, const FormatDetails& details)
{
    std::lock_guard hold(lock_);
    int32_t index = -1;
    if (!takeFree(index))
        return false;
    buffers_[size_t(index)].state = kFormatChange;
    buffers_[size_t(index)].time = time;
    buffers_[size_t(index)].details = details;
    filled_.push_back(index);
    return true;
}

bool PcmRing::hasFreeBuffer() const
{
    std::lock_guard hold(lock_);
    return writing_ >= 0 || free_.size() > 1;
}

void PcmRing::recycle()
{
    free_.push_back(filled_.front());
    filled_.pop_front();
}

void PcmRing::scale(uint8_t* pcm, int32_t bytes) const
{
    const int32_t volume = volume_.load();
    if (volume == 100)
        return;
    if (sampleBytes_ == 1) {
        // 8-bit samples are unsigned about 128.
        for (int32_t i = 0; i < bytes; ++i)
            pcm[i] = uint8_t(std::clamp(128 + (pcm[i] - 128) * volume / 100, 0, 255));
        return;
    }
    for (int32_t i = 0; i + 1 < bytes; i += 2) {
        const int32_t sample = int16_t(pcm[i] | pcm[i + 1] << 8);
        const int32_t scaled = std::clamp(sample * volume / 100, -32768, 32767);
        pcm[i] = uint8_t(scaled);
        pcm[i + 1] = uint8_t(scaled >> 8);
    }
}

int32_t PcmRing::read(uint8_t* destination, int32_t want, int32_t& time)
{
    std::lock_guard hold(lock_);
    int32_t written = 0;
    time = -1;
    while (written < want && !filled_.empty()) {
        Buffer& buffer = buffers_[size_t(filled_.front())];
        if (buffer.state == kFormatChange) {
            // PCM after the marker is of the new format: this read ends here.
            if (written > 0)
                break;
            if (events_)
                events_->reposition(buffer.time, buffer.details);
            bytesPerSecond_ = std::max(1, buffer.details.bytesPerSecond());
            frameBytes_ = std::max(1, buffer.details.bytesPerSample * buffer.details.channels);
            sampleBytes_ = buffer.details.bytesPerSample;
            recycle();
            break;
        }
        if (buffer.state == kGap) {
            if (filled_.size() < 2)
                break;
            const int32_t next = buffers_[size_t(filled_[1])].time;
            const int64_t total = next > buffer.time
                                    ? int64_t(next - buffer.time) * bytesPerSecond_ / 1000 / frameBytes_ * frameBytes_
                                    : 0;
            const int64_t piece = std::min<int64_t>(want - written, total - buffer.offset) / frameBytes_ * frameBytes_;
            if (piece > 0) {
                if (time < 0)
                    time = buffer.time + int32_t(buffer.offset * 1000 / bytesPerSecond_);
                // 8-bit PCM is unsigned: its silence is the midpoint.
                std::memset(destination + written, sampleBytes_ == 1 ? 0x80 : 0, size_t(piece));
                written += int32_t(piece);
                buffer.offset += piece;
            }
            if (buffer.offset >= total) {
                recycle();
                continue;
            }
            // Long silences move their start on so the count stays small.
            if (buffer.offset > bytesPerSecond_) {
                buffer.time += 1000;
                buffer.offset -= bytesPerSecond_;
            }
            if (piece <= 0)
                break;
            continue;
        }
        const int32_t piece = std::min<int32_t>(want - written, buffer.used - int32_t(buffer.offset));
        if (time < 0)
            time = buffer.time + int32_t(buffer.offset * 1000 / bytesPerSecond_);
        std::memcpy(destination + written, buffer.data.data() + buffer.offset, size_t(piece));
        scale(destination + written, piece);
        written += piece;
        buffer.offset += piece;
        if (buffer.offset >= buffer.used)
            recycle();
    }
    return written;
}

void PcmRing::flush()
{
    std::lock_guard hold(lock_);
    int32_t marker = -1;
    for (int32_t index : filled_)
        if (buffers_[size_t(index)].state == kFormatChange)
            marker = index;
    for (int32_t index : filled_)
        if (index != marker)
            free_.push_back(index);
    filled_.clear();
    if (marker >= 0)
        filled_.push_back(marker);
    if (writing_ >= 0)
        free_.push_back(writing_);
    writing_ = -1;
}

void PcmRing::setFormat(const FormatDetails& details)
{
    std::lock_guard hold(lock_);
    bytesPerSecond_ = std::max(1, details.bytesPerSecond());
    frameBytes_ = std::max(1, details.bytesPerSample * details.channels);
    sampleBytes_ = details.bytesPerSample;
}

int32_t PcmRing::bytesPerSecond() const
{
    std::lock_guard hold(lock_);
    return bytesPerSecond_;
}

int32_t PcmRing::bytesQueued() const
{
    std::lock_guard hold(lock_);
    int32_t bytes = 0;
    for (int32_t index : filled_)
        if (buffers_[size_t(index)].state == kData)
            bytes += buffers_[size_t(index)].used - int32_t(buffers_[size_t(index)].offset);
    return bytes;
}

} // namespace net::stream
