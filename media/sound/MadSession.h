#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace media {

// One decoding session over the MPEG audio library: its stream, frame and synth objects, the
// frames synthesised but not yet handed out, and the tail of the input it could not finish.
class MadSession
{
public:
    enum Status { kDecoded = 0, kNeedsInput = 1, kLostSync = 2, kError = 3, kNoSamples = 4 };

    MadSession();
    ~MadSession();
    MadSession(const MadSession&) = delete;
    MadSession& operator=(const MadSession&) = delete;

    void reset();
    // Bytes accepted: length, or 0 for none. The bytes must outlive the session's use of them.
    int32_t feed(int32_t length, const uint8_t* bytes);
    // Fills output with 16-bit interleaved frames of the next MPEG frame (or what is left of the
    // previous one) at the stream's own rate and channel count.
    Status decodeFrame(int16_t* output, int32_t capacityBytes, int32_t& bytesOut, int32_t& sampleRate,
                       int32_t& channels);
    // Moves the stream onto a copy of the data it reads (a growing download replaced the buffer).
    void rebase(const uint8_t* oldData, int32_t oldLength, const uint8_t* newData);
    bool references(const void* address, size_t length) const;

private:
    struct Library;

    int32_t copyPending(int16_t* output, int32_t capacityBytes);

    std::unique_ptr<Library> library_;
    bool active_ = false;
    bool hasInput_ = false;
    int32_t pendingFrames_ = 0;
    int32_t framesHandedOut_ = 0;
    std::unique_ptr<uint8_t[]> carry_;
    int32_t carryLength_ = 0;
    int32_t carryCapacity_ = 0;
};

} // namespace media
