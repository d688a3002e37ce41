#pragma once

#include <array>
#include <cstdint>

namespace net::stream {

// Bytes a stream received, by player-clock time, with the buffer-empty and buffer-ready marks of
// its server: the current and average rates of the stream information.
class ByteRateRing
{
public:
    enum Mark : uint16_t { kData = 0, kBufferEmpty = 31, kBufferReady = 32 };
    static constexpr int32_t kEntries = 512;

    void add(uint32_t time, uint64_t bytes, Mark mark = kData);
    // Bytes per second over the entries of the last two seconds.
    double currentRate(uint32_t now) const;
    // Bytes per second over the whole ring, leaving out the time between an empty and a ready mark.
    double averageRate(uint32_t now) const;
    double total() const { return total_; }

private:
    struct Entry
    {
        uint32_t time = 0;
        uint64_t bytes = 0;
        Mark mark = kData;
    };

    std::array<Entry, kEntries> entries_ {};
    uint32_t index_ = 0;
    double total_ = 0;
};

// The samples handed to the pipeline by their own timestamps: the rate the stream plays its bytes at.
class DecodeRateWindow
{
public:
    static constexpr int32_t kEntries = 256;

    void add(uint32_t timestamp, uint32_t bytes);
    // Bytes per stream second over the last entries; 0 when none came.
    double rate() const;

private:
    struct Entry
    {
        uint32_t timestamp = 0;
        uint32_t bytes = 0;
    };

    std::array<Entry, kEntries> entries_ {};
    uint32_t count_ = 0;
};

// The process's processor use and resident memory while a stream decodes: the quality line's
// averages. Read at most once a second of player clock, so a message costs a comparison.
class ProcessUsageSamples
{
public:
    static constexpr uint32_t kIntervalMs = 1000;

    // A sample entered the decode window at player clock `clock`.
    void sample(uint32_t clock);
    // The readings at `clock`: the process's processor time, the monotonic clock and its resident
    // bytes. The first only starts the interval.
    void add(uint32_t clock, uint64_t cpuMicroseconds, uint64_t monotonicNanoseconds, uint64_t residentBytes);

    // Percent of one processor over each interval, summed.
    double cpuSum() const { return cpuSum_; }
    // Resident kilobytes, summed.
    double memorySum() const { return memorySum_; }
    int32_t count() const { return count_; }

private:
    bool started_ = false;
    uint32_t lastClock_ = 0;
    uint64_t lastCpu_ = 0;
    uint64_t lastMonotonic_ = 0;
    double cpuSum_ = 0;
    double memorySum_ = 0;
    int32_t count_ = 0;
};

// Where the stream clock stands by the audio the mixer has pulled: samples out (at 44.1 kHz)
// after a timestamp, corrected when the pipeline's idea of the time drifts more than 50 ms away,
// and rebased every hour so that the count never overflows.
struct AudioClock
{
    static constexpr int32_t kDriftMs = 50;
    static constexpr int64_t kHourSamples = 158760000;
    static constexpr int32_t kHourMs = 3600000;

    int64_t samplesOut = 0;
    int32_t timestamp = 0;

    int32_t position() const { return int32_t(samplesOut * 10 / 441 + timestamp); }
    // After a pull of `frames` at the rate shift; `played` is the pipeline's position (0: none).
    // `channelSamples` is the channel's own count, rebased with this one.
    void advance(int32_t frames, int32_t rateShift, int32_t played, int64_t& channelSamples);
};

} // namespace net::stream
