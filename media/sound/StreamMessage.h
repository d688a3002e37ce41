#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace media {

// One timestamped message of a media stream, shaped like an FLV tag: type (8 audio, 9 video),
// payload, 32-bit timestamp and 24-bit stream id. Shared by reference between the stream engine,
// the stream audio player and the microphone; the last release deletes it.
class StreamMessage
{
public:
    static constexpr uint8_t kAudio = 8;
    static constexpr uint8_t kVideo = 9;

    // Null when the payload cannot be allocated.
    static StreamMessage* create(int32_t payloadSize);
    // A new message with this one's header and an empty payload.
    StreamMessage* clone() const;
    // A new message with this one's header and a copy of its payload.
    StreamMessage* copy() const;

    void retain() { ++references_; }
    void release();

    uint8_t type = kAudio;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;

    void setTimestamp(uint32_t value) { timestamp = value; }
    void setStreamId(uint32_t value) { streamId = value & 0xffffff; }

    uint8_t* payload() { return payload_; }
    const uint8_t* payload() const { return payload_; }
    int32_t payloadSize() const { return size_; }
    // Keeps the bytes that fit; false (and nothing changed) when memory is short.
    bool resizePayload(int32_t size);

private:
    StreamMessage() = default;
    ~StreamMessage() = default;
    bool allocate(int32_t capacity);

    std::unique_ptr<uint8_t[]> storage_;
    // The payload starts one byte into its storage, so the 16-bit samples that follow an audio
    // message's header byte are aligned.
    uint8_t* payload_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    // Released on whichever thread holds the message last (capture, output or main).
    std::atomic<int32_t> references_ {1};
};

} // namespace media
