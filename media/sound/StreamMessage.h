#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace media {

// One timestamped message of a media stream or an RTMP connection, shaped like an FLV tag: type
// (8 audio, 9 video, the RTMP message types otherwise), payload, 32-bit timestamp and 24-bit
// stream id. Shared by reference between the chunk stream, the stream engine, the stream audio
// player and the microphone; the last release deletes it.
class StreamMessage
{
public:
    static constexpr uint8_t kAudio = 8;
    static constexpr uint8_t kVideo = 9;
    static constexpr uint8_t kAggregate = 23;

    // What a message carries, by its type with the FLV filter bit masked off.
    enum class Kind { kAudio = 0, kVideo = 1, kData = 2, kAggregate = 3 };

    // Null when the payload cannot be allocated.
    static StreamMessage* create(int32_t payloadSize);
    // The payload bytes allocated by every live message of the process: read by the memory
    // statistics on any thread while network and media threads allocate.
    static int64_t livePayloadBytes();
    // A new message with this one's header and an empty payload.
    StreamMessage* clone() const;
    // A new message with this one's header and a copy of its payload.
    StreamMessage* copy() const;

    void retain() { ++references_; }
    void release();

    uint8_t type = kAudio;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;
    // The time the message was received with, when a stream buffer stamped a copy of it anew for
    // a seek; -1 otherwise.
    int32_t receivedTimestamp = -1;

    void setTimestamp(uint32_t value) { timestamp = value; }
    void setStreamId(uint32_t value) { streamId = value & 0xffffff; }

    uint8_t* payload() { return payload_; }
    const uint8_t* payload() const { return payload_; }
    int32_t payloadSize() const { return size_; }
    int32_t capacity() const { return capacity_; }
    // Keeps the bytes that fit; false (and nothing changed) when memory is short.
    bool resizePayload(int32_t size);
    // Room for `capacity` payload bytes, keeping the size and its bytes; false when memory is short.
    bool reserve(int32_t capacity);

    Kind kind() const;
    // The FLV sound format of audio or the codec id of video; -1 for other messages.
    int32_t codecId() const;

private:
    StreamMessage() = default;
    ~StreamMessage();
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
