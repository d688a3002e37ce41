#include "platform/host/audio/AudioSource.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::host {

namespace {

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
}

uint16_t read16(const std::vector<uint8_t>& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

} // namespace

std::unique_ptr<AudioSource> AudioSource::forSpec(const std::string& spec, std::string& error)
{
    if (spec.empty() || spec == "tone")
        return std::make_unique<ToneSource>();
    auto source = std::make_unique<WavFileSource>();
    if (!source->load(spec, error))
        return nullptr;
    return source;
}

int16_t ToneSource::sampleAt(uint64_t index, uint32_t rate) const
{
    const double seconds = double(index) / rate;
    return int16_t(std::lrint(level_ * std::sin(2 * M_PI * 440 * seconds)));
}

bool WavFileSource::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "cannot read the WAV file " + path;
        return false;
    }
    uint32_t channels = 0;
    uint32_t bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = read32(bytes, at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            break;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            channels = read16(bytes, body + 2);
            rate_ = read32(bytes, body + 4);
            bits = read16(bytes, body + 14);
            if (read16(bytes, body) != 1 || bits != 16 || channels == 0 || rate_ == 0) {
                error = "the WAV file " + path + " is not 16-bit PCM";
                return false;
            }
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && channels > 0) {
            const size_t frames = size / (2 * channels);
            samples_.resize(frames);
            for (size_t i = 0; i < frames; ++i)
                samples_[i] = int16_t(read16(bytes, body + i * 2 * channels));
            return true;
        }
        at = body + size + (size & 1);
    }
    error = "the WAV file " + path + " has no PCM data";
    return false;
}

int16_t WavFileSource::sampleAt(uint64_t index, uint32_t rate) const
{
    const uint64_t at = index * rate_ / rate;
    return at < samples_.size() ? samples_[at] : 0;
}

} // namespace platform::host
