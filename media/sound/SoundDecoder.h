#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace media {

struct SoundData;

// Turns a sound's encoded bytes into linear 8- or 16-bit frames at the descriptor's format.
// Bound to a descriptor by setup (which also rewinds), then pulled by decode until it answers
// fewer frames than asked.
class SoundDecoder
{
public:
    // decode answers this from available when it has no bound.
    static constexpr int32_t kUnbounded = 0x40000000;

    virtual ~SoundDecoder();

    // A decoder for the codec id, or null when this build has none for it (or, for the voice
    // codecs, when codec memory cannot hold one).
    static std::unique_ptr<SoundDecoder> create(uint32_t codecId);
    // Whether sound of this format word can be played (a decoder exists for its codec).
    static bool isFormatSupported(uint32_t format);

    // Stores the descriptor and runs configure.
    virtual void setup(SoundData* descriptor, bool reset, bool countSamples);
    // Frames produced; a null output skips frames.
    virtual int32_t decode(void* output, int32_t frames, int flags) = 0;
    virtual int32_t status() const { return 0; }
    // Frames synthesised for a lost packet.
    virtual int32_t conceal(void*, int32_t) { return 0; }
    virtual int32_t available() const { return kUnbounded; }
    // Voice activity 0..100.
    virtual int32_t activity() const { return 100; }
    // True while the decoder still reads from [address, address + length).
    virtual bool references(const void*, size_t) const { return false; }
    // Whether the source of a dynamic sound has said its last (other sounds always have).
    virtual bool sourceFinished() const { return true; }

protected:
    virtual void configure(SoundData*, bool /*reset*/, bool /*countSamples*/) {}

    SoundData* descriptor_ = nullptr;
    const uint8_t* data_ = nullptr;
};

} // namespace media
