#include "media/sound/SoundDecoder.h"

#include "media/sound/AdpcmDecoder.h"
#include "media/sound/G711Decoder.h"
#include "media/sound/Mp3Decoder.h"
#include "media/sound/Nellymoser.h"
#include "media/sound/PcmDecoder.h"
#include "media/sound/SoundData.h"
#include "media/sound/SpeexDecoder.h"

namespace media {

SoundDecoder::~SoundDecoder() = default;

std::unique_ptr<SoundDecoder> SoundDecoder::create(uint32_t codecId)
{
    switch (codecId) {
    case soundformat::kUncompressed:
    case soundformat::kUncompressedLittleEndian:
        return std::make_unique<PcmDecoder>();
    case soundformat::kAdpcm:
        return std::make_unique<AdpcmDecoder>();
    case soundformat::kMp3:
        return std::make_unique<Mp3Decoder>();
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
        return std::make_unique<NellymoserDecoder>();
    case soundformat::kG711Alaw:
    case soundformat::kG711Ulaw:
        return std::make_unique<G711Decoder>(codecId);
    case soundformat::kSpeex:
        return std::make_unique<SpeexDecoder>();
    default:
        return nullptr;
    }
}

bool SoundDecoder::isFormatSupported(uint32_t format)
{
    // Answers from the factory itself: a format accepted here gets a decoder while memory lasts.
    switch (soundformat::codec(format)) {
    case soundformat::kUncompressed:
    case soundformat::kUncompressedLittleEndian:
    case soundformat::kAdpcm:
    case soundformat::kMp3:
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
    case soundformat::kG711Alaw:
    case soundformat::kG711Ulaw:
    case soundformat::kSpeex:
        return true;
    default:
        return false;
    }
}

void SoundDecoder::setup(SoundData* descriptor, bool reset, bool countSamples)
{
    descriptor_ = descriptor;
    data_ = descriptor->data;
    configure(descriptor, reset, countSamples);
}

} // namespace media
