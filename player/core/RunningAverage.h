#pragma once

#include <cstdint>

namespace player {

// The sum of the last eight samples of a frame timing; the first sample fills the window.
class RunningAverage
{
public:
    static constexpr int32_t kWindow = 8;

    // A non-zero limit below the sample discards it.
    void add(int32_t sample, int32_t limit)
    {
        if (limit != 0 && limit < sample)
            return;
        if (index_ == kWindow) {
            for (int32_t& slot : samples_)
                slot = sample;
            sum_ = sample * kWindow;
            index_ = 0;
            return;
        }
        sum_ += sample - samples_[index_];
        samples_[index_] = sample;
        index_ = (index_ + 1) % kWindow;
    }
    int32_t sum() const { return sum_; }
    bool empty() const { return index_ == kWindow; }

private:
    int32_t sum_ = 0;
    int32_t index_ = kWindow;
    int32_t samples_[kWindow] = {};
};

} // namespace player
