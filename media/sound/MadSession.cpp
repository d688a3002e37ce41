#include "media/sound/MadSession.h"

#include <mad.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace media {

struct MadSession::Library
{
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
};

MadSession::MadSession() : library_(new Library) { reset(); }

MadSession::~MadSession()
{
    if (active_) {
        mad_synth_finish(&library_->synth);
        mad_frame_finish(&library_->frame);
        mad_stream_finish(&library_->stream);
    }
}

void MadSession::reset()
{
    if (active_) {
        mad_synth_finish(&library_->synth);
        mad_frame_finish(&library_->frame);
        mad_stream_finish(&library_->stream);
    }
    mad_stream_init(&library_->stream);
    mad_frame_init(&library_->frame);
    mad_synth_init(&library_->synth);
    hasInput_ = false;
    pendingFrames_ = 0;
    framesHandedOut_ = 0;
    carryLength_ = 0;
    active_ = true;
}

int32_t MadSession::feed(int32_t length, const uint8_t* bytes)
{
    if (length <= 0)
        return 0;
    if (carryLength_ > 0) {
        const int32_t joined = carryLength_ + length;
        if (joined > carryCapacity_) {
            std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(joined)]);
            if (!grown)
                return 0;
            std::memcpy(grown.get(), carry_.get(), size_t(carryLength_));
            carry_ = std::move(grown);
            carryCapacity_ = joined;
        }
        std::memcpy(carry_.get() + carryLength_, bytes, size_t(length));
        mad_stream_buffer(&library_->stream, carry_.get(), static_cast<unsigned long>(joined));
    } else {
        mad_stream_buffer(&library_->stream, bytes, static_cast<unsigned long>(length));
    }
    hasInput_ = true;
    carryLength_ = 0;
    return length;
}

int32_t MadSession::copyPending(int16_t* output, int32_t capacityBytes)
{
    const mad_pcm& pcm = library_->synth.pcm;
    const int channels = pcm.channels;
    const int32_t frames = std::min(pendingFrames_ - framesHandedOut_, capacityBytes / (2 * channels));
    for (int32_t i = 0; i < frames; ++i) {
        for (int channel = 0; channel < channels; ++channel) {
            // Corrupt frames can synthesise values near the type's limits: round in 64 bits.
            const int64_t sample = int64_t(pcm.samples[channel][framesHandedOut_ + i]) + (1 << 12);
            *output++ = int16_t(std::clamp<int64_t>(sample, -MAD_F_ONE, MAD_F_ONE - 1) >> 13);
        }
    }
    framesHandedOut_ += frames;
    return frames * 2 * channels;
}

MadSession::Status MadSession::decodeFrame(int16_t* output, int32_t capacityBytes, int32_t& bytesOut,
                                           int32_t& sampleRate, int32_t& channels)
{
    bytesOut = 0;
    if (!hasInput_)
        return kNeedsInput;
    if (!active_)
        return kError;
    mad_stream& stream = library_->stream;
    if (framesHandedOut_ < pendingFrames_) {
        sampleRate = int32_t(library_->synth.pcm.samplerate);
        channels = library_->synth.pcm.channels;
        bytesOut = copyPending(output, capacityBytes);
        return kDecoded;
    }
    if (mad_header_decode(&library_->frame.header, &stream) != 0) {
        switch (stream.error) {
        case MAD_ERROR_BUFLEN: {
            const uint8_t* tail = stream.next_frame ? stream.next_frame : stream.buffer;
            const int32_t length = tail ? int32_t(stream.bufend - tail) : 0;
            if (length > carryCapacity_) {
                std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(length)]);
                if (!grown)
                    return kNoSamples;
                std::memcpy(grown.get(), tail, size_t(length));
                carry_ = std::move(grown);
                carryCapacity_ = length;
            } else if (length > 0) {
                std::memmove(carry_.get(), tail, size_t(length));
            }
            carryLength_ = length;
            mad_stream_buffer(&stream, nullptr, 0);
            hasInput_ = false;
            return kNeedsInput;
        }
        case MAD_ERROR_BUFPTR:
            hasInput_ = false;
            return kNeedsInput;
        case MAD_ERROR_LOSTSYNC:
            return kLostSync;
        default:
            return kError;
        }
    }
    const mad_header& header = library_->frame.header;
    sampleRate = int32_t(header.samplerate);
    channels = header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
    if (mad_frame_decode(&library_->frame, &stream) != 0 && !MAD_RECOVERABLE(stream.error)) {
        std::memset(output, 0, size_t(capacityBytes));
        return kDecoded;
    }
    mad_synth_frame(&library_->synth, &library_->frame);
    pendingFrames_ = library_->synth.pcm.length;
    framesHandedOut_ = 0;
    if (pendingFrames_ == 0)
        return kNoSamples;
    channels = library_->synth.pcm.channels;
    bytesOut = copyPending(output, capacityBytes);
    return kDecoded;
}

void MadSession::rebase(const uint8_t* oldData, int32_t oldLength, const uint8_t* newData)
{
    mad_stream& stream = library_->stream;
    if (!stream.buffer || !oldData || stream.buffer < oldData || stream.bufend > oldData + oldLength)
        return;
    const ptrdiff_t offset = newData - oldData;
    auto move = [offset](const unsigned char*& pointer) {
        if (pointer)
            pointer += offset;
    };
    move(stream.buffer);
    move(stream.bufend);
    move(stream.this_frame);
    move(stream.next_frame);
    move(stream.ptr.byte);
    move(stream.anc_ptr.byte);
}

bool MadSession::references(const void* address, size_t length) const
{
    const mad_stream& stream = library_->stream;
    const auto* start = static_cast<const uint8_t*>(address);
    return stream.buffer && stream.buffer >= start && stream.bufend <= start + length;
}

} // namespace media
