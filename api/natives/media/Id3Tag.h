#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace api {

// The ID3 tags of MP3 data: the version 2 tag at the start (its header and text frames) and the
// 128-byte version 1 tag at the end.
class Id3Tag
{
public:
    struct Header
    {
        bool present = false;
        // The whole tag is in the bytes given.
        bool complete = false;
        uint8_t majorVersion = 0;
        // Header, frames and footer.
        uint32_t totalSize = 0;
    };

    // Property name and text, in tag order.
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static Header readHeader(const uint8_t* bytes, uint32_t length);
    // The text frames of a complete version 2 tag: the four-character id and the text as UTF-8.
    static Fields readTextFrames(const uint8_t* bytes, uint32_t length);
    // The fields of a version 1 tag (128 bytes beginning "TAG") under their property names.
    static Fields readVersion1(const uint8_t* tag);
    // The property a version 2 frame id maps to, or null.
    static const char* propertyOf(const std::string& frameId);
};

} // namespace api
