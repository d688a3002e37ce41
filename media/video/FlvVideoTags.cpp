#include "media/video/FlvVideoTags.h"

namespace media {

bool readFlvVideoTags(const uint8_t* data, int32_t length, std::vector<FlvVideoTag>& tags)
{
    if (length < 9 || data[0] != 'F' || data[1] != 'L' || data[2] != 'V')
        return false;
    const int64_t headerSize = int64_t(data[5]) << 24 | data[6] << 16 | data[7] << 8 | data[8];
    // Every tag follows the previous tag's 32-bit size.
    int64_t at = headerSize + 4;
    while (at + 11 <= length) {
        const uint8_t* tag = data + at;
        const int32_t size = tag[1] << 16 | tag[2] << 8 | tag[3];
        if (at + 11 + size > length)
            return false;
        if ((tag[0] & 0x1F) == 9)
            tags.push_back({int32_t(at + 11), size, uint32_t(tag[7]) << 24 | tag[4] << 16 | tag[5] << 8 | tag[6]});
        at += 11 + int64_t(size) + 4;
    }
    return at >= length || at + 11 > length;
}

} // namespace media
