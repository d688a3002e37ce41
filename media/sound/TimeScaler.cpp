#include "media/sound/TimeScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

namespace {

// Stretching never repeats a period longer than this fraction of a second.
constexpr int32_t kLowestPeriodHz = 60;

double fadeWeight(int32_t j, int32_t length) { return (std::cos(j * M_PI / length) + 1) / 2; }

int16_t emit(double sample) { return int16_t(std::clamp(std::trunc(sample), -32767.0, 32767.0)); }

} // namespace

TimeScaler::TimeScaler(int32_t sampleRate, double factor) : input_(new double[kInputCapacity])
{
    work_.reserve(kOutputCapacity);
    configure(sampleRate, factor);
}

TimeScaler::~TimeScaler() = default;

int32_t TimeScaler::windowForRate(int32_t rate)
{
    switch (rate) {
    case 8000:
    case 10000:
        return 270;
    case 11000:
    case 11025:
        return 360;
    case 12000:
        return 370;
    case 16000:
        return 510;
    case 22000:
    case 22050:
        return 730;
    case 44000:
        return 1200;
    case 44100:
        return 1480;
    default:
        return int32_t(rate / 30.625);
    }
}

void TimeScaler::configure(int32_t sampleRate, double factor)
{
    sampleRate_ = sampleRate;
    carried_ = 0;
    work_.clear();
    factor_ = factor;
    window_ = std::max(windowForRate(sampleRate), 1);
    setLengths(window_, std::clamp(int32_t(window_ * factor), 1, kInputCapacity));
    growStaging();
}

void TimeScaler::setFactor(double factor)
{
    factor_ = factor;
    setLengths(window_, std::clamp(int32_t(window_ * factor), 1, kInputCapacity));
    growStaging();
}

void TimeScaler::setLengths(int32_t outputLength, int32_t inputLength)
{
    if (outputLength != window_) {
        carried_ = 0;
        work_.clear();
    }
    window_ = outputLength;
    inputWindow_ = inputLength;
}

void TimeScaler::growStaging()
{
    const int32_t needed = inputWindow_ + 512;
    if (needed <= stagingCapacity_)
        return;
    staging_.reset(new int16_t[size_t(needed)]);
    stagingCapacity_ = needed;
    staged_ = 0;
}

bool TimeScaler::process(const int16_t* input, int32_t count, int16_t* output, int32_t& outputCount, bool flush,
                         int32_t& matchOffset)
{
    count = std::max(count, 0);
    const int32_t total = count + staged_;
    const int32_t tail = total % inputWindow_;
    const int32_t flushed = flush && tail > 0 ? int32_t(tail / factor_) : 0;
    const int32_t needed = window_ * (total / inputWindow_) + flushed;
    if (outputCount < needed) {
        outputCount = needed;
        return false;
    }
    matchOffset = -1;
    int32_t written = 0;
    auto scaleNext = [&](const int16_t* window) {
        const int32_t offset = scaleWindow(window, output + written, -1);
        if (matchOffset < 0)
            matchOffset = offset;
        written += window_;
    };
    // A lowered factor shrinks the input window and may leave more than one window staged.
    int32_t stagedUsed = 0;
    for (; staged_ - stagedUsed >= inputWindow_; stagedUsed += inputWindow_)
        scaleNext(staging_.get() + stagedUsed);
    if (stagedUsed > 0) {
        staged_ -= stagedUsed;
        std::memmove(staging_.get(), staging_.get() + stagedUsed, size_t(staged_) * 2);
    }
    int32_t used = 0;
    if (staged_ > 0 && staged_ + count >= inputWindow_) {
        used = inputWindow_ - staged_;
        std::memcpy(staging_.get() + staged_, input, size_t(used) * 2);
        scaleNext(staging_.get());
        staged_ = 0;
    }
    for (; count - used >= inputWindow_; used += inputWindow_)
        scaleNext(input + used);
    std::memcpy(staging_.get() + staged_, input + used, size_t(count - used) * 2);
    staged_ += count - used;
    if (flush && staged_ > 0) {
        std::fill(staging_.get() + staged_, staging_.get() + inputWindow_, int16_t(0));
        std::vector<int16_t> scaled(static_cast<size_t>(window_));
        scaleWindow(staging_.get(), scaled.data(), -1);
        std::memcpy(output + written, scaled.data(), size_t(flushed) * 2);
        staged_ = 0;
    }
    outputCount = needed;
    return true;
}

int32_t TimeScaler::scaleWindow(const int16_t* input, int16_t* output, int32_t offsetHint)
{
    for (int32_t i = 0; i < inputWindow_; ++i)
        input_[i] = input[i];
    int32_t offset = offsetHint;
    if (inputWindow_ > window_)
        compress(input_.get(), offset);
    else if (inputWindow_ < window_)
        stretch(input_.get());
    else
        work_.insert(work_.end(), input_.get(), input_.get() + inputWindow_);
    for (int32_t i = 0; i < window_; ++i)
        output[i] = emit(i < int32_t(work_.size()) ? work_[size_t(i)] : 0);
    work_.erase(work_.begin(), work_.begin() + std::min<ptrdiff_t>(window_, ptrdiff_t(work_.size())));
    carried_ = int32_t(work_.size());
    return offset;
}

void TimeScaler::appendCrossFaded(const double* fadeOut, const double* fadeIn, int32_t length)
{
    for (int32_t j = 0; j < length; ++j) {
        const double weight = fadeWeight(j, length);
        work_.push_back(weight * fadeOut[j] + (1 - weight) * fadeIn[j]);
    }
}

void TimeScaler::compress(const double* input, int32_t& offset)
{
    const int32_t length = inputWindow_;
    const int32_t carried = int32_t(work_.size());
    if (2 * window_ < length + carried && carried > 0) {
        if (offset < 0) {
            double best = -INFINITY;
            offset = 0;
            for (int32_t i = 0; i < length - window_; ++i) {
                double sum = 0;
                for (int32_t j = 0; j < carried && i + j < length; ++j)
                    sum += work_[size_t(j)] * input[i + j];
                if (sum > best) {
                    best = sum;
                    offset = i;
                }
            }
        }
        const int32_t fade = std::min(carried, length - offset);
        const std::vector<double> carriedSamples(work_.begin(), work_.begin() + fade);
        work_.clear();
        appendCrossFaded(carriedSamples.data(), input + offset, fade);
        work_.insert(work_.end(), input + offset + fade, input + length);
        return;
    }
    offset = 0;
    work_.insert(work_.end(), input, input + length);
}

void TimeScaler::stretch(const double* input)
{
    const int32_t length = inputWindow_;
    const int32_t carried = int32_t(work_.size());
    const double ratio = double(length) / window_;
    auto estimate = [&]() -> double {
        if (ratio >= 0.66)
            return window_ - length - carried;
        if (ratio >= 0.61)
            return (2.0 * length - window_) / 2;
        if (ratio >= 0.55)
            return (2.3 * length - window_) / 3.0;
        return (2.8 * length - window_) / 3.3;
    };
    if (window_ - length - carried < 1) {
        work_.insert(work_.end(), input, input + length);
        return;
    }
    // Finds the repetition period at or after the lag with the best autocorrelation.
    auto period = [&](double lag) {
        const int32_t from = std::clamp(int32_t(lag), 1, length - 1);
        int32_t best = from;
        double bestSum = -INFINITY;
        for (int32_t o = from; o < length; ++o) {
            double sum = 0;
            for (int32_t j = 0; o + j < length; ++j)
                sum += input[o + j] * input[j];
            if (sum > bestSum) {
                bestSum = sum;
                best = o;
            }
        }
        if (sampleRate_ / best < kLowestPeriodHz)
            best = from;
        return best;
    };
    double lag = estimate();
    int32_t o = period(lag);
    work_.insert(work_.end(), input, input + o);
    appendCrossFaded(input + o, input, length - o);
    work_.insert(work_.end(), input + (length - o), input + length);
    for (int attempt = 1; attempt < 3 && int32_t(work_.size()) < window_; ++attempt) {
        const double grown = attempt == 1 ? lag + (ratio >= 0.55 ? lag / 2.2 : lag * 0.3)
                                          : (ratio >= 0.55 ? 2 * lag : lag + 0.9 * lag);
        o = period(grown);
        const std::vector<double> tail(work_.end() - (length - o), work_.end());
        work_.resize(work_.size() - size_t(length - o));
        appendCrossFaded(tail.data(), input, length - o);
        work_.insert(work_.end(), input + (length - o), input + length);
        lag = grown;
    }
}

} // namespace media
