#include "media/sound/VoicePcmConverter.h"

#include "media/sound/Nellymoser.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundPlayer.h"
#include "media/sound/StreamMessage.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Header bytes of the converted messages: uncompressed, 16-bit, mono at 11025 or 22050 Hz.
constexpr uint8_t kPcm11k = 6;
constexpr uint8_t kPcm22k = 10;
constexpr int32_t kSpeexMaximumSamples = 3528;
constexpr int32_t kNellymoserOutputPerBlock = 352;

bool isVoiceCodec(uint32_t codec)
{
    return codec == soundformat::kNellymoser16k || codec == soundformat::kNellymoser8k
        || codec == soundformat::kG711Alaw || codec == soundformat::kG711Ulaw || codec == soundformat::kSpeex;
}

} // namespace

void upsampleLinear(int16_t* samples, int32_t inputCount, int32_t outputCount)
{
    if (inputCount <= 0 || outputCount <= 0)
        return;
    samples[outputCount - 1] = samples[inputCount - 1];
    const double ratio = double(outputCount) / double(inputCount);
    for (int32_t i = outputCount - 2; i >= 1; --i) {
        const double x = i / ratio;
        const auto k = int32_t(std::floor(x));
        // Past a doubling the last position falls between the final input sample and nothing.
        const int32_t next = std::min(k + 1, inputCount - 1);
        samples[i] = int16_t(samples[k] + (x - k) * (samples[next] - samples[k]));
    }
}

VoicePcmConverter::VoicePcmConverter(SoundPlayer* player) : player_(player) {}

VoicePcmConverter::~VoicePcmConverter() = default;

void VoicePcmConverter::release()
{
    decoder_.reset();
}

StreamMessage* VoicePcmConverter::convert(StreamMessage* message, bool& changed)
{
    changed = false;
    const int32_t length = message->payloadSize();
    if (length < 1)
        return message;
    const uint8_t header = message->payload()[0];
    const uint32_t codec = header & 0xf0;
    if (!isVoiceCodec(codec))
        return message;

    if (decoder_ && soundformat::codec(descriptor_.format) != codec)
        decoder_.reset();
    if (!decoder_) {
        decoder_ = player_ ? player_->createSoundDecoder(codec) : SoundDecoder::create(codec);
        descriptor_ = SoundData();
        descriptor_.format = header;
        if (decoder_)
            decoder_->setup(&descriptor_, true, false);
    }
    if (!decoder_)
        return message;

    const bool nellymoser = codec == soundformat::kNellymoser16k || codec == soundformat::kNellymoser8k;
    const bool speex = codec == soundformat::kSpeex;
    const int32_t blocks = (length - 1) / Nellymoser::kBlockBytes;
    int64_t capacity = 0;
    uint8_t newHeader = kPcm11k;
    if (nellymoser) {
        capacity = int64_t(blocks) * kNellymoserOutputPerBlock;
        newHeader = codec == soundformat::kNellymoser8k ? kPcm11k : kPcm22k;
    } else if (speex) {
        capacity = kSpeexMaximumSamples;
        newHeader = kPcm22k;
    } else {
        capacity = int64_t(length - 1) * 88200 / 8000;
    }
    StreamMessage* converted = message->clone();
    if (!converted)
        return message;
    if (!converted->resizePayload(int32_t(1 + 2 * capacity))) {
        converted->release();
        return message;
    }

    uint8_t* out = converted->payload();
    out[0] = newHeader;
    auto* samples = reinterpret_cast<int16_t*>(out + 1);
    descriptor_.data = message->payload() + 1;
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    if (nellymoser) {
        descriptor_.sampleCount = blocks * Nellymoser::kBlockSamples;
        descriptor_.length = blocks * Nellymoser::kBlockBytes;
        decoder_->setup(&descriptor_, false, false);
        decoder_->decode(samples, blocks * Nellymoser::kBlockSamples, 0);
        inputCount = blocks * Nellymoser::kBlockSamples;
        outputCount = blocks * kNellymoserOutputPerBlock;
    } else {
        descriptor_.length = length - 1;
        decoder_->setup(&descriptor_, false, false);
        const int32_t wanted = speex ? kSpeexMaximumSamples : length - 1;
        inputCount = decoder_->decode(samples, wanted, 0);
        const int32_t rate = speex ? 16000 : 8000;
        const int32_t target = speex ? 22050 : 11025;
        outputCount = int32_t(int64_t(inputCount) * target / rate);
        // A failed resize keeps the earlier size: the stretch stays within what it holds.
        if (!converted->resizePayload(1 + 2 * outputCount))
            outputCount = std::min(outputCount, (converted->payloadSize() - 1) / 2);
        samples = reinterpret_cast<int16_t*>(converted->payload() + 1);
    }
    descriptor_.data = nullptr;
    descriptor_.length = 0;

    upsampleLinear(samples, inputCount, outputCount);
    message->release();
    changed = true;
    return converted;
}

} // namespace media
