#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"

#include <cstdint>

namespace display {

struct SoundEnvelopePoint {
    uint32_t position44 = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

// SOUNDINFO as kept by the movie: sync bits are 2 for SyncStop, 1 for SyncNoMultiple.
struct SoundInfo {
    static constexpr int maxEnvelopePoints = 8;
    uint8_t syncFlags = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    uint8_t envelopeCount = 0;
    SoundEnvelopePoint envelope[maxEnvelopePoints];
};

} // namespace display
