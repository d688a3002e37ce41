#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::host {

// Where the host's mix goes: 44100 Hz, 16-bit, stereo frames, in order.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual void write(const int16_t* samples, size_t frames) = 0;
};

} // namespace platform::host
