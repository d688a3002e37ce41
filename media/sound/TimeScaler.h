#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// Changes the duration of 16-bit mono samples without changing their pitch: each window of
// input samples becomes a window of output samples, segments joined where they correlate best,
// with raised-cosine cross-fades. A factor above 1 plays faster.
class TimeScaler
{
public:
    static constexpr int32_t kInputCapacity = 3000;
    static constexpr int32_t kOutputCapacity = 6000;

    TimeScaler(int32_t sampleRate, double factor);
    ~TimeScaler();

    static int32_t windowForRate(int32_t sampleRate);

    void configure(int32_t sampleRate, double factor);
    void setFactor(double factor);
    // output count: in, the room; out, the samples written (or, when the room was too small,
    // the room needed: then nothing was consumed and the answer is false). matchOffset: the
    // offset at which the first scaled window joined (-1 for none).
    bool process(const int16_t* input, int32_t count, int16_t* output, int32_t& outputCount, bool flush,
                 int32_t& matchOffset);

    int32_t outputWindow() const { return window_; }
    int32_t inputWindow() const { return inputWindow_; }

private:
    void setLengths(int32_t outputLength, int32_t inputLength);
    void growStaging();
    // Scales one input window into one output window; answers the join offset.
    int32_t scaleWindow(const int16_t* input, int16_t* output, int32_t offsetHint);
    void compress(const double* input, int32_t& offset);
    void stretch(const double* input);
    // Appends input[from, to) cross-faded over length samples onto the work buffer's tail.
    void appendCrossFaded(const double* fadeOut, const double* fadeIn, int32_t length);

    int32_t sampleRate_ = 8000;
    int32_t window_ = 0;
    int32_t inputWindow_ = 0;
    int32_t carried_ = 0;
    std::unique_ptr<double[]> input_;
    // Samples built for output: the window to emit, then the carried overlap.
    std::vector<double> work_;
    std::unique_ptr<int16_t[]> staging_;
    int32_t stagingCapacity_ = 0;
    double factor_ = 1;
    int32_t staged_ = 0;
};

} // namespace media
