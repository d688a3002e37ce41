#include "CodecHeapFuzz.h"
#include "SoundDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return fuzzSoundDecoder(media::soundformat::kSpeex, data, size);
}
