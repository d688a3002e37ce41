#pragma once

#include "platform/host/audio/AudioSink.h"

#include <cstdint>
#include <vector>

namespace platform::host::testing {

// Keeps the left channel of the host's mix.
class LeftChannelSink final : public AudioSink
{
public:
    explicit LeftChannelSink(std::vector<int16_t>& left) : left_(left) {}
    void write(const int16_t* samples, size_t frames) override
    {
        for (size_t i = 0; i < frames; ++i)
            left_.push_back(samples[i * 2]);
    }

private:
    std::vector<int16_t>& left_;
};

} // namespace platform::host::testing
