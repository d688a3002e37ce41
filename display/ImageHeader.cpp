#include "display/ImageHeader.h"

namespace display {

namespace {

uint32_t bigEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool readJpeg(const uint8_t* bytes, int32_t length, ImageHeader& header)
{
    int64_t at = 2;
    while (at + 4 <= length) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        const uint32_t segment = bigEndian16(bytes + at + 2);
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > length)
                return false;
            header.height = int32_t(bigEndian16(bytes + at + 5));
            header.width = int32_t(bigEndian16(bytes + at + 7));
            return header.width > 0 && header.height > 0;
        }
        at += 2 + segment;
    }
    return false;
}

} // namespace

bool ImageHeader::read(const uint8_t* bytes, int32_t length, int imageKind, ImageHeader& header)
{
    if (!bytes)
        return false;
    switch (imageKind) {
    case 1:
        return readJpeg(bytes, length, header);
    case 2:
        if (length < 24 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
            return false;
        header.width = int32_t(bigEndian32(bytes + 16));
        header.height = int32_t(bigEndian32(bytes + 20));
        return header.width > 0 && header.height > 0 && header.width < 0x10000000 && header.height < 0x10000000;
    case 3:
        if (length < 10)
            return false;
        header.width = bytes[6] | bytes[7] << 8;
        header.height = bytes[8] | bytes[9] << 8;
        return true;
    default:
        // JPEG XR and compressed textures are sized by their own decoders.
        return false;
    }
}

} // namespace display
