#pragma once

#include <cstdint>
#include <vector>

namespace media {

// A video tag of an FLV file: its body (video tag byte first) inside the file's bytes.
struct FlvVideoTag
{
    int32_t offset = 0;
    int32_t length = 0;
    uint32_t timestamp = 0;
};

// The video tags of an FLV file in order; false when the header is not FLV's or a tag runs past the
// end (the tags before it are kept).
bool readFlvVideoTags(const uint8_t* data, int32_t length, std::vector<FlvVideoTag>& tags);

} // namespace media
