#include "display/MpegAudioFrame.h"

namespace display {

bool MpegAudioFrame::parse(const uint8_t* header, MpegAudioFrame& frame)
{
    if (header[0] != 0xFF || header[1] < 0xE0)
        return false;
    const int version = (header[1] >> 3) & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layer = (header[1] >> 1) & 3; // 1 III, 2 II, 3 I
    const int bitrateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    const int padding = (header[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    static constexpr int16_t bitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int32_t rates[3] = {44100, 48000, 32000};

    const bool mpeg1 = version == 3;
    const int layerIndex = 3 - layer; // 0 I, 1 II, 2 III
    const int32_t bitrate = bitrates[mpeg1 ? 0 : 1][layerIndex][bitrateIndex] * 1000;
    frame.versionIndex = mpeg1 ? 0 : version == 2 ? 1 : 2;
    frame.sampleRate = rates[rateIndex] >> frame.versionIndex;
    frame.channels = (header[3] >> 6) == 3 ? 1 : 2;
    if (layerIndex == 0) {
        frame.samples = 384;
        frame.length = (12 * bitrate / frame.sampleRate + padding) * 4;
    } else {
        frame.samples = (layerIndex == 2 && !mpeg1) ? 576 : 1152;
        frame.length = (frame.samples / 8) * bitrate / frame.sampleRate + padding;
    }
    return frame.length >= 4;
}

int32_t MpegAudioFrame::findFirst(const uint8_t* bytes, int32_t length)
{
    for (int32_t at = 0; length - at >= 4; ++at) {
        MpegAudioFrame frame;
        if (!parse(bytes + at, frame))
            continue;
        const int64_t next = int64_t(at) + frame.length;
        if (next == length)
            return at;
        MpegAudioFrame following;
        if (length - next >= 4 && parse(bytes + next, following))
            return at;
    }
    return -1;
}

} // namespace display
