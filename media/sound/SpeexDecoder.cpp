#include "media/sound/SpeexDecoder.h"

#include "media/sound/SoundData.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// Fewer bits than this cannot hold a frame's header.
constexpr int kMinimumFrameBits = 20;
// A stream this far ahead of playback has stopped being decoded; start over from new packets.
constexpr int kMaximumBufferedBits = 10000;
// Input read at a time: well inside the bit buffer and the rule above.
constexpr int32_t kInputPieceBytes = 512;

} // namespace

struct SpeexDecoder::Codec : CodecAllocated
{
    void* state = nullptr;
    SpeexBits bits;

    Codec()
    {
        state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int enhance = 1;
        if (state)
            speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
        speex_bits_init(&bits);
    }
    ~Codec()
    {
        speex_bits_destroy(&bits);
        if (state)
            speex_decoder_destroy(state);
    }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
};

SpeexDecoder::SpeexDecoder() : codec_(new Codec) {}

SpeexDecoder::~SpeexDecoder() = default;

void SpeexDecoder::configure(SoundData*, bool reset, bool)
{
    inputTaken_ = false;
    inputOffset_ = 0;
    if (reset && codec_) {
        speex_bits_reset(&codec_->bits);
        readIndex_ = kFrameSamples;
    }
}

int32_t SpeexDecoder::decode(void* output, int32_t frames, int)
{
    if (!codec_ || !codec_->state)
        return 0;
    SpeexBits& bits = codec_->bits;
    // The input goes into the bit buffer a piece at a time: a whole sound of a movie would
    // overflow it and be thrown away by the rule below.
    auto takeInput = [&](bool newPacket) {
        const int32_t left = descriptor_ && data_ ? descriptor_->length - inputOffset_ : 0;
        const int32_t count = std::min(left, kInputPieceBytes);
        if (count <= 0)
            return false;
        const char* piece = reinterpret_cast<const char*>(data_) + inputOffset_;
        // Fewer bits than a frame left from the last packet are its end's padding: read before
        // the new packet they would be taken for the start of its first frame.
        if (newPacket && speex_bits_remaining(&bits) < kMinimumFrameBits)
            speex_bits_read_from(&bits, piece, count);
        else
            speex_bits_read_whole_bytes(&bits, piece, count);
        inputOffset_ += count;
        return true;
    };
    if (!inputTaken_)
        takeInput(true);
    inputTaken_ = true;

    auto* out = static_cast<int16_t*>(output);
    int32_t done = 0;
    while (done < frames) {
        if (readIndex_ >= kFrameSamples) {
            // A whole frame in the buffer before it is decoded.
            while (speex_bits_remaining(&bits) < kInputPieceBytes * 8 && takeInput(false)) {
            }
            if (speex_bits_remaining(&bits) < kMinimumFrameBits)
                break;
            std::memset(buffer_, 0, sizeof buffer_);
            if (speex_decode_int(codec_->state, &bits, buffer_) < 0)
                break;
            readIndex_ = 0;
        }
        const int32_t count = std::min(frames - done, kFrameSamples - readIndex_);
        if (out)
            std::memcpy(out + done, buffer_ + readIndex_, size_t(count) * 2);
        readIndex_ += count;
        done += count;
    }
    if (speex_bits_remaining(&bits) > kMaximumBufferedBits)
        speex_bits_reset(&bits);
    return done;
}

int32_t SpeexDecoder::conceal(void* output, int32_t frames)
{
    if (!codec_ || !codec_->state)
        return 0;
    speex_decode_int(codec_->state, nullptr, buffer_);
    readIndex_ = 0;
    const int32_t count = std::clamp(frames, 0, int32_t(kFrameSamples));
    if (output)
        std::memcpy(output, buffer_, size_t(count) * 2);
    readIndex_ = count;
    return count;
}

int32_t SpeexDecoder::activity() const
{
    int value = 100;
    if (codec_ && codec_->state)
        speex_decoder_ctl(codec_->state, SPEEX_GET_ACTIVITY, &value);
    return value;
}

} // namespace media
