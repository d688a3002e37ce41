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

void SoundData::setFormat(uint32_t newFormat, int32_t dataLength, bool isNew, int32_t framesPerPacket, int32_t rateKhz)
{
    if (isNew) {
        *this = SoundData();
        format = newFormat;
    }
    const int shift = 3 - soundformat::rateIndex(format);
    switch (soundformat::codec(format)) {
    case soundformat::kUncompressed:
    case soundformat::kUncompressedLittleEndian:
        sampleCount = dataLength > 0 ? dataLength / soundformat::bytesPerFrame(format) : 1024 >> shift;
        break;
    case soundformat::kAdpcm:
        sampleCount = 2048 >> shift;
        break;
    case soundformat::kMp3:
    case soundformat::kAac:
        break;
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
        if (dataLength > 0) {
            sampleCount = dataLength / 64 * 256;
        } else if (soundformat::codec(format) == soundformat::kNellymoser16k) {
            sampleCount = 768;
        } else if (soundformat::codec(format) == soundformat::kNellymoser8k) {
            sampleCount = 256;
        } else {
            const int32_t rate = soundformat::rate(format);
            sampleCount = rate <= 11025 ? 256 : 512;
            if (rate > 20000)
                sampleCount *= 2;
            if (rate > 40000)
                sampleCount *= 2;
        }
        break;
    case soundformat::kG711Alaw:
    case soundformat::kG711Ulaw:
        sampleCount = 80 * framesPerPacket;
        break;
    case soundformat::kSpeex:
        sampleCount = (rateKhz < 9 ? 160 : 320) * framesPerPacket;
        break;
    default:
        sampleCount = 1024;
        break;
    }
}

} // namespace media
