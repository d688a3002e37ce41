#include "media/sound/AdpcmDecoder.h"

#include "media/sound/SoundData.h"

#include <algorithm>

namespace media {

namespace {

constexpr int16_t kStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
    449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767};

constexpr int8_t kIndex2[] = {-1, 2};
constexpr int8_t kIndex3[] = {-1, -1, 2, 4};
constexpr int8_t kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int8_t* kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

// Frames of a skip decoded into scratch per step: the scratch holds 1024 samples.
constexpr int32_t kScratchSamples = 1024;

} // namespace

AdpcmDecoder::AdpcmDecoder() : scratch_(new int16_t[kScratchSamples]) {}

AdpcmDecoder::~AdpcmDecoder() = default;

void AdpcmDecoder::configure(SoundData* descriptor, bool, bool)
{
    channels_ = soundformat::channels(descriptor->format);
    sixteenBit_ = soundformat::sixteenBit(descriptor->format);
    next_ = descriptor->data;
    end_ = descriptor->data ? descriptor->data + std::max(descriptor->length, 0) : nullptr;
    predictor_[0] = predictor_[1] = 0;
    index_[0] = index_[1] = 0;
    framesDecoded_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    codeSize_ = 0;
}

void AdpcmDecoder::refill()
{
    while (bitCount_ <= 24 && next_ < end_) {
        bits_ = (bits_ << 8) | *next_++;
        bitCount_ += 8;
    }
}

uint32_t AdpcmDecoder::readBits(int count)
{
    refill();
    if (bitCount_ < count)
        return 0;
    bitCount_ -= count;
    return (bits_ >> bitCount_) & ((1u << count) - 1);
}

int32_t AdpcmDecoder::readSignedBits(int count)
{
    const uint32_t value = readBits(count);
    const uint32_t sign = 1u << (count - 1);
    return int32_t(value ^ sign) - int32_t(sign);
}

void AdpcmDecoder::skipBits(int64_t count)
{
    const int64_t fromBuffer = std::min<int64_t>(count, bitCount_);
    bitCount_ -= int(fromBuffer);
    count -= fromBuffer;
    const int64_t bytes = std::min<int64_t>(count / 8, end_ - next_);
    next_ += bytes;
    count -= bytes * 8;
    if (count > 0 && next_ < end_) {
        refill();
        bitCount_ -= int(std::min<int64_t>(count, bitCount_));
    }
}

int32_t AdpcmDecoder::decodeFrames(int16_t* output, int32_t frames)
{
    const int8_t* indexTable = kIndexTables[codeSize_ - 2];
    const uint32_t signBit = 1u << (codeSize_ - 1);
    for (int32_t frame = 0; frame < frames; ++frame) {
        const bool header = framesDecoded_ % kBlockFrames == 0;
        // The padding after a packet's last block is no frame.
        if (bitCount_ + 8 * int64_t(end_ - next_) < int64_t(header ? 22 : codeSize_) * channels_)
            return frame;
        ++framesDecoded_;
        for (int channel = 0; channel < channels_; ++channel) {
            if (header) {
                predictor_[channel] = readSignedBits(16);
                index_[channel] = int32_t(readBits(6));
            } else {
                const uint32_t code = readBits(codeSize_);
                const uint32_t magnitude = code & (signBit - 1);
                int32_t step = kStepTable[std::clamp(index_[channel], 0, 88)];
                int32_t diff = 0;
                for (uint32_t bit = signBit >> 1; bit; bit >>= 1) {
                    if (magnitude & bit)
                        diff += step;
                    step >>= 1;
                }
                diff += step;
                if (code & signBit)
                    diff = -diff;
                predictor_[channel] = std::clamp(predictor_[channel] + diff, -32768, 32767);
                index_[channel] = std::clamp(index_[channel] + indexTable[magnitude], 0, 88);
            }
            *output++ = int16_t(predictor_[channel]);
        }
    }
    return frames;
}

int32_t AdpcmDecoder::decode(void* output, int32_t frames, int)
{
    if (!descriptor_ || !sixteenBit_ || frames <= 0)
        return 0;
    if (codeSize_ == 0)
        codeSize_ = int(readBits(2)) + 2;
    refill();
    if (exhausted() && bitCount_ < codeSize_)
        return 0;
    if (output)
        return decodeFrames(static_cast<int16_t*>(output), frames);
    // Skipping: decode up to a block boundary, pass over whole blocks by their bit count, and
    // decode the rest, so the decoder ends on the frame it would have reached by decoding.
    const int32_t perStep = kScratchSamples / channels_;
    int32_t left = frames;
    auto decodeAndDrop = [&](int32_t count) {
        while (count > 0) {
            const int32_t step = std::min(count, perStep);
            const int32_t decoded = decodeFrames(scratch_.get(), step);
            count -= step;
            left -= step;
            if (decoded < step)
                return;
        }
    };
    const int32_t intoBlock = int32_t(framesDecoded_ % kBlockFrames);
    if (intoBlock != 0)
        decodeAndDrop(std::min(left, kBlockFrames - intoBlock));
    const int32_t blocks = left / kBlockFrames;
    if (blocks > 0 && left > 0) {
        skipBits(int64_t(blocks) * (22 + int64_t(kBlockFrames - 1) * codeSize_) * channels_);
        framesDecoded_ += uint32_t(blocks) * kBlockFrames;
        left -= blocks * kBlockFrames;
    }
    decodeAndDrop(left);
    return frames;
}

} // namespace media
