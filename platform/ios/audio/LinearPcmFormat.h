#pragma once

#include "platform/host/audio/AudioQueue.h"

#include <cstdint>

namespace platform {

// Packed signed linear PCM at the rate, with the channels and sample size of a sound format word
// (bit 0 stereo, bit 1 16-bit samples), one frame a packet.
at::AudioStreamBasicDescription linearPcmFormat(double sampleRate, uint32_t formatWord);

} // namespace platform
