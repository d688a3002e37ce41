#include "media/sound/Mp3Decoder.h"

#include "display/MpegAudioFrame.h"
#include "media/sound/MadSession.h"
#include "media/sound/SoundData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

namespace {

// The decoding library needs this many bytes past the last frame to decode it.
constexpr uint8_t kGuardBytes[8] = {};

} // namespace

Mp3Decoder::Mp3Decoder() : session_(new MadSession), held_(new int16_t[kOutputBytes / 2]) {}

Mp3Decoder::~Mp3Decoder() = default;

bool Mp3Decoder::references(const void* address, size_t length) const
{
    return session_ && session_->references(address, length);
}

void Mp3Decoder::clearConverter()
{
    phase_ = 0;
    std::memset(ring_, 0, sizeof ring_);
    ringNewest_ = 0;
}

void Mp3Decoder::setup(SoundData* descriptor, bool reset, bool countSamples)
{
    descriptor_ = descriptor;
    data_ = descriptor->data;
    framesToSkip_ = descriptor->seekSamples;
    if (session_) {
        dataSeen_ = descriptor->data;
        lengthSeen_ = descriptor->length;
        readOffset_ = 0;
        guardFed_ = false;
        if (reset) {
            session_->reset();
            heldBytes_ = 0;
        }
    }
    double total = 0;
    if (descriptor->data && descriptor->length > 4) {
        sourceRate_ = -1;
        if (descriptor->framesPerBlock) {
            sourceRate_ = soundformat::rate(descriptor->format);
            sourceChannels_ = soundformat::channels(descriptor->format);
            total = descriptor->sampleCount;
        } else {
            for (int32_t at = 0; descriptor->length - at >= 4;) {
                display::MpegAudioFrame frame;
                if (!display::MpegAudioFrame::parse(descriptor->data + at, frame)) {
                    ++at;
                    continue;
                }
                if (sourceRate_ < 0) {
                    sourceRate_ = frame.sampleRate;
                    sourceChannels_ = frame.channels;
                } else if (frame.sampleRate != sourceRate_) {
                    break;
                }
                total += frame.samples;
                if (!countSamples)
                    break;
                at += frame.length;
            }
        }
    }
    if (reset)
        clearConverter();
    if (countSamples && sourceRate_ > 0)
        descriptor->sampleCount = int32_t(std::lrint(total * soundformat::rate(descriptor->format) / sourceRate_));
    status_ = 0;
}

int32_t Mp3Decoder::decode(void* output, int32_t frames, int)
{
    if (!output) {
        framesToSkip_ += std::max(frames, 0);
        return frames;
    }
    if (framesToSkip_ > 0) {
        const int32_t skipped = frameLoop(nullptr, framesToSkip_);
        framesToSkip_ -= std::min(skipped, framesToSkip_);
        if (framesToSkip_ > 0)
            return 0;
    }
    const int32_t produced = frameLoop(static_cast<uint8_t*>(output), frames);
    framesToSkip_ = 0;
    return produced;
}

int64_t Mp3Decoder::passOverFrames(int64_t targetFrames)
{
    const SoundData& sound = *descriptor_;
    int64_t passed = 0;
    while (sound.length - readOffset_ >= 4) {
        display::MpegAudioFrame frame;
        if (!display::MpegAudioFrame::parse(sound.data + readOffset_, frame)) {
            int32_t at = readOffset_ + 1;
            while (sound.length - at >= 4 && !display::MpegAudioFrame::parse(sound.data + at, frame))
                ++at;
            if (sound.length - at < 4)
                return -1;
            readOffset_ = at;
        }
        if (passed + frame.samples > targetFrames || readOffset_ + frame.length > sound.length)
            break;
        readOffset_ += frame.length;
        passed += frame.samples;
    }
    return passed;
}

int32_t Mp3Decoder::convert(uint8_t* output, int32_t wantedBytes)
{
    const int outChannels = soundformat::channels(descriptor_->format);
    const double outRate = soundformat::rate(descriptor_->format);
    const int32_t sourceFrameBytes = 2 * sourceChannels_;
    if (outRate == sourceRate_ && outChannels == sourceChannels_) {
        const int32_t bytes = std::min(wantedBytes, heldBytes_) / sourceFrameBytes * sourceFrameBytes;
        if (output)
            std::memcpy(output, held_.get(), size_t(bytes));
        heldBytes_ -= bytes;
        std::memmove(held_.get(), reinterpret_cast<uint8_t*>(held_.get()) + bytes, size_t(heldBytes_));
        return bytes;
    }
    const int32_t sourceFrames = heldBytes_ / sourceFrameBytes;
    const int32_t outFrameBytes = 2 * outChannels;
    const int32_t wantedFrames = wantedBytes / outFrameBytes;
    // The filter stage is inert: equal rates take the newest ring frame, others the one 32 back.
    const int lag = outRate == sourceRate_ ? 0 : 31;
    int32_t consumed = 0;
    int32_t produced = 0;
    while (produced < wantedFrames) {
        while (phase_ >= 0 && consumed < sourceFrames) {
            phase_ -= outRate;
            const int16_t* frame = held_.get() + consumed * sourceChannels_;
            ringNewest_ = (ringNewest_ + 1) & 31;
            ring_[ringNewest_][0] = frame[0];
            ring_[ringNewest_][1] = frame[sourceChannels_ - 1];
            ++consumed;
        }
        if (phase_ >= 0)
            break;
        const float* frame = ring_[(ringNewest_ - lag) & 31];
        if (output) {
            auto* samples = reinterpret_cast<int16_t*>(output) + produced * outChannels;
            for (int channel = 0; channel < outChannels; ++channel)
                samples[channel] = int16_t(std::clamp(std::lrint(frame[channel]), -32768L, 32767L));
        }
        ++produced;
        phase_ += sourceRate_;
    }
    heldBytes_ -= consumed * sourceFrameBytes;
    std::memmove(held_.get(), held_.get() + consumed * sourceChannels_, size_t(heldBytes_));
    return produced * outFrameBytes;
}

int32_t Mp3Decoder::frameLoop(uint8_t* output, int32_t frames)
{
    if (!session_ || frames <= 0) {
        status_ = MadSession::kError;
        return 0;
    }
    SoundData& sound = *descriptor_;
    if (sound.data != dataSeen_) {
        session_->rebase(dataSeen_, lengthSeen_, sound.data);
        dataSeen_ = sound.data;
    }
    lengthSeen_ = sound.length;
    const int32_t bytesPerFrame = soundformat::bytesPerFrame(sound.format);
    const double outRate = soundformat::rate(sound.format);
    int64_t wanted = int64_t(frames) * bytesPerFrame;
    int64_t produced = 0;
    auto passOver = [&](int64_t sourceTarget) -> bool {
        const int64_t passed = passOverFrames(sourceTarget);
        if (passed < 0)
            return false;
        const int64_t bytes = std::lrint(passed * outRate / sourceRate_) * bytesPerFrame;
        wanted -= bytes;
        produced += bytes;
        return true;
    };
    if (!output && sound.length - readOffset_ > 3 && sourceRate_ > 0) {
        if (!passOver(std::lrint(frames * sourceRate_ / outRate) - kWarmUpFrames))
            return 0;
        heldBytes_ = 0;
        session_->reset();
    }
    auto take = [&]() {
        const int32_t bytes = convert(output ? output + produced : nullptr, int32_t(std::min<int64_t>(wanted, INT32_MAX)));
        produced += bytes;
        wanted -= bytes;
    };
    take();
    auto* held = reinterpret_cast<uint8_t*>(held_.get());
    while (wanted > 0 && session_) {
        int32_t bytes = 0;
        int32_t rate = 0;
        int32_t channels = 0;
        const MadSession::Status result = session_->decodeFrame(
            reinterpret_cast<int16_t*>(held + heldBytes_), kOutputBytes - heldBytes_, bytes, rate, channels);
        status_ = result;
        if (rate > 0 && rate != sourceRate_)
            sourceRate_ = rate;
        if (channels > 0 && channels != sourceChannels_)
            sourceChannels_ = channels;
        if (result == MadSession::kDecoded) {
            sourceFramesDecoded_ += bytes / (2 * std::max(channels, 1));
            heldBytes_ += bytes;
            const int32_t before = heldBytes_;
            take();
            // A full buffer that the converter cannot move means nothing more will come.
            if (bytes == 0 && heldBytes_ == before && heldBytes_ >= kOutputBytes - 4 * 1152)
                break;
            continue;
        }
        if (result == MadSession::kNeedsInput) {
            if (!output && sourceRate_ > 0
                && !passOver(std::lrint((wanted / bytesPerFrame) * sourceRate_ / outRate) - kWarmUpFrames))
                break;
            const int32_t accepted = session_->feed(sound.length - readOffset_, sound.data + readOffset_);
            readOffset_ += accepted;
            if (accepted > 0)
                continue;
            // The last frame decodes only with guard bytes after it; a sound still loading waits.
            if (sound.complete && !guardFed_) {
                guardFed_ = true;
                session_->feed(int32_t(sizeof kGuardBytes), kGuardBytes);
                continue;
            }
            break;
        }
        if (result == MadSession::kNoSamples || result == MadSession::kLostSync)
            break;
        session_.reset();
    }
    // Whatever was not produced is silence, never stale bytes of the caller's buffer.
    if (output && wanted > 0)
        std::memset(output + produced, 0, size_t(wanted));
    return int32_t(produced / bytesPerFrame);
}

} // namespace media
