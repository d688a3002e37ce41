#include "media/sound/TimeScaleFilter.h"

#include "media/sound/SoundData.h"
#include "media/sound/TimeScaler.h"

#include <algorithm>

namespace media {

namespace {

int16_t heldToSixteenBits(int32_t sample) { return int16_t(std::clamp(sample, -32767, 32767)); }

} // namespace

void TimeScaleFilter::toLeftRight(const int16_t* mid, const int16_t* side, size_t frames, int16_t* leftRight)
{
    for (size_t i = 0; i < frames; ++i) {
        leftRight[2 * i] = heldToSixteenBits(mid[i] + side[i]);
        leftRight[2 * i + 1] = heldToSixteenBits(mid[i] - side[i]);
    }
}

TimeScaleFilter::TimeScaleFilter() : mid_(size_t(kChunkFrames)), side_(size_t(kChunkFrames)) {}

TimeScaleFilter::~TimeScaleFilter() = default;

void TimeScaleFilter::scale(TimeScaler& engine, const int16_t* input, int32_t count, std::vector<int16_t>& output)
{
    const size_t base = output.size();
    // At a ratio of 1 or more a block yields at most its own length and one staged window.
    int32_t produced = count + engine.outputWindow();
    output.resize(base + size_t(produced));
    int32_t offset = -1;
    if (!engine.process(input, count, output.data() + base, produced, false, offset)) {
        output.resize(base + size_t(produced));
        engine.process(input, count, output.data() + base, produced, false, offset);
    }
    output.resize(base + size_t(produced));
}

int32_t TimeScaleFilter::filterSamples(int16_t* samples, int32_t frames, int32_t n, int32_t capacityBytes, uint32_t format)
{
    const int32_t rate = soundformat::codecRate(format);
    const bool stereo = soundformat::stereo(format);
    const int channels = stereo ? 2 : 1;
    const double ratio = n > 1 ? double(n) / double(n - 1) : 1.0;
    if (n <= 0 && !first_ && pending_.empty())
        return frames;

    if (first_ && (rate != rate_ || bool(second_) != stereo)) {
        first_.reset();
        second_.reset();
        // What is held is sound of the former format; it cannot lead a block of this one.
        pending_.clear();
    }
    if (!first_) {
        first_ = std::make_unique<TimeScaler>(rate, ratio);
        if (stereo)
            second_ = std::make_unique<TimeScaler>(rate, ratio);
        rate_ = rate;
        ratio_ = ratio;
    } else if (ratio != ratio_) {
        first_->setFactor(ratio);
        if (second_)
            second_->setFactor(ratio);
        ratio_ = ratio;
    }
    channels_ = channels;

    firstOut_.clear();
    secondOut_.clear();
    for (int32_t at = 0; at < std::max(frames, 0); at += kChunkFrames) {
        const int32_t count = std::min(kChunkFrames, frames - at);
        if (!stereo) {
            scale(*first_, samples + at, count, firstOut_);
            continue;
        }
        const int16_t* frame = samples + size_t(at) * 2;
        for (int32_t i = 0; i < count; ++i, frame += 2) {
            mid_[size_t(i)] = int16_t((frame[0] + frame[1]) / 2);
            side_[size_t(i)] = int16_t((frame[0] - frame[1]) / 2);
        }
        scale(*first_, mid_.data(), count, firstOut_);
        scale(*second_, side_.data(), count, secondOut_);
    }
    const size_t produced = stereo ? std::min(firstOut_.size(), secondOut_.size()) : firstOut_.size();

    // Held samples play first; whatever exceeds the room is held for the next block.
    const size_t room = size_t(std::max(capacityBytes, 0)) / (2 * size_t(channels));
    carry_.clear();
    size_t written = 0;
    auto put = [&](int16_t left, int16_t right) {
        int16_t* out = written < room ? samples + written * size_t(channels) : nullptr;
        if (!out) {
            carry_.push_back(left);
            if (stereo)
                carry_.push_back(right);
            return;
        }
        out[0] = left;
        if (stereo)
            out[1] = right;
        ++written;
    };
    for (size_t i = 0; i + size_t(channels) <= pending_.size(); i += size_t(channels))
        put(pending_[i], stereo ? pending_[i + 1] : 0);
    for (size_t i = 0; i < produced; ++i) {
        int16_t leftRight[2] = {firstOut_[i], 0};
        if (stereo)
            toLeftRight(&firstOut_[i], &secondOut_[i], 1, leftRight);
        put(leftRight[0], leftRight[1]);
    }
    pending_.swap(carry_);
    return int32_t(written);
}

int32_t TimeScaleFilter::drainOutput(int16_t* destination, int32_t capacity)
{
    const int32_t held = int32_t(pending_.size());
    if (!destination)
        return held;
    const int32_t moved = std::min(held, std::max(capacity, 0)) / channels_ * channels_;
    std::copy(pending_.begin(), pending_.begin() + moved, destination);
    pending_.erase(pending_.begin(), pending_.begin() + moved);
    return moved;
}

} // namespace media
