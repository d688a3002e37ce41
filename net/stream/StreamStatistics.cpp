#include "net/stream/StreamStatistics.h"

#include "platform/host/core/SystemClock.h"
#include "platform/host/darwin/ProcessUsage.h"

#include <algorithm>
#include <cstdlib>

namespace net::stream {

namespace {

constexpr uint32_t kCurrentWindowMs = 2000;
constexpr uint32_t kSecond = 1000;

} // namespace

void ByteRateRing::add(uint32_t time, uint64_t bytes, Mark mark)
{
    // A buffer-empty mark never takes the last slot before the ring wraps: a filler goes first.
    if (mark == kBufferEmpty && ((index_ + 1) & (kEntries - 1)) == kEntries - 1)
        entries_[++index_ & (kEntries - 1)] = Entry {time, 0, kData};
    entries_[++index_ & (kEntries - 1)] = Entry {time, bytes, mark};
    total_ += double(bytes);
}

double ByteRateRing::currentRate(uint32_t now) const
{
    double sum = 0;
    uint32_t oldest = 0, newest = 0;
    bool any = false;
    for (const Entry& entry : entries_) {
        if (entry.mark != kData || entry.time == 0 || now - entry.time >= kCurrentWindowMs)
            continue;
        sum += double(entry.bytes);
        oldest = any ? std::min(oldest, entry.time) : entry.time;
        newest = any ? std::max(newest, entry.time) : entry.time;
        any = true;
    }
    if (sum <= 0)
        return 0;
    const uint32_t start = now - oldest < kSecond ? now - kSecond : oldest;
    const uint32_t end = std::max(newest, now);
    const uint32_t span = end - start;
    return sum * 1000 / (span ? span : kSecond);
}

double ByteRateRing::averageRate(uint32_t now) const
{
    double sum = 0;
    uint32_t smallest = 0, largest = 0, leftOut = 0, emptyAt = 0, readyAt = 0;
    bool any = false;
    for (const Entry& entry : entries_) {
        if (entry.time == 0)
            continue;
        const uint32_t f = entry.time;
        smallest = any ? std::min(smallest, f) : f;
        largest = any ? std::max(largest, f) : f;
        any = true;
        sum += double(entry.bytes);
        if (entry.mark == kBufferReady) {
            if (emptyAt && emptyAt < f)
                leftOut += f - emptyAt;
            if (!emptyAt)
                readyAt = f;
            emptyAt = 0;
        } else if (entry.mark == kBufferEmpty) {
            if (f < readyAt)
                leftOut += readyAt - f;
            else
                emptyAt = f;
            readyAt = 0;
        }
    }
    if (sum <= 0)
        return 0;
    if (largest == smallest || largest - smallest == leftOut)
        return currentRate(now);
    return sum * 1000 / (largest - smallest - leftOut);
}

void DecodeRateWindow::add(uint32_t timestamp, uint32_t bytes)
{
    entries_[count_++ % kEntries] = Entry {timestamp, bytes};
}

double DecodeRateWindow::rate() const
{
    const uint32_t used = std::min<uint32_t>(count_, kEntries);
    if (used == 0)
        return 0;
    double sum = 0;
    uint32_t smallest = entries_[0].timestamp, largest = smallest;
    for (uint32_t i = 0; i < used; ++i) {
        sum += entries_[i].bytes;
        smallest = std::min(smallest, entries_[i].timestamp);
        largest = std::max(largest, entries_[i].timestamp);
    }
    return sum * 1000 / (largest != smallest ? largest - smallest : kSecond);
}

void ProcessUsageSamples::sample(uint32_t clock)
{
    if (started_ && clock - lastClock_ < kIntervalMs)
        return;
    add(clock, platform::darwin::processCpuMicroseconds(), platform::host::SystemClock::realMonotonicNanoseconds(),
        platform::darwin::residentBytes());
}

void ProcessUsageSamples::add(uint32_t clock, uint64_t cpuMicroseconds, uint64_t monotonicNanoseconds, uint64_t residentBytes)
{
    const bool measured = started_ && monotonicNanoseconds > lastMonotonic_;
    if (measured) {
        cpuSum_ += double(cpuMicroseconds - std::min(cpuMicroseconds, lastCpu_)) * 1000 * 100 / double(monotonicNanoseconds - lastMonotonic_);
        memorySum_ += double(residentBytes) / 1024;
        ++count_;
    }
    if (measured || !started_) {
        started_ = true;
        lastClock_ = clock;
        lastCpu_ = cpuMicroseconds;
        lastMonotonic_ = monotonicNanoseconds;
    }
}

void AudioClock::advance(int32_t frames, int32_t rateShift, int32_t played, int64_t& channelSamples)
{
    const int64_t drift = samplesOut * 10 / 441 + timestamp - played;
    if (std::llabs(drift) > kDriftMs && played != 0)
        timestamp -= int32_t(drift);
    samplesOut += int64_t(frames) << rateShift;
    if (samplesOut > kHourSamples) {
        samplesOut -= kHourSamples;
        channelSamples -= kHourSamples;
        timestamp += kHourMs;
    }
}

} // namespace net::stream
