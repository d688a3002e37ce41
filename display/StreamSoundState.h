#pragma once

#include <cstdint>

namespace display {

// A timeline's sound transform in percent, as script sets it on a sprite: the volume of both outputs
// and the 2 x 2 mix of the inputs.
struct StreamSoundTransform {
    int32_t volume = 100;
    int32_t leftToLeft = 100;
    int32_t rightToLeft = 0;
    int32_t leftToRight = 0;
    int32_t rightToRight = 100;
};

// A timeline's stream sound: the head's format and the feeder's progress.
struct StreamSoundState {
    bool waitForData = false;
    bool ended = false;
    uint8_t playbackFormat = 11;
    uint8_t streamFormat = 0;
    uint16_t samplesPerBlock = 0;
    int32_t latencySeek = 0;
    int32_t samplesPerFrame = 0;
    bool streamedSoundLoad = false;
    int channel = 0;
    int32_t framesFed = 0;
    int32_t feedPosition = 0;
    StreamSoundTransform transform;

    uint8_t compression() const { return uint8_t(streamFormat >> 4); }
    // Rate code 0-3: 5.5, 11, 22, 44 kHz.
    int rateCode() const { return (streamFormat >> 2) & 3; }
};

} // namespace display
