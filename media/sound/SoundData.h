#pragma once

#include <cstdint>

namespace media {

// The sound format word: bit 0 stereo, bit 1 16-bit, bits 2-3 rate index (5512, 11025, 22050,
// 44100 Hz), bits 4-15 codec id. Its low byte is the movie format's sound-format byte.
namespace soundformat {

constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kAdpcm = 16;
constexpr uint32_t kMp3 = 32;
constexpr uint32_t kUncompressedLittleEndian = 48;
constexpr uint32_t kNellymoser16k = 64;
constexpr uint32_t kNellymoser8k = 80;
constexpr uint32_t kNellymoser = 96;
constexpr uint32_t kG711Alaw = 112;
constexpr uint32_t kG711Ulaw = 128;
constexpr uint32_t kAac = 160;
constexpr uint32_t kSpeex = 176;
constexpr uint32_t kDynamicSource = 256;
// 44100 Hz, 16-bit, stereo.
constexpr uint32_t kDeviceBits = 0xf;

constexpr uint32_t codec(uint32_t format) { return format & 0xfff0; }
constexpr bool stereo(uint32_t format) { return format & 1; }
constexpr bool sixteenBit(uint32_t format) { return format & 2; }
constexpr int channels(uint32_t format) { return stereo(format) ? 2 : 1; }
constexpr int rateIndex(uint32_t format) { return (format >> 2) & 3; }
// Doublings from the format's rate to 44100 Hz: positions in the mixer are in 44.1 kHz frames.
constexpr int rateShift(uint32_t format) { return 3 - rateIndex(format); }
constexpr int bytesPerFrame(uint32_t format) { return (sixteenBit(format) ? 2 : 1) * channels(format); }
constexpr int32_t rate(uint32_t format) { return rateIndex(format) == 0 ? 5512 : 11025 << (rateIndex(format) - 1); }
// The rate the codec itself runs at: the speech codecs fix theirs.
constexpr int32_t codecRate(uint32_t format)
{
    switch (codec(format)) {
    case kNellymoser8k:
    case kG711Alaw:
    case kG711Ulaw:
        return 8000;
    case kNellymoser16k:
    case kSpeex:
        return 16000;
    default:
        return rate(format);
    }
}

} // namespace soundformat

// What a sound is made of; owned by whoever owns the sound (a movie's sound character, a
// timeline's stream sound, a script sound, a net stream). Decoders and channels only point to it.
struct SoundData
{
    uint32_t format = 0;
    // Identifies the owner: stopping all channels of one owner compares it.
    const void* ownerKey = nullptr;
    // Frames of the whole sound at the format's rate.
    int32_t sampleCount = 0;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    // MP3: frames to drop at the start of the data.
    int32_t seekSamples = 0;
    // All data is present (a progressively loading sound gets it with its last byte).
    uint8_t complete = 1;
    // Set by the mixer when a decoder ran dry on an incomplete sound; the loader clears it.
    uint8_t starved = 0;
    // Stream sounds: frames per timeline frame; 0 for event sounds.
    int32_t framesPerBlock = 0;
    // Passed to the decoder's set-up as its count-samples flag by streaming channels.
    intptr_t countOnSetup = 0;
    double computedFrames = 0;

    void setSamples(const uint8_t* samples) { data = samples; }

    // Lowers the sample count to what the data can really give (never raises it).
    void clampSampleCount();
    // A stream message's format: a new format resets the descriptor and takes the word, then the
    // sample count becomes the samples of one packet of dataLength bytes (frames per packet and
    // the rate in kHz serve the telephone and Speex codecs).
    void setFormat(uint32_t newFormat, int32_t dataLength, bool isNew, int32_t framesPerPacket, int32_t rateKhz);
};

} // namespace media
