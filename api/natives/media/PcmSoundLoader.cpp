#include "api/natives/media/PcmSoundLoader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace api {

namespace {

constexpr int kTaps = 32;
constexpr double kOutputRate = 44100;
constexpr int32_t kFirstLimitedVersion = 21;

// Once content of version 21 or later used the loader, every caller gets its limit.
std::atomic<bool> newLimitInForce {false};

// The windowed-sinc table: one row per phase plus a copy of row 0; each row sums to 1.
std::vector<float> filterTable(double sampleRate, int phases)
{
    const double cutoff = std::min(1.0, kOutputRate / sampleRate);
    std::vector<float> table(size_t(phases + 1) * kTaps);
    for (int p = 0; p < phases; ++p) {
        const double offset = double(p) / phases;
        float* row = &table[size_t(p) * kTaps];
        float sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = (k - 15) - offset;
            const double a = cutoff * x * 3.14159265;
            const double sinc = std::fabs(a) < 1.8e-08 ? 1.0 : std::sin(a) / a;
            const double half = 8 * std::sqrt(std::max(0.0, 1 - (x / 16) * (x / 16)));
            double term = 1;
            double window = 1;
            for (int j = 1;; ++j) {
                term = term * half / j;
                const double squared = term * term;
                window += squared;
                if (!(window * 1e-21 < squared))
                    break;
            }
            row[k] = float(sinc * window);
            sum += row[k];
        }
        for (int k = 0; k < kTaps; ++k)
            row[k] /= sum;
    }
    std::copy_n(table.begin(), kTaps, table.begin() + ptrdiff_t(phases) * kTaps);
    return table;
}

class SampleReader
{
public:
    SampleReader(const uint8_t* at, bool floats, bool bigEndian) : at_(at), floats_(floats), bigEndian_(bigEndian) {}

    float next()
    {
        const int size = floats_ ? 4 : 2;
        uint8_t bytes[4];
        std::memcpy(bytes, at_, size_t(size));
        at_ += size;
        if (bigEndian_)
            std::reverse(bytes, bytes + size);
        if (!floats_) {
            int16_t value;
            std::memcpy(&value, bytes, 2);
            return value;
        }
        float value;
        std::memcpy(&value, bytes, 4);
        return value * 32767.0f;
    }

private:
    const uint8_t* at_;
    bool floats_;
    bool bigEndian_;
};

} // namespace

int32_t PcmSoundLoader::parseFormat(const char* name, SampleFormat& format)
{
    if (name && std::strcmp(name, "float") == 0)
        format = SampleFormat::kFloat;
    else if (name && std::strcmp(name, "short") == 0)
        format = SampleFormat::kShort;
    else
        return 2005;
    return 0;
}

uint64_t PcmSoundLoader::outputFrames(const Request& request)
{
    return uint64_t(std::floor(request.samples * kOutputRate / request.sampleRate));
}

int32_t PcmSoundLoader::check(const Request& request)
{
    if (!(request.sampleRate > 1 && request.sampleRate <= 96000))
        return 2084;
    const bool limited = request.contentVersion >= kFirstLimitedVersion;
    if (limited)
        newLimitInForce = true;
    const uint64_t limit = newLimitInForce ? kLimitBytes : kOldLimitBytes;
    if (4 * outputFrames(request) > limit)
        return limited ? 3767 : kIgnored;
    const uint64_t needed = uint64_t(request.samples) * (request.stereo ? 2 : 1) * bytesPerSample(request.format);
    if (request.samples == 0 || request.bytesAvailable < needed)
        return 2084;
    return 0;
}

std::vector<int16_t> PcmSoundLoader::resample(const Request& request, const uint8_t* input)
{
    const uint64_t frames = outputFrames(request);
    std::vector<int16_t> out(size_t(frames) * 2, 0);
    const double rate = request.sampleRate;
    const long rounded = std::lround(rate);
    const bool filtered = rate != kOutputRate;
    const int phases = rounded == 44100 ? 1 : (rounded == 11025 || rounded == 22050 || rounded == 88200) ? 4 : 64;
    const std::vector<float> table = filtered ? filterTable(rate, phases) : std::vector<float>();
    // The single-row table has no phase step.
    const double rowScale = phases == 1 ? 0 : phases / kOutputRate;

    SampleReader reader(input, request.format == SampleFormat::kFloat, request.bigEndian);
    float ring[kTaps][2] = {};
    int newest = kTaps - 1;
    uint32_t left = request.samples;
    double accumulator = 0;
    for (uint64_t frame = 0; frame < frames; ++frame) {
        while (accumulator >= 0 && left > 0) {
            newest = (newest + 1) % kTaps;
            ring[newest][0] = reader.next();
            ring[newest][1] = request.stereo ? reader.next() : ring[newest][0];
            --left;
            accumulator -= kOutputRate;
        }
        if (accumulator >= 0)
            break;
        const int oldest = (newest + 1) % kTaps;
        float sample[2];
        if (!filtered) {
            sample[0] = ring[oldest][0];
            sample[1] = ring[oldest][1];
        } else {
            const long row = std::lrint(rowScale * (accumulator + kOutputRate));
            const float* coefficients = &table[size_t(std::clamp(row, 0L, long(phases))) * kTaps];
            sample[0] = sample[1] = 0;
            for (int k = 0; k < kTaps; ++k) {
                const float* at = ring[(oldest + k) % kTaps];
                sample[0] += at[0] * coefficients[k];
                sample[1] += at[1] * coefficients[k];
            }
        }
        for (int side = 0; side < 2; ++side)
            out[size_t(frame) * 2 + size_t(side)] = int16_t(std::clamp(std::lrintf(sample[side]), -32768L, 32767L));
        accumulator += rate;
    }
    return out;
}

} // namespace api
