#pragma once

#include "media/sound/CodecMemory.h"
#include "media/sound/SoundDecoder.h"

#include <cstdint>

namespace media {

// The 8-bit logarithmic telephone codings (A-law and mu-law) and 16-bit linear samples.
namespace G711 {
uint8_t encodeAlaw(int16_t sample);
int16_t decodeAlaw(uint8_t code);
uint8_t encodeUlaw(int16_t sample);
int16_t decodeUlaw(uint8_t code);
} // namespace G711

// Hides lost packets by repeating the last pitch period of the recent output, fading out over
// five frames and cross-fading back when packets return. Real output runs 30 samples late so the
// end of the last real frame can still be blended into the first synthetic one.
class G711Concealer
{
public:
    static constexpr int kHistory = 990;
    static constexpr int kDelay = 30;

    void reset(int frameSize);
    void addToHistory(int16_t* frame);
    void conceal(int16_t* out);
    int frameSize() const { return frameSize_; }
    int lostFrames() const { return lostFrames_; }

private:
    int findPitch() const;
    void readPitchBuffer(int16_t* out, int count);
    void overlap(const int16_t* left, const int16_t* right, int16_t* out, int count) const;
    void attenuate(int16_t* out) const;
    void saveToHistory(int16_t* frame);

    int16_t lostFrames_ = 0;
    int16_t overlap_ = 0;
    int16_t pitchPosition_ = 0;
    int16_t pitch_ = 0;
    int16_t pitchLength_ = 0;
    int16_t* historyEnd_ = nullptr;
    int16_t* pitchStart_ = nullptr;
    int16_t historyCopy_[kHistory] = {};
    int16_t lastQuarter_[kDelay] = {};
    int16_t history_[kHistory] = {};
    int16_t frameSize_ = 0;
    double attenuationStep_ = 0;
    int16_t correlationLength_ = 640;
    int16_t searchStart_ = 700;
    int16_t searchRange_ = 40;
    int16_t maximumPitch_ = 60;
    int16_t overlapGrowth_ = 16;
};

// Codec ids 112 (A-law) and 128 (mu-law): 8 kHz mono, one byte a sample. Each packet passes
// through a ring so requests need not line up with packets.
class G711Decoder final : public SoundDecoder, public CodecAllocated
{
public:
    static constexpr int kRing = 1280;

    explicit G711Decoder(uint32_t codecId);

    int32_t decode(void* output, int32_t frames, int flags) override;
    int32_t conceal(void* output, int32_t frames) override;
    bool references(const void* address, size_t length) const override;

protected:
    void configure(SoundData* descriptor, bool reset, bool countSamples) override;

private:
    void takeInput();

    bool alaw_;
    uint8_t ring_[kRing] = {};
    int32_t readCount_ = 0;
    int32_t writePosition_ = -1;
    int32_t readPosition_ = 0;
    // Bytes of the current packet already in the ring: a packet larger than the room left goes
    // in over several calls.
    int32_t inputTaken_ = 0;
    G711Concealer concealer_;
};

} // namespace media
