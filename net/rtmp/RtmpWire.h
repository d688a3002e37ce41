#pragma once

#include <cstddef>
#include <cstdint>

namespace net::rtmp {

// Message types of the RTMP wire.
enum MessageType : uint8_t {
    kSetChunkSize = 1,
    kAbort = 2,
    kAcknowledgement = 3,
    kUserControl = 4,
    kWindowAcknowledgementSize = 5,
    kSetPeerBandwidth = 6,
    kAudioMessage = 8,
    kVideoMessage = 9,
    kAmf3Data = 15,
    kAmf3SharedObject = 16,
    kAmf3Command = 17,
    kAmf0Data = 18,
    kAmf0SharedObject = 19,
    kAmf0Command = 20,
};

constexpr int32_t kHandshakeSize = 1536;
constexpr int32_t kControlChunkStream = 2;
constexpr int32_t kInitialChunkSize = 128;
constexpr uint32_t kInitialWindow = 250000;
// The longest message either side accepts.
constexpr int32_t kMaxMessageLength = 10485760;
// The largest chunk size a peer may set: beyond it one chunk could hold a message of any length.
constexpr int64_t kMaxChunkSize = 16 * 1024 * 1024;
constexpr uint32_t kExtendedTimestampMarker = 0xffffff;

inline uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint32_t readU24(const uint8_t* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

inline uint16_t readU16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

inline void writeU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void writeU24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

inline void writeU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The basic header of a chunk of stream `id` in the given format: 1, 2 or 3 bytes written to `out`,
// their count returned.
inline size_t writeBasicHeader(uint8_t* out, int32_t format, int32_t id)
{
    const uint8_t top = uint8_t(format << 6);
    if (id < 64) {
        out[0] = uint8_t(top | id);
        return 1;
    }
    if (id < 320) {
        out[0] = top;
        out[1] = uint8_t(id - 64);
        return 2;
    }
    out[0] = uint8_t(top | 1);
    out[1] = uint8_t((id - 64) & 0xff);
    out[2] = uint8_t((id - 64) >> 8);
    return 3;
}

} // namespace net::rtmp
