// SoundMix: producing one device buffer from the channels, on the output's thread under the lock.
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "media/sound/SoundPlayer.h"
#include "media/sound/SoundXform.h"

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// Fade-in length for a stream that starts or resumes: at most 250 ms.
constexpr int32_t kFadeInFrames = 11025;

void fillSilence(uint8_t* at, int32_t frames, uint32_t format)
{
    if (at && frames > 0)
        std::memset(at, soundformat::sixteenBit(format) ? 0 : 0x80, size_t(frames) * soundformat::bytesPerFrame(format));
}

uint8_t* advance(uint8_t* at, int32_t frames, uint32_t format)
{
    return at ? at + ptrdiff_t(frames) * soundformat::bytesPerFrame(format) : nullptr;
}

int16_t saturate(int32_t value) { return int16_t(std::clamp(value, -32768, 32767)); }

} // namespace

void SoundMix::mix(int index)
{
    std::fill(std::begin(mixOwners_), std::end(mixOwners_), nullptr);
    scratchUsed_ = 0;
    bool allSilent = true;
    for (CSoundChannel* channel = channels_; channel; channel = channel->next) {
        if (channel->startPending) {
            allSilent = false;
            continue;
        }
        if (channel->stopRequested || channel->player->soundPaused())
            continue;
        uint8_t* scratch = nullptr;
        if (scratchUsed_ < kMaxChannels) {
            if (spectrumCapture_)
                mixOwners_[scratchUsed_] = channel->spectrumOwner;
            scratch = nextScratch();
        }
        const int32_t frames = framesPerMixBuffer_ >> soundformat::rateShift(channel->descriptor->format);
        if (channel->isStreaming())
            pullStream(channel, scratch, frames, index);
        else if (channel->scriptChannel)
            pullScriptSound(channel, scratch, frames, index);
        else
            pullEventSound(channel, scratch, frames);
        if (!(channel->isStreaming() && channel->drained))
            allSilent = false;
        if (!scratch)
            continue;
        toDeviceFormat(channel, scratch);
        auto* samples = reinterpret_cast<int16_t*>(scratch);
        if (channel->envelopeCount > 0)
            applyEnvelope(channel, samples);
        channel->framesMixed += framesPerMixBuffer_;
        applyTransform(channel, samples);
        if (channel->peaksWanted)
            measurePeaks(channel, samples);
    }
    silentMixes_ = allSilent ? silentMixes_ + 1 : 0;
    sumInto(reinterpret_cast<int16_t*>(records_[index].data));
    scratchUsed_ = 0;
}

void SoundMix::pullEventSound(CSoundChannel* channel, uint8_t* scratch, int32_t frames)
{
    SoundData* sound = channel->descriptor;
    const uint32_t format = sound->format;
    uint8_t* out = scratch;
    int32_t needed = frames;
    while (needed > 0) {
        const int32_t count = std::min(needed, channel->endPosition - channel->decodePosition);
        if (count <= 0) {
            if (--channel->loopCount < 1) {
                if (channel->completionListener)
                    channel->completed = 1;
                fillSilence(out, needed, format);
                channel->stopRequested = 1;
                stopPending_ = 1;
                return;
            }
            channel->decodePosition = channel->inPoint >> soundformat::rateShift(format);
            channel->decoder->setup(sound, true, false);
            channel->decoder->decode(nullptr, channel->decodePosition, 0);
            continue;
        }
        const int32_t decoded = std::max(channel->decoder->decode(out, count, 0), 0);
        // A decoder that gave less leaves silence, never the scratch buffer's stale frames.
        if (decoded < count)
            fillSilence(advance(out, decoded, format), count - decoded, format);
        channel->decodePosition += count;
        out = advance(out, count, format);
        needed -= count;
    }
}

void SoundMix::pullScriptSound(CSoundChannel* channel, uint8_t* scratch, int32_t frames, int index)
{
    SoundData* sound = channel->descriptor;
    const uint32_t format = sound->format;
    const int shift = soundformat::rateShift(format);
    uint8_t* out = scratch;
    int32_t needed = frames;
    channel->framesPerMixBuffer[index] = 0;
    while (needed > 0) {
        const int32_t chunk = std::min(needed, channel->endPosition - channel->decodePosition);
        if (chunk < 0)
            break;
        int32_t decoded = 0;
        if (chunk > 0 && (!sound->starved || sound->complete)) {
            decoded = std::max(channel->decoder->decode(out, chunk, 0), 0);
            const int32_t status = channel->decoder->status();
            if (decoded == 0 && (status == 3 || status == 4)) {
                fillSilence(out, needed, format);
                break;
            }
        }
        channel->framesPerMixBuffer[index] += decoded << shift;
        if (chunk > 0 && decoded == chunk) {
            channel->decodePosition += chunk;
            out = advance(out, chunk, format);
            needed -= chunk;
            continue;
        }
        if (sound->complete) {
            // Frames a short last decode gave still play; silence or the next loop follows them.
            channel->decodePosition += decoded;
            out = advance(out, decoded, format);
            needed -= decoded;
            if (--channel->loopCount > 0) {
                if (channel->contentVersion >= 10) {
                    channel->framesPlayed = 0;
                    std::fill(std::begin(channel->framesPerMixBuffer), std::end(channel->framesPerMixBuffer), 0);
                }
                channel->decodePosition = channel->inPoint >> shift;
                channel->decoder->setup(sound, true, false);
                channel->decoder->decode(nullptr, channel->decodePosition, 0);
                continue;
            }
            fillSilence(out, needed, format);
            if (soundformat::codec(format) != soundformat::kDynamicSource || channel->decoder->sourceFinished())
                channel->completed = 1;
            channel->stopRequested = 1;
            stopPending_ = 1;
            break;
        }
        // The data has not all arrived: silence until the loader clears starved, then resume
        // where the decoder stopped.
        sound->starved = 1;
        const int32_t silent = chunk > 0 ? chunk : needed;
        fillSilence(advance(out, decoded, format), silent - decoded, format);
        channel->decodePosition += decoded;
        out = advance(out, silent, format);
        needed -= silent;
    }
}

void SoundMix::pullStream(CSoundChannel* channel, uint8_t* scratch, int32_t frames, int index)
{
    SoundData* sound = channel->descriptor;
    const uint32_t format = sound->format;
    const int shift = soundformat::rateShift(format);
    uint8_t* out = scratch;
    int32_t needed = frames;
    channel->framesPerMixBuffer[index] = 0;
    int32_t emptyPulls = sound->framesPerBlock ? sound->seekSamples / sound->framesPerBlock + 8 : sound->seekSamples + 1;
    while (needed > 0) {
        const int32_t take = std::min(needed, channel->blockFramesLeft);
        if (take > 0) {
            int32_t got;
            if (channel->silentBlock || !channel->decoder) {
                fillSilence(out, take, format);
                got = take;
            } else {
                got = std::max(channel->decoder->decode(out, take, 0), 0);
            }
            if (got == 0 && channel->streamEnded)
                break;
            if (got == 0 && emptyPulls == 0) {
                const int32_t silent = std::min(needed, channel->blockFramesLeft);
                fillSilence(out, silent, format);
                out = advance(out, silent, format);
                needed -= silent;
                break;
            }
            if (!channel->streamEnded)
                channel->framesPerMixBuffer[index] += got << shift;
            channel->blockFramesLeft -= got;
            out = advance(out, got, format);
            needed -= got;
            if (got > 0) {
                emptyPulls = 32;
                continue;
            }
        }
        const bool more = channel->pullCallback(channel);
        channel->streamEnded = !more;
        if (more) {
            channel->drained = 0;
            --emptyPulls;
        }
        if (channel->blockFramesLeft < 1) {
            if (channel->seekPending) {
                channel->seekPending = 0;
                if (channel->seekFrames < 0) {
                    channel->blockFramesLeft = -channel->seekFrames;
                    channel->seekFrames = 0;
                }
                channel->silentBlock = 1;
            } else {
                channel->blockFramesLeft = sound->sampleCount;
                channel->silentBlock = sound->sampleCount == 0;
                if (sound->sampleCount == 0)
                    break;
            }
        }
        if (!more && channel->blockFramesLeft < 1)
            break;
    }
    fillSilence(out, needed, format);
    if (scratch && channel->player->soundMuted())
        fillSilence(scratch, frames, format);
    if (channel->fadeInPending && scratch) {
        channel->fadeInPending = 0;
        const int32_t rampFrames = std::min(framesPerMixBuffer_, kFadeInFrames) >> shift;
        const int channels = soundformat::channels(format);
        for (int32_t frame = 0; frame < std::min(rampFrames, frames); ++frame) {
            const int32_t level = int32_t(int64_t(frame) * 32768 / std::max(rampFrames, 1));
            for (int c = 0; c < channels; ++c) {
                if (soundformat::sixteenBit(format)) {
                    auto* sample = reinterpret_cast<int16_t*>(scratch) + frame * channels + c;
                    *sample = int16_t((int32_t(*sample) * level) >> 15);
                } else {
                    uint8_t* sample = scratch + frame * channels + c;
                    *sample = uint8_t((((int32_t(*sample) - 128) * level) >> 15) + 128);
                }
            }
        }
    }
}

void SoundMix::toDeviceFormat(CSoundChannel* channel, uint8_t* scratch)
{
    const uint32_t format = channel->descriptor->format;
    const int bytesPerFrame = soundformat::bytesPerFrame(format);
    const int channels = soundformat::channels(format);
    const bool sixteen = soundformat::sixteenBit(format);
    int32_t frames = framesPerMixBuffer_ >> soundformat::rateShift(format);
    uint8_t last[4];
    std::memcpy(last, scratch + (frames - 1) * bytesPerFrame, size_t(bytesPerFrame));
    if (!channel->edgeStored) {
        std::memcpy(channel->previousFrame, scratch, size_t(bytesPerFrame));
        channel->edgeStored = 1;
    }
    // Doubling from the end keeps the conversion in place: frame k lands at 2k + 1, after the
    // midpoint of frames k - 1 and k, where frame -1 is the previous buffer's last.
    for (int step = soundformat::rateShift(format); step > 0; --step, frames *= 2) {
        if (sixteen) {
            auto* samples = reinterpret_cast<int16_t*>(scratch);
            int16_t previous[2];
            std::memcpy(previous, channel->previousFrame, size_t(bytesPerFrame));
            for (int32_t k = frames - 1; k >= 0; --k) {
                for (int c = 0; c < channels; ++c) {
                    const int32_t current = samples[k * channels + c];
                    const int32_t before = k > 0 ? samples[(k - 1) * channels + c] : previous[c];
                    samples[(2 * k + 1) * channels + c] = int16_t(current);
                    samples[2 * k * channels + c] = int16_t((before + current) / 2);
                }
            }
        } else {
            for (int32_t k = frames - 1; k >= 0; --k) {
                for (int c = 0; c < channels; ++c) {
                    const int32_t current = scratch[k * channels + c];
                    const int32_t before = k > 0 ? scratch[(k - 1) * channels + c] : channel->previousFrame[c];
                    scratch[(2 * k + 1) * channels + c] = uint8_t(current);
                    scratch[2 * k * channels + c] = uint8_t((before + current) >> 1);
                }
            }
        }
    }
    std::memcpy(channel->previousFrame, last, size_t(bytesPerFrame));
    const int32_t samples = frames * channels;
    auto* wide = reinterpret_cast<int16_t*>(scratch);
    if (!sixteen) {
        for (int32_t i = samples - 1; i >= 0; --i)
            wide[i] = int16_t(uint16_t((scratch[i] << 8) + 0x8000));
    }
    if (channels == 1) {
        for (int32_t i = samples - 1; i >= 0; --i)
            wide[2 * i] = wide[2 * i + 1] = wide[i];
    }
}

void SoundMix::applyEnvelope(CSoundChannel* channel, int16_t* samples)
{
    const int shift = soundformat::rateShift(deviceFormat_);
    const CSoundChannel::EnvelopePoint* points = channel->envelope;
    const int count = std::min(channel->envelopeCount, CSoundChannel::kMaxEnvelopePoints);
    int64_t position = channel->framesMixed;
    int32_t done = 0;
    const int32_t frames = framesPerMixBuffer_ >> shift;
    while (done < frames) {
        int next = 0;
        while (next < count && points[next].position <= position)
            ++next;
        int64_t left;
        int64_t right;
        int64_t leftSlope = 0;
        int64_t rightSlope = 0;
        int32_t run = frames - done;
        if (next == 0 || next == count) {
            const CSoundChannel::EnvelopePoint& point = points[next == 0 ? 0 : count - 1];
            left = int64_t(point.left) << 15;
            right = int64_t(point.right) << 15;
            if (next == 0)
                run = std::min<int64_t>(run, (points[0].position - position) >> shift);
        } else {
            const CSoundChannel::EnvelopePoint& from = points[next - 1];
            const CSoundChannel::EnvelopePoint& to = points[next];
            const int64_t span = (int64_t(to.position) - from.position) >> shift;
            if (span != 0) {
                leftSlope = ((int64_t(to.left) - from.left) << 15) / span;
                rightSlope = ((int64_t(to.right) - from.right) << 15) / span;
            }
            const int64_t into = (position >> shift) - (from.position >> shift);
            left = (int64_t(from.left) << 15) + leftSlope * into;
            right = (int64_t(from.right) << 15) + rightSlope * into;
            run = int32_t(std::min<int64_t>(run, (to.position - position) >> shift));
        }
        run = std::max(run, 1);
        for (int32_t i = 0; i < run; ++i) {
            int16_t* frame = samples + 2 * (done + i);
            frame[0] = int16_t((int64_t(frame[0]) * (left >> 15)) >> 15);
            frame[1] = int16_t((int64_t(frame[1]) * (right >> 15)) >> 15);
            left += leftSlope;
            right += rightSlope;
        }
        done += run;
        position += int64_t(run) << shift;
    }
}

void SoundMix::applyTransform(CSoundChannel* channel, int16_t* samples)
{
    if (!soundformat::sixteenBit(deviceFormat_))
        return;
    SoundPlayer* player = channel->player;
    SoundXform transform;
    if (channel->channelTransform)
        transform = SoundXform::concat(player->soundTransform(), *channel->channelTransform);
    else if (channel->transformTimeline)
        transform = SoundXform::concat(channel->timelineTransform, player->soundTransform());
    else
        transform = player->soundTransform();
    SoundXform::apply(samples, framesPerMixBuffer_, deviceFormat_, transform);
}

void SoundMix::measurePeaks(CSoundChannel* channel, const int16_t* samples)
{
    int32_t low[2] = {32767, 32767};
    int32_t high[2] = {-32768, -32768};
    for (int32_t i = 0; i < framesPerMixBuffer_; ++i) {
        for (int c = 0; c < 2; ++c) {
            low[c] = std::min<int32_t>(low[c], samples[2 * i + c]);
            high[c] = std::max<int32_t>(high[c], samples[2 * i + c]);
        }
    }
    channel->leftPeak = high[0] - low[0];
    channel->rightPeak = high[1] - low[1];
}

void SoundMix::sumInto(int16_t* output)
{
    const int32_t samples = framesPerMixBuffer_ * 2;
    const auto source = [this](int i) { return reinterpret_cast<const int16_t*>(scratch_[i].get()); };
    if (scratchUsed_ == 0) {
        std::memset(output, 0, size_t(samples) * 2);
        if (spectrumCapture_)
            spectrum_ = {};
        return;
    }
    if (scratchUsed_ == 1) {
        std::memcpy(output, source(0), size_t(samples) * 2);
    } else if (scratchUsed_ == 2) {
        const int16_t* a = source(0);
        const int16_t* b = source(1);
        for (int32_t i = 0; i < samples; ++i)
            output[i] = saturate(int32_t(a[i]) + b[i]);
    } else {
        constexpr int32_t kRun = 1024;
        int32_t sums[kRun];
        for (int32_t start = 0; start < samples; start += kRun) {
            const int32_t length = std::min(kRun, samples - start);
            std::fill(sums, sums + length, 0);
            for (int i = 0; i < scratchUsed_; ++i) {
                const int16_t* from = source(i) + start;
                for (int32_t j = 0; j < length; ++j)
                    sums[j] += from[j];
            }
            for (int32_t j = 0; j < length; ++j)
                output[start + j] = saturate(sums[j]);
        }
    }
    if (spectrumCapture_) {
        std::copy(std::begin(mixOwners_), std::end(mixOwners_), spectrum_.owners);
        for (int32_t i = 0; i < kSpectrumFrames; ++i) {
            spectrum_.left[i] = i < framesPerMixBuffer_ ? output[2 * i] : 0;
            spectrum_.right[i] = i < framesPerMixBuffer_ ? output[2 * i + 1] : 0;
        }
    }
}

} // namespace media
