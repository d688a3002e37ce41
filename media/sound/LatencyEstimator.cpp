#include "media/sound/LatencyEstimator.h"

#include "player/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

constexpr int32_t kWeights[LatencyEstimator::kSlots - 1] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
constexpr int32_t kWeightSum = 2582;

// Biased by 2^32 - 1 so a timestamp ahead of the tick still gives a positive offset.
double arrivalOffset(uint32_t timestamp)
{
    return double(player::getTickMs()) - double(timestamp) + 4294967295.0;
}

} // namespace

void LatencyEstimator::clearSlot(Slot& slot)
{
    slot = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
}

void LatencyEstimator::reset()
{
    filled_ = 0;
    for (Slot& slot : slots_)
        clearSlot(slot);
}

void LatencyEstimator::restartSlot()
{
    filled_ = 0;
    clearSlot(slots_[current_]);
}

void LatencyEstimator::markGap()
{
    Slot& slot = slots_[current_];
    slot.spread += slot.latest - slot.first;
    slot.latest = 0;
    slot.first = std::numeric_limits<double>::quiet_NaN();
}

void LatencyEstimator::add(uint32_t timestamp, int32_t durationMs)
{
    const double offset = arrivalOffset(timestamp);
    Slot& slot = slots_[current_];
    if (std::isnan(slot.first)) {
        slot.first = slot.latest = offset;
    } else {
        slot.latest = std::max(slot.latest, offset);
        if (slot.latest - slot.first + slot.spread > 2147483647.0) {
            filled_ = 0;
            clearSlot(slot);
        }
    }
    filled_ += durationMs;
    if (filled_ > slotSpan_) {
        current_ = (current_ + 1) % kSlots;
        filled_ = 0;
        clearSlot(slots_[current_]);
    }
}

uint32_t LatencyEstimator::estimate() const
{
    double sum = 0;
    for (int i = 1; i < kSlots; ++i) {
        const Slot& slot = slots_[(current_ + i) % kSlots];
        const double value =
            std::isnan(slot.first) ? double(minimum_) : std::max(double(minimum_), slot.latest - slot.first + slot.spread);
        sum += value * kWeights[i - 1];
    }
    const double mean = sum / kWeightSum;
    return uint32_t(std::min(std::max(double(minimum_), mean), double(maximum_)));
}

} // namespace media
