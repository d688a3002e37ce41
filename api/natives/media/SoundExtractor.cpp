#include "api/natives/media/SoundExtractor.h"

#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace api {

namespace {

namespace fmt = media::soundformat;

// Frames at 44.1 kHz per frame of the sound's rate.
int32_t rateFactor(uint32_t format) { return 1 << fmt::rateShift(format); }

} // namespace

SoundExtractor::SoundExtractor() : scratch_(new uint8_t[size_t(kStepFrames) * 4]) {}

SoundExtractor::~SoundExtractor() = default;

double SoundExtractor::lengthMs(const media::SoundData& sound, int32_t mp3Rate, int64_t framesSoFar,
                                int32_t contentVersion)
{
    if (sound.sampleCount != kUnknownSampleCount) {
        if (mp3Rate)
            return sound.sampleCount * 1000.0 / 44100;
        return double(sound.sampleCount) * rateFactor(sound.format) / 44.1;
    }
    if (sound.format == 0 || sound.complete)
        return 0;
    if (contentVersion < 10)
        return mp3Rate ? framesSoFar * 1000.0 / mp3Rate : 0;
    return framesSoFar / 44.1;
}

int64_t SoundExtractor::extract(media::SoundData& sound, double length, double startPosition, std::vector<float>& out)
{
    if (!sound.data || !media::SoundDecoder::isFormatSupported(sound.format) || !(length > 0))
        return 0;
    const int64_t start = startPosition < 0 ? position_ : int64_t(std::min(startPosition, 9.0e15));
    const int64_t wanted = int64_t(std::min(length, double(0x7FFFFFFF)));
    if (!decoder_ || start != position_) {
        if (!decoder_)
            decoder_ = media::SoundDecoder::create(fmt::codec(sound.format));
        if (!decoder_)
            return 0;
        decoder_->setup(&sound, true, false);
        decoder_->decode(nullptr, int32_t(std::min<int64_t>(start, INT32_MAX)), 0);
        position_ = start;
    }
    const int32_t factor = rateFactor(sound.format);
    const bool sixteen = fmt::sixteenBit(sound.format);
    const int channels = fmt::channels(sound.format);
    int64_t toDecode = wanted / factor;
    int64_t written = 0;
    while (toDecode > 0) {
        const int32_t ask = int32_t(std::min<int64_t>(toDecode, kStepFrames));
        const int32_t got = std::clamp(decoder_->decode(scratch_.get(), ask, 0), 0, ask);
        position_ += got;
        for (int32_t i = 0; i < got; ++i) {
            float sides[2];
            for (int side = 0; side < 2; ++side) {
                const int c = std::min(side, channels - 1);
                if (sixteen) {
                    int16_t value;
                    std::memcpy(&value, scratch_.get() + (size_t(i) * channels + c) * 2, 2);
                    sides[side] = value / 32768.0f;
                } else {
                    const int32_t value = int32_t(scratch_[size_t(i) * channels + c]) * 256 - 0x8000;
                    sides[side] = float(value) / 32768.0f;
                }
            }
            for (int32_t repeat = 0; repeat < factor; ++repeat) {
                out.push_back(sides[0]);
                out.push_back(sides[1]);
            }
        }
        written += int64_t(got) * factor;
        toDecode -= got;
        if (got < ask)
            break;
    }
    return written;
}

void SoundExtractor::reset()
{
    decoder_.reset();
    position_ = 0;
}

} // namespace api
