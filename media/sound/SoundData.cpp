#include "media/sound/SoundData.h"

#include "display/MpegAudioFrame.h"

#include <cmath>

namespace media {

namespace {

double mp3Frames(const SoundData& sound)
{
    double frames = 0;
    const int32_t rate = soundformat::rate(sound.format);
    for (int32_t at = 0; sound.length - at >= 4;) {
        display::MpegAudioFrame frame;
        if (!display::MpegAudioFrame::parse(sound.data + at, frame)) {
            ++at;
            continue;
        }
        frames += double(frame.samples) * rate / frame.sampleRate;
        at += frame.length;
    }
    return frames;
}

} // namespace

void SoundData::clampSampleCount()
{
    if (!data || length <= 0)
        return;
    switch (soundformat::codec(format)) {
    case soundformat::kUncompressed:
    case soundformat::kUncompressedLittleEndian:
        computedFrames = length / soundformat::bytesPerFrame(format);
        break;
    case soundformat::kAdpcm:
        computedFrames = double(int64_t(length) * 8 / ((data[0] >> 6) + 2) / soundformat::channels(format));
        break;
    case soundformat::kMp3:
        computedFrames = mp3Frames(*this);
        break;
    case 64:
    case 80:
    case 96:
        computedFrames = double(length) * 4;
        break;
    default:
        return;
    }
    if (double(sampleCount) > computedFrames)
        sampleCount = int32_t(std::lround(computedFrames));
}

} // namespace media
