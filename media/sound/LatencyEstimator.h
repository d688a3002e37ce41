#pragma once

#include <cstdint>

namespace media {

// How much audio a stream player holds before playing: the spread of arrival offsets (local
// tick minus media timestamp) per slot of about ten seconds of audio, Fibonacci-weighted over the
// fifteen completed slots so that recent jitter counts most.
class LatencyEstimator
{
public:
    static constexpr int kSlots = 16;

    LatencyEstimator() { reset(); }

    void reset();
    // The stream's format changed: the current slot starts afresh.
    void restartSlot();
    // An empty message (a pause): offsets after it are measured afresh, the range so far is kept.
    void markGap();
    void add(uint32_t timestamp, int32_t durationMs);
    // Milliseconds to hold before output starts or resumes.
    uint32_t estimate() const;
    int32_t maximum() const { return maximum_; }

private:
    struct Slot
    {
        double first;
        double latest;
        double spread;
    };

    void clearSlot(Slot& slot);

    int32_t current_ = 0;
    int32_t filled_ = 0;
    int32_t slotSpan_ = 10000;
    int32_t minimum_ = 120;
    int32_t maximum_ = 3000;
    Slot slots_[kSlots] = {};
};

} // namespace media
