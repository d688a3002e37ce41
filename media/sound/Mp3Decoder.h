#pragma once

#include "media/sound/SoundDecoder.h"

#include <memory>

namespace media {

class MadSession;

// MPEG audio (layers I-III, MPEG-1, 2 and 2.5) to 16-bit frames at the descriptor's rate and
// channel count. Skips are deferred to the next real decode, which passes over whole MPEG frames
// by their headers and decodes only a warm-up margin before the target.
class Mp3Decoder final : public SoundDecoder
{
public:
    // Source frames decoded before a skip's target so the decoder's state has settled.
    static constexpr int32_t kWarmUpFrames = 4608;
    static constexpr int32_t kOutputBytes = 10240;

    Mp3Decoder();
    ~Mp3Decoder() override;

    void setup(SoundData* descriptor, bool reset, bool countSamples) override;
    int32_t decode(void* output, int32_t frames, int flags) override;
    int32_t status() const override { return status_; }
    bool references(const void* address, size_t length) const override;
    // Source frames decoded since the decoder was made: what skipping cost.
    int64_t sourceFramesDecoded() const { return sourceFramesDecoded_; }

private:
    int32_t frameLoop(uint8_t* output, int32_t frames);
    // Passes over whole MPEG frames from the read offset while they stay below targetFrames
    // source frames; answers the source frames passed over, or -1 when no header is found.
    int64_t passOverFrames(int64_t targetFrames);
    // Moves held source frames to output (null: dropped) at the descriptor's format; answers
    // the bytes produced.
    int32_t convert(uint8_t* output, int32_t wantedBytes);
    void clearConverter();

    double phase_ = 0;
    float ring_[32][2] = {};
    int ringNewest_ = 0;
    int32_t framesToSkip_ = 0;
    std::unique_ptr<MadSession> session_;
    int32_t readOffset_ = 0;
    int32_t heldBytes_ = 0;
    double sourceRate_ = 44100;
    int32_t sourceChannels_ = 2;
    int32_t lengthSeen_ = 0;
    int32_t status_ = 0;
    int64_t sourceFramesDecoded_ = 0;
    const uint8_t* dataSeen_ = nullptr;
    bool guardFed_ = false;
    std::unique_ptr<int16_t[]> held_;
};

} // namespace media
