#pragma once

#include "media/sound/SoundData.h"

#include <cstdint>
#include <memory>

namespace media {

class SoundDecoder;
class SoundPlayer;
class StreamMessage;

// Stretches 16-bit samples in place from inputCount to outputCount by linear interpolation,
// working backwards so no input is overwritten before it is read. The buffer holds outputCount.
void upsampleLinear(int16_t* samples, int32_t inputCount, int32_t outputCount);

// Turns audio messages of the voice codecs (Nellymoser 8 and 16 kHz, G.711, Speex) into 16-bit
// mono PCM at 11025 or 22050 Hz, for outputs that take only the standard rates.
class VoicePcmConverter
{
public:
    // The player makes the decoders; without one the decoder factory does.
    explicit VoicePcmConverter(SoundPlayer* player = nullptr);
    ~VoicePcmConverter();
    VoicePcmConverter(const VoicePcmConverter&) = delete;
    VoicePcmConverter& operator=(const VoicePcmConverter&) = delete;

    void release();
    // The same message when nothing is converted; else a new one, the given one released.
    StreamMessage* convert(StreamMessage* message, bool& changed);

private:
    SoundPlayer* player_;
    std::unique_ptr<SoundDecoder> decoder_;
    SoundData descriptor_;
};

} // namespace media
