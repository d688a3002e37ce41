#include "net/stream/AudioAdapter.h"

#include "media/sound/SoundDecoder.h"
#include "media/sound/VoicePcmConverter.h"
#include "net/stream/SampleQueues.h"

#include <algorithm>
#include <cstring>

namespace net::stream {

namespace fmt = media::soundformat;

namespace {

// 8,000 to 11,025 Hz and 16,000 to 22,050 Hz.
constexpr double kStretch = 1.378125;

// The frames the packet's bits hold: 4,096 to a block of a 22-bit head per channel and codes of 2-5
// bits, the last block possibly short. Counted from the packet, since the decoder reads on into
// the padding (a count from the rate alone cut packets of ffmpeg's and others' 4,096 to 1,024).
int32_t adpcmSamples(const uint8_t* data, int32_t length, int32_t channels)
{
    if (length < 1 || channels < 1)
        return 0;
    const int64_t codeBits = (data[0] >> 6) + 2;
    const int64_t bits = int64_t(length) * 8 - 2;
    const int64_t head = 22 * channels, step = codeBits * channels;
    const int64_t block = head + 4095 * step;
    const int64_t rest = bits % block;
    return int32_t(bits / block * 4096 + (rest >= head ? 1 + (rest - head) / step : 0));
}

} // namespace

AudioAdapter::AudioAdapter() = default;

AudioAdapter::~AudioAdapter()
{
    endPacket();
}

bool AudioAdapter::open(const StreamFormat& format, FormatDetails& details)
{
    if (format.outputMode != 2)
        return false;
    endPacket();
    format_ = format;
    details_ = details;
    setup();
    details = details_;
    return decoder_ != nullptr;
}

void AudioAdapter::setup()
{
    const uint32_t codec = uint32_t(format_.audioFormat) & 0xf0;
    decoder_ = media::SoundDecoder::create(codec);
    pcm_.clear();
    switch (codec) {
    case fmt::kNellymoser:
        pcm_.resize(2 * kPcmBufferSamples);
        details_.bytesPerSample = 2;
        details_.channels = 1;
        break;
    case fmt::kNellymoser8k:
    case fmt::kG711Alaw:
    case fmt::kG711Ulaw:
        details_.sampleRate = 11025;
        details_.bytesPerSample = 2;
        details_.channels = 1;
        pcm_.resize(2 * kPcmBufferSamples);
        if (codec != fmt::kNellymoser8k)
            details_.privateWord = 1;
        break;
    case fmt::kNellymoser16k:
    case fmt::kSpeex:
        details_.sampleRate = 22050;
        details_.bytesPerSample = 2;
        details_.channels = 1;
        pcm_.resize(2 * kPcmBufferSamples);
        if (codec == fmt::kSpeex)
            details_.privateWord = 1;
        break;
    case fmt::kAac:
        details_.sampleRate = 44100;
        details_.bytesPerSample = 2;
        details_.channels = 2;
        break;
    default:
        break;
    }
    bytesPerFrame_ = details_.channels * details_.bytesPerSample;
    firstPacket_ = true;
    input_ = media::SoundData();
    // A packet is a piece of one stream, never a whole sound: an MP3 frame at its end waits for
    // the next packet rather than for the guard bytes that end a sound, which would also empty
    // the bit reservoir the next frame draws on.
    input_.complete = 0;
    input_.format = codec | uint32_t(details_.rateIndex()) << 2 | (details_.bytesPerSample == 2 ? 2u : 0u)
                  | (details_.channels == 2 ? 1u : 0u);
    if (decoder_ && isBlockFormat())
        decoder_->setup(&input_, true, false);
    pcmProduced_ = pcmTaken_ = 0;
    unread_.clear();
    framesReadOfFirst_ = 0;
    opened_ = decoder_ != nullptr;
    flushed_ = false;
    draining_ = false;
}

bool AudioAdapter::isBlockFormat() const
{
    switch (uint32_t(format_.audioFormat) & 0xf0) {
    case fmt::kNellymoser16k:
    case fmt::kNellymoser8k:
    case fmt::kNellymoser:
    case fmt::kG711Alaw:
    case fmt::kG711Ulaw:
    case fmt::kSpeex:
        return true;
    default:
        return false;
    }
}

int32_t AudioAdapter::samplesPerPacket(const StreamSample& sample) const
{
    const int32_t data = sample.length - sample.headerLength;
    switch (uint32_t(format_.audioFormat) & 0xf0) {
    case fmt::kUncompressed:
    case fmt::kUncompressedLittleEndian: {
        const int32_t frame = fmt::bytesPerFrame(input_.format);
        return frame > 0 ? data / frame : 0;
    }
    case fmt::kAdpcm:
        return adpcmSamples(sample.payload + sample.headerLength, data, details_.channels);
    case fmt::kNellymoser16k:
    case fmt::kNellymoser8k:
    case fmt::kNellymoser:
        return data * 4;
    case fmt::kG711Alaw:
    case fmt::kG711Ulaw:
        // One byte a sample: packets of any length are heard whole.
        return data;
    case fmt::kSpeex:
        return 2560;
    default:
        return 0;
    }
}

bool AudioAdapter::pushSample(StreamSample* sample, bool)
{
    if (current_ || !decoder_)
        return false;
    if (sample->kind == StreamSample::kAudioFormatChange) {
        sample->release();
        return true;
    }
    if (sample->length < 1 || sample->kind != StreamSample::kAudio) {
        sample->release();
        return true;
    }
    current_ = sample;
    input_.data = sample->payload + 1;
    input_.length = sample->length - 1;
    input_.complete = 0;
    draining_ = false;
    if (!isBlockFormat()) {
        // An MP3 packet's frames are counted from their headers; the other formats say theirs.
        const bool mp3 = (uint32_t(format_.audioFormat) & 0xf0) == fmt::kMp3;
        decoder_->setup(&input_, firstPacket_, mp3);
        // The decoder owes nothing of packets before the last: frames it could not decode are
        // not waited for.
        while (!unread_.empty() && (firstPacket_ || unread_.size() > 1)) {
            unread_.pop_front();
            framesReadOfFirst_ = 0;
        }
        unread_.push_back({sample->decodeTime, mp3 ? input_.sampleCount : samplesPerPacket(*sample)});
    }
    firstPacket_ = false;
    flushed_ = false;
    return true;
}

void AudioAdapter::endOfInput()
{
    // A decoder holds the stream's last frame until it is told the sound is whole (an MP3 frame
    // decodes once the header after it has come): the end is told once that frame is read.
    if (draining_)
        return;
    if (decoder_ && !firstPacket_ && !isBlockFormat() && !input_.complete) {
        draining_ = true;
        return;
    }
    tellDrained();
}

void AudioAdapter::tellDrained()
{
    if (format_.events)
        format_.events->inputDrained(kFailAudio);
}

bool AudioAdapter::reconfigure(const StreamFormat& format, FormatDetails& details)
{
    const bool inPlace = decoder_ && format.audioFormat == format_.audioFormat
                      && details.sampleRate == details_.sampleRate && details.channels == details_.channels
                      && details.bytesPerSample == details_.bytesPerSample;
    if (!inPlace) {
        endPacket();
        open(format, details);
    } else {
        details = details_;
    }
    return true;
}

void AudioAdapter::seek(int32_t)
{
    if (flushed_ || !decoder_)
        return;
    // A packet cut short leaves nothing worth keeping: the next one starts the decoder afresh.
    endPacket();
    firstPacket_ = true;
    input_.complete = 0;
    draining_ = false;
    unread_.clear();
    framesReadOfFirst_ = 0;
    if ((uint32_t(format_.audioFormat) & 0xf0) != fmt::kAac)
        flushed_ = true;
    pcmProduced_ = pcmTaken_ = 0;
}

void AudioAdapter::endPacket()
{
    if (current_)
        current_->release();
    current_ = nullptr;
    input_.data = nullptr;
    input_.length = 0;
    pcmProduced_ = pcmTaken_ = 0;
}

bool AudioAdapter::readAudio(PcmRequest& request)
{
    request.bytes = 0;
    if (!decoder_ || firstPacket_)
        return false;
    if (!current_)
        return draining_ && readLastFrame(request);
    return isBlockFormat() ? readBlock(request) : readStream(request);
}

bool AudioAdapter::readLastFrame(PcmRequest& request)
{
    if (!input_.complete) {
        input_.data = nullptr;
        input_.length = 0;
        input_.complete = 1;
        decoder_->setup(&input_, false, false);
    }
    const int32_t frames = decoder_->decode(request.buffer, request.size / bytesPerFrame_, 0);
    if (frames > 0) {
        request.bytes = frames * bytesPerFrame_;
        request.time = stampFrames(frames);
        return true;
    }
    draining_ = false;
    tellDrained();
    return false;
}

int32_t AudioAdapter::stampFrames(int32_t frames)
{
    const int32_t rate = std::max(1, details_.sampleRate);
    auto timeAfter = [rate](const PacketFrames& packet, int32_t read) {
        return packet.time + int32_t(int64_t(read) * 1000 / rate);
    };
    // Frames beyond what the packets counted go on from the last time read.
    const int32_t time = unread_.empty() ? nextTime_ : timeAfter(unread_.front(), framesReadOfFirst_);
    nextTime_ = time;
    while (frames > 0 && !unread_.empty()) {
        const int32_t passed = std::min(frames, unread_.front().frames - framesReadOfFirst_);
        frames -= passed;
        framesReadOfFirst_ += passed;
        nextTime_ = timeAfter(unread_.front(), framesReadOfFirst_);
        if (framesReadOfFirst_ >= unread_.front().frames) {
            unread_.pop_front();
            framesReadOfFirst_ = 0;
        }
    }
    nextTime_ += int32_t(int64_t(frames) * 1000 / rate);
    return time;
}

bool AudioAdapter::readBlock(PcmRequest& request)
{
    const uint32_t codec = uint32_t(format_.audioFormat) & 0xf0;
    if (pcmProduced_ == 0) {
        const int32_t n = samplesPerPacket(*current_);
        if (n <= 0 || kPcmBufferSamples < n * bytesPerFrame_) {
            endPacket();
            return false;
        }
        input_.sampleCount = n;
        decoder_->setup(&input_, false, false);
        // A G.711 packet longer than the decoder's ring comes out of it in turns.
        int32_t frames = 0;
        for (int32_t got = 1; frames < n && got > 0; frames += got)
            got = std::max(0, decoder_->decode(reinterpret_cast<uint8_t*>(pcm_.data()) + frames * bytesPerFrame_, n - frames, 0));
        if (frames <= 0) {
            endPacket();
            return false;
        }
        if (codec != fmt::kNellymoser) {
            const auto stretched = int32_t(frames * kStretch);
            media::upsampleLinear(pcm_.data(), frames, stretched);
            frames = stretched;
        }
        pcmProduced_ = frames * bytesPerFrame_;
    }
    const int32_t bytes = std::min(request.size, pcmProduced_ - pcmTaken_);
    std::memcpy(request.buffer, reinterpret_cast<const uint8_t*>(pcm_.data()) + pcmTaken_, size_t(bytes));
    request.time = current_->decodeTime;
    request.bytes = bytes;
    pcmTaken_ += bytes;
    if (pcmTaken_ >= pcmProduced_)
        endPacket();
    return true;
}

bool AudioAdapter::readStream(PcmRequest& request)
{
    const int32_t perPacket = samplesPerPacket(*current_);
    const int32_t limit = (perPacket > 0 ? perPacket : kDefaultPacketLimit) - pcmTaken_ / bytesPerFrame_;
    const int32_t want = std::min(request.size / bytesPerFrame_, limit);
    // A packet read up to its count is over whatever the decoder still holds: asking for nothing
    // again would stall the stream.
    const int32_t frames = want > 0 ? decoder_->decode(request.buffer, want, 0) : 0;
    if (frames > 0) {
        request.bytes = frames * bytesPerFrame_;
        request.time = stampFrames(frames);
        pcmTaken_ += request.bytes;
        return true;
    }
    if (want <= 0 || !decoder_->references(current_->payload + 1, size_t(current_->length - 1)))
        endPacket();
    return false;
}

} // namespace net::stream
