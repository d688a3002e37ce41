#pragma once

#include "net/stream/MediaComponent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace net::stream {

// The decoded audio a pipeline holds ahead of the mixer: ten buffers of 4,096 bytes, one always
// held back, carrying PCM, gaps to be played as silence up to the next buffer's time, and format
// changes the reader reports as it reaches them. One writer (the audio thread), one reader (the
// mixer's pull).
class PcmRing
{
public:
    static constexpr int32_t kBuffers = 10;
    static constexpr int32_t kBufferBytes = 4096;

    explicit PcmRing(MediaComponentEvents* events) : events_(events) { reset(); }

    // The buffer being written, or a free one while more than one is free; null when full.
    uint8_t* acquire(int32_t& room);
    void commit(int32_t time, int32_t bytes);
    // False when no buffer is free for the marker.
    bool markGap(int32_t time);
    bool markFormatChange(int32_t time, const FormatDetails& details);
    bool hasFreeBuffer() const;
    // Bytes written; `time` gets the time of the first of them.
    int32_t read(uint8_t* destination, int32_t want, int32_t& time);
    // Everything goes back but the newest format change, which the reader meets first again.
    void flush();
    void reset();

    void setFormat(const FormatDetails& details);
    // What is read is scaled to this percentage of its level (100: as decoded; above 100 clips).
    void setVolume(int32_t percent) { volume_ = percent; }
    int32_t bytesPerSecond() const;
    int32_t bytesQueued() const;

private:
    enum State : int32_t { kData = 0, kGap = 1, kFormatChange = 2 };
    struct Buffer
    {
        State state = kData;
        int32_t time = 0;
        int32_t used = 0;
        // Read offset; for a gap, the silence already handed out.
        int64_t offset = 0;
        FormatDetails details;
        std::array<uint8_t, kBufferBytes> data {};
    };

    bool takeFree(int32_t& index);
    // Applies the volume to PCM of the reader's format.
    void scale(uint8_t* pcm, int32_t bytes) const;
    void recycle();

    mutable std::mutex lock_;
    MediaComponentEvents* events_;
    std::vector<Buffer> buffers_ = std::vector<Buffer>(kBuffers);
    std::deque<int32_t> free_;
    std::deque<int32_t> filled_;
    int32_t writing_ = -1;
    int32_t bytesPerSecond_ = 176400;
    int32_t frameBytes_ = 4;
    int32_t sampleBytes_ = 2;
    std::atomic<int32_t> volume_ {100};
};

} // namespace net::stream
