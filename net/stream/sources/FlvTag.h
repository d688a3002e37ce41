#pragma once

// The FLV tag header as both readers of FLV bytes take it apart.
#include <cstdint>

namespace media {
class StreamMessage;
}

namespace net::flv {

constexpr int32_t kHeaderSize = 9;
constexpr int32_t kTagHeaderSize = 11;
constexpr int32_t kPreviousTagSize = 4;
// The video codec id of AVC, and the sound format of AAC.
constexpr int32_t kAvc = 7;
constexpr int32_t kAac = 10;

inline uint32_t be24(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
}

inline uint32_t dataSize(const uint8_t* tagHeader)
{
    return be24(tagHeader + 1);
}

// The timestamp with its extension byte (the upper 8 bits).
inline uint32_t timestamp(const uint8_t* tagHeader)
{
    return uint32_t(tagHeader[7]) << 24 | be24(tagHeader + 4);
}

// The data offset of an FLV file header: where its first previous-tag size stands.
inline uint32_t dataOffset(const uint8_t* fileHeader)
{
    return uint32_t(fileHeader[5]) << 24 | be24(fileHeader + 6);
}

// A message for the tag with room for its data, its header fields set; null when memory is short.
media::StreamMessage* newMessage(const uint8_t* tagHeader);

} // namespace net::flv
