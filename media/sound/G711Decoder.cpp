#include "media/sound/G711Decoder.h"

#include "media/sound/SoundData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

namespace G711 {
namespace {

constexpr int16_t kAlawSegmentEnds[8] = {0x1f, 0x3f, 0x7f, 0xff, 0x1ff, 0x3ff, 0x7ff, 0xfff};
constexpr int16_t kUlawSegmentEnds[8] = {0x3f, 0x7f, 0xff, 0x1ff, 0x3ff, 0x7ff, 0xfff, 0x1fff};
constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 8159;

int segment(int value, const int16_t (&ends)[8])
{
    int at = 0;
    while (at < 8 && value > ends[at])
        ++at;
    return at;
}

} // namespace

uint8_t encodeAlaw(int16_t sample)
{
    int value = sample >> 3;
    int mask = 0xd5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    const int seg = segment(value, kAlawSegmentEnds);
    if (seg >= 8)
        return uint8_t(0x7f ^ mask);
    int code = seg << 4;
    code |= (seg < 2 ? value >> 1 : value >> seg) & 0xf;
    return uint8_t(code ^ mask);
}

int16_t decodeAlaw(uint8_t code)
{
    const int value = code ^ 0x55;
    int magnitude = (value & 0xf) << 4;
    const int seg = (value & 0x70) >> 4;
    if (seg == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (seg - 1);
    return int16_t((value & 0x80) ? magnitude : -magnitude);
}

uint8_t encodeUlaw(int16_t sample)
{
    int value = sample >> 2;
    int mask = 0xff;
    if (value < 0) {
        value = -value;
        mask = 0x7f;
    }
    value = std::min(value, kUlawClip) + (kUlawBias >> 2);
    const int seg = segment(value, kUlawSegmentEnds);
    if (seg >= 8)
        return uint8_t(0x7f ^ mask);
    return uint8_t(((seg << 4) | ((value >> (seg + 1)) & 0xf)) ^ mask);
}

int16_t decodeUlaw(uint8_t code)
{
    const int value = ~code & 0xff;
    const int magnitude = (((value & 0xf) << 3) + kUlawBias) << ((value & 0x70) >> 4);
    return int16_t((value & 0x80) ? kUlawBias - magnitude : magnitude - kUlawBias);
}

} // namespace G711

namespace {

int16_t clamp16(double value)
{
    return int16_t(std::clamp(value, -32768.0, 32767.0));
}

} // namespace

void G711Concealer::reset(int frameSize)
{
    *this = G711Concealer();
    frameSize_ = int16_t(frameSize);
    attenuationStep_ = frameSize > 0 ? 0.2 / (2.0 * frameSize) : 0;
    historyEnd_ = historyCopy_ + kHistory;
    pitchStart_ = historyEnd_;
}

// Best lag by normalised correlation of the last correlationLength_ samples against windows
// further back: a coarse pass on every second sample, then the neighbours at full resolution.
// The sign is kept so a window in opposite phase never wins.
int G711Concealer::findPitch() const
{
    const int16_t* reference = historyEnd_ - correlationLength_;
    const int16_t* search = historyEnd_ - searchStart_;
    auto score = [&](int lag, int step) {
        double energy = 0;
        double correlation = 0;
        for (int i = 0; i < correlationLength_; i += step) {
            const double value = search[lag + i];
            energy += value * value;
            correlation += value * reference[i];
        }
        return correlation * std::fabs(correlation) / std::max(energy, 250.0);
    };
    int best = 0;
    double bestScore = score(0, 2);
    for (int lag = 2; lag <= searchRange_; lag += 2) {
        const double value = score(lag, 2);
        if (value >= bestScore) {
            bestScore = value;
            best = lag;
        }
    }
    const int from = std::max(best - 1, 0);
    const int to = std::min(best + 1, int(searchRange_));
    best = from;
    bestScore = score(from, 1);
    for (int lag = from + 1; lag <= to; ++lag) {
        const double value = score(lag, 1);
        if (value > bestScore) {
            bestScore = value;
            best = lag;
        }
    }
    return maximumPitch_ - best;
}

void G711Concealer::readPitchBuffer(int16_t* out, int count)
{
    while (count > 0) {
        const int piece = std::min(count, pitchLength_ - pitchPosition_);
        std::memcpy(out, pitchStart_ + pitchPosition_, size_t(piece) * 2);
        pitchPosition_ = int16_t(pitchPosition_ + piece);
        if (pitchPosition_ == pitchLength_)
            pitchPosition_ = 0;
        out += piece;
        count -= piece;
    }
}

void G711Concealer::overlap(const int16_t* left, const int16_t* right, int16_t* out, int count) const
{
    const double step = 1.0 / count;
    double rightWeight = step;
    for (int i = 0; i < count; ++i, rightWeight += step)
        out[i] = clamp16(left[i] * (1.0 - rightWeight) + right[i] * rightWeight);
}

void G711Concealer::attenuate(int16_t* out) const
{
    double gain = 1.0 - 0.2 * (lostFrames_ - 1);
    for (int i = 0; i < frameSize_; ++i, gain -= attenuationStep_)
        out[i] = int16_t(out[i] * std::max(gain, 0.0));
}

void G711Concealer::saveToHistory(int16_t* frame)
{
    const int size = frameSize_;
    // The output is the history followed by the frame, read kDelay samples behind its end.
    int16_t delayed[kHistory];
    std::memcpy(delayed, history_ + kHistory - kDelay, kDelay * 2);
    if (size > kDelay)
        std::memcpy(delayed + kDelay, frame, size_t(size - kDelay) * 2);
    if (size >= kHistory) {
        std::memcpy(history_, frame + size - kHistory, kHistory * 2);
    } else {
        std::memmove(history_, history_ + size, size_t(kHistory - size) * 2);
        std::memcpy(history_ + kHistory - size, frame, size_t(size) * 2);
    }
    std::memcpy(frame, delayed, size_t(std::min(size, kHistory)) * 2);
}

void G711Concealer::addToHistory(int16_t* frame)
{
    if (lostFrames_ > 0) {
        const int count = std::min<int>(frameSize_, (lostFrames_ - 1) * overlapGrowth_ + overlap_);
        if (count > 0) {
            int16_t synthetic[kHistory];
            readPitchBuffer(synthetic, count);
            const double gain = std::max(0.0, 1.0 - 0.2 * (lostFrames_ - 1));
            const double step = 1.0 / count;
            double t = step;
            for (int i = 0; i < count; ++i, t += step)
                frame[i] = clamp16(synthetic[i] * (1.0 - t) * gain + frame[i] * t);
        }
        lostFrames_ = 0;
    }
    saveToHistory(frame);
}

void G711Concealer::conceal(int16_t* out)
{
    const int lost = lostFrames_;
    if (lost == 0) {
        std::memcpy(historyCopy_, history_, sizeof history_);
        pitch_ = int16_t(findPitch());
        overlap_ = int16_t(pitch_ / 4);
        std::memcpy(lastQuarter_, historyEnd_ - overlap_, size_t(overlap_) * 2);
        pitchPosition_ = 0;
        pitchLength_ = pitch_;
        pitchStart_ = historyEnd_ - pitchLength_;
        // The buffer's end blends into the period before it so the cyclic join is smooth; the
        // history's not yet played tail takes the same blend.
        overlap(lastQuarter_, pitchStart_ - overlap_, historyEnd_ - overlap_, overlap_);
        std::memcpy(history_ + kHistory - overlap_, historyEnd_ - overlap_, size_t(overlap_) * 2);
        readPitchBuffer(out, frameSize_);
    } else if (lost <= 2) {
        int16_t continuation[kDelay];
        const int16_t saved = pitchPosition_;
        readPitchBuffer(continuation, overlap_);
        pitchPosition_ = saved;
        while (pitchPosition_ > pitch_)
            pitchPosition_ = int16_t(pitchPosition_ - pitch_);
        pitchLength_ = int16_t(pitchLength_ + pitch_);
        pitchStart_ = historyEnd_ - pitchLength_;
        overlap(lastQuarter_, pitchStart_ - overlap_, historyEnd_ - overlap_, overlap_);
        readPitchBuffer(out, frameSize_);
        overlap(continuation, out, out, std::min<int>(overlap_, frameSize_));
        attenuate(out);
    } else if (lost <= 5) {
        readPitchBuffer(out, frameSize_);
        attenuate(out);
    } else {
        std::memset(out, 0, size_t(frameSize_) * 2);
    }
    lostFrames_ = int16_t(std::min(lost + 1, 6));
    saveToHistory(out);
}

G711Decoder::G711Decoder(uint32_t codecId) : alaw_(codecId == 112)
{
    concealer_.reset(0);
}

void G711Decoder::configure(SoundData*, bool reset, bool)
{
    inputTaken_ = 0;
    if (reset) {
        readCount_ = 0;
        writePosition_ = -1;
        readPosition_ = 0;
        concealer_.reset(0);
    }
}

bool G711Decoder::references(const void* address, size_t length) const
{
    if (!descriptor_ || !data_ || inputTaken_ >= descriptor_->length)
        return false;
    const auto* at = static_cast<const uint8_t*>(address);
    return data_ < at + length && at < data_ + descriptor_->length;
}

void G711Decoder::takeInput()
{
    if (!descriptor_ || !data_)
        return;
    const int32_t pending = std::max(descriptor_->length - inputTaken_, 0);
    const int32_t count = std::min(pending, kRing - readCount_);
    // At most two pieces: up to the ring's end, then from its start.
    for (int32_t copied = 0; copied < count;) {
        const int32_t at = (readPosition_ + readCount_) % kRing;
        const int32_t piece = std::min(count - copied, kRing - at);
        std::memcpy(ring_ + at, data_ + inputTaken_ + copied, size_t(piece));
        copied += piece;
        readCount_ += piece;
        writePosition_ = (at + piece) % kRing;
    }
    inputTaken_ += count;
}

int32_t G711Decoder::decode(void* output, int32_t frames, int)
{
    takeInput();
    auto* out = static_cast<int16_t*>(output);
    int32_t produced = 0;
    while (produced < frames && readCount_ > 0) {
        const uint8_t code = ring_[readPosition_];
        readPosition_ = (readPosition_ + 1) % kRing;
        --readCount_;
        if (out)
            out[produced] = alaw_ ? G711::decodeAlaw(code) : G711::decodeUlaw(code);
        ++produced;
    }
    if (readCount_ == 0) {
        writePosition_ = -1;
        readPosition_ = 0;
    }
    // Room freed: the rest of a large packet follows.
    takeInput();
    // An empty call is a lost packet to conceal, not a new frame size.
    if (produced > 0 && produced != concealer_.frameSize())
        concealer_.reset(produced);
    if (produced > 0 && out && produced <= G711Concealer::kHistory)
        concealer_.addToHistory(out);
    return produced;
}

int32_t G711Decoder::conceal(void* output, int32_t frames)
{
    const int32_t produced = decode(output, frames, 0);
    if (produced > 0)
        return produced;
    // Without a history there is nothing to repeat; a synthetic frame is a whole frame.
    const int size = concealer_.frameSize();
    if (!output || size <= 0 || size > G711Concealer::kHistory || frames < size)
        return 0;
    concealer_.conceal(static_cast<int16_t*>(output));
    return size;
}

} // namespace media
