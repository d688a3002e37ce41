#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::host {

// What the host's microphone hears: mono 16-bit samples on a time line that starts when the
// engine does. Input queues read it at their own rate.
class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // The sample at index / rate seconds.
    virtual int16_t sampleAt(uint64_t index, uint32_t rate) const = 0;

    // "tone" or empty: a steady tone; otherwise a 16-bit PCM WAV file (its first channel, then
    // silence). Null with a reason when the file cannot be read.
    static std::unique_ptr<AudioSource> forSpec(const std::string& spec, std::string& error);
};

// A 440 Hz sine at a fixed level.
class ToneSource final : public AudioSource
{
public:
    explicit ToneSource(int16_t level = 8000) : level_(level) {}
    int16_t sampleAt(uint64_t index, uint32_t rate) const override;

private:
    int16_t level_;
};

class WavFileSource final : public AudioSource
{
public:
    // False with a reason when the file is no 16-bit PCM WAV.
    bool load(const std::string& path, std::string& error);
    int16_t sampleAt(uint64_t index, uint32_t rate) const override;
    uint32_t rate() const { return rate_; }
    const std::vector<int16_t>& samples() const { return samples_; }

private:
    uint32_t rate_ = 44100;
    std::vector<int16_t> samples_;
};

} // namespace platform::host
