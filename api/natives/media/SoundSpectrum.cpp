#include "api/natives/media/SoundSpectrum.h"

#include <cmath>
#include <utility>
#include <vector>

namespace api {

namespace {

constexpr int kPoints = 2048;

// In-place radix-2 complex transform with a positive exponent over interleaved (re, im) floats;
// the twiddle factor advances by recurrence in double precision.
void transform(std::vector<float>& data)
{
    const int n = 2 * kPoints;
    for (int i = 1, j = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[size_t(j - 1)], data[size_t(i - 1)]);
            std::swap(data[size_t(j)], data[size_t(i)]);
        }
        int m = kPoints;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (int span = 2; span < n; span *= 2) {
        const int step = 2 * span;
        const double theta = 2 * M_PI / span;
        const double half = std::sin(0.5 * theta);
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 1; m < span; m += 2) {
            for (int i = m; i <= n; i += step) {
                const int j = i + span;
                const float tr = float(wr * data[size_t(j - 1)] - wi * data[size_t(j)]);
                const float ti = float(wr * data[size_t(j)] + wi * data[size_t(j - 1)]);
                data[size_t(j - 1)] = data[size_t(i - 1)] - tr;
                data[size_t(j)] = data[size_t(i)] - ti;
                data[size_t(i - 1)] += tr;
                data[size_t(i)] += ti;
            }
            const double previous = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + previous * wpi + wi;
        }
    }
}

} // namespace

int32_t SoundSpectrum::sourceIndex(int32_t j, int32_t stretchFactor)
{
    if (stretchFactor == 0)
        return 2 * j;
    if (stretchFactor <= 2)
        return j;
    return j / (stretchFactor - 1);
}

void SoundSpectrum::compute(const int16_t* left, const int16_t* right, bool fftMode, int32_t stretchFactor,
                            float* out)
{
    const int16_t* channels[2] = {left, right};
    for (int channel = 0; channel < 2; ++channel) {
        const int16_t* samples = channels[channel];
        float* values = out + channel * kValuesPerChannel;
        if (!fftMode) {
            for (int32_t j = 0; j < kValuesPerChannel; ++j)
                values[j] = float(samples[sourceIndex(j, stretchFactor)]) / 32768.0f;
            continue;
        }
        std::vector<float> points(2 * kPoints, 0.0f);
        for (int i = 0; i < kSnapshotFrames; ++i)
            points[size_t(2 * i)] = float(samples[i]) / 32768.0f;
        transform(points);
        for (int32_t j = 0; j < kValuesPerChannel; ++j) {
            float v = points[size_t(2 * sourceIndex(j, stretchFactor))];
            if (v > 0)
                v = std::log(v);
            else if (v < 0)
                v = std::log(-v);
            const float scaled = 0.25f * v;
            values[j] = scaled > 0 ? scaled : 0.0f;
        }
    }
}

} // namespace api
