#pragma once

#include <cstdint>
#include <vector>

namespace api {

// Sound.loadPCMFromByteArray without the script objects: the argument checks and the polyphase
// resampler that turns float or 16-bit samples at any rate up to 96 kHz into 44.1 kHz 16-bit
// stereo frames.
class PcmSoundLoader
{
public:
    enum class SampleFormat { kFloat, kShort };

    struct Request
    {
        uint32_t samples = 0;
        SampleFormat format = SampleFormat::kFloat;
        bool stereo = true;
        double sampleRate = 44100;
        int32_t contentVersion = 0;
        // Bytes after the source array's position.
        uint64_t bytesAvailable = 0;
        bool bigEndian = true;
    };

    // check's answer for old content asking for too much: the call has no effect.
    static constexpr int32_t kIgnored = -1;
    // 4 x frames allowed for content of version 21 and later (1800 s at 44.1 kHz stereo).
    static constexpr uint64_t kLimitBytes = 317520000;
    static constexpr uint64_t kOldLimitBytes = 0x1FFFFFFF;

    // "float" or "short"; anything else is ArgumentError 2005 (answered), else 0.
    static int32_t parseFormat(const char* name, SampleFormat& format);
    // 0 when the request may proceed, else the error id (2084 bad rate, samples or bytes; 3767
    // too long) or kIgnored. Nothing is changed before this passes.
    static int32_t check(const Request& request);
    static uint64_t outputFrames(const Request& request);
    static uint32_t bytesPerSample(SampleFormat format) { return format == SampleFormat::kFloat ? 4 : 2; }
    // Frames of interleaved left and right samples; input holds the samples (check passed).
    static std::vector<int16_t> resample(const Request& request, const uint8_t* input);
};

} // namespace api
