#pragma once

#include <cstdint>

namespace display {

// The header of one MPEG audio frame (MPEG-1, 2 and 2.5, layers I to III).
struct MpegAudioFrame {
    int32_t length = 0;
    int32_t samples = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5.
    int32_t versionIndex = 0;

    // False unless the 4 bytes hold a valid frame header.
    static bool parse(const uint8_t* header, MpegAudioFrame& frame);
    // Offset of the first frame that is followed by another valid header or ends the data
    // exactly; -1 when there is none.
    static int32_t findFirst(const uint8_t* bytes, int32_t length);
};

} // namespace display
