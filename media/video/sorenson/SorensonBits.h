#pragma once

#include <cstdint>
#include <cstring>

namespace media::sorenson {

// Big-endian bit reader or writer over caller memory; the status sticks until taken.
struct BitStream
{
    enum : int32_t { kOk = 0, kWriterFull = 2, kOutOfData = 4, kInvalidCode = 12, kNoCode = 13 };

    uint8_t* data = nullptr;
    bool ownsData = false;
    int32_t size = 0;
    int64_t totalBits = 0;
    int64_t position = 0;
    int64_t freeBits = 0;
    int32_t status = kOk;

    void openRead(const uint8_t* bytes, int32_t sizeInBytes);
    inline uint32_t readBits(int32_t n);
    uint32_t readShort(int32_t n) { return readBits(n); }
    inline int32_t readVlc(const struct VlcDecodeTable& table);
    // Skips without reading; past the end the position stays.
    int64_t bitsLeft() const { return totalBits - position; }

    void openWrite(uint8_t* bytes, int32_t capacityInBytes);
    void writeBits(uint32_t value, int32_t n);
    void writeVlc(int32_t value, const struct VlcEncodeTable& table);
    int32_t alignToByte();
    int32_t byteLength() const { return int32_t((position + 7) / 8); }

    int32_t takeStatus()
    {
        const int32_t s = status;
        status = kOk;
        return s;
    }

private:
    // The next 32 bits without advancing; bits past the end read as 0. Away from the end eight
    // bytes are read at once.
    uint32_t peek32() const
    {
        const int64_t byte = position >> 3;
        if (byte + 8 > size)
            return peekNearTheEnd();
        uint64_t window;
        std::memcpy(&window, data + byte, sizeof window);
        return uint32_t((__builtin_bswap64(window) << (position & 7)) >> 32);
    }
    uint32_t peekNearTheEnd() const;
};

// A code definition: count, first value, then (length, code) per value in value order.
using VlcDefinition = const uint16_t*;

// A byte's step through a code tree: a value with its length, or the node of the next byte.
struct VlcNode
{
    struct Entry
    {
        int32_t value;
        int32_t length;
        VlcNode* next;
    };
    Entry entries[256];
};

struct VlcDecodeTable
{
    VlcNode* root = nullptr;
    // 0, or 1 when memory runs out or two codes overlap (the partial tree is freed).
    int32_t build(VlcDefinition definition);
    void destroy();
};

struct VlcEncodeTable
{
    struct Code
    {
        int32_t value;
        uint32_t bits;
        int32_t length;
    };
    int32_t firstValue = 0;
    int32_t count = 0;
    Code* codes = nullptr;
    int32_t build(VlcDefinition definition);
    void destroy();
};

extern const uint16_t kIntraMcbpcCodes[];
extern const uint16_t kInterMcbpcCodes[];
extern const uint16_t kCbpyCodes[];
extern const uint16_t kMvdCodes[];
extern const uint16_t kTcoefCodes[];

enum : int32_t { kIntraStuffing = 8, kInterStuffing = 20, kTcoefEscape = 102 };

struct TcoefEvent
{
    uint8_t last;
    uint8_t run;
    uint8_t level;
};
// Run and level of TCOEF values 0-101.
const TcoefEvent& tcoefEvent(int32_t value);
// The TCOEF value of an event, or -1 when it has none.
int32_t tcoefValue(int32_t last, int32_t run, int32_t level);

// Raster index of each zigzag position.
extern const uint8_t kZigzag[64];

struct PictureHeader
{
    int32_t temporalReference = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t paddedWidth = 0;
    int32_t paddedHeight = 0;
    int32_t type = 0;
    int32_t deblocking = 0;
    int32_t quantiser = 0;
    int32_t version = 0;
};

// The version after a picture start code, or -1 without one.
int32_t readPictureStart(BitStream& stream);
// 0, or 12 for a bad size code or a zero side.
int32_t readPictureHeader(BitStream& stream, PictureHeader& header);
void writePictureHeader(BitStream& stream, const PictureHeader& header, int32_t quantiser);

// The five decode tables every decoder of the process shares, user-counted; callers hold the codec
// lock around acquire and release.
struct DecodeTables
{
    VlcDecodeTable intraMcbpc, interMcbpc, cbpy, mvd, tcoef;
};
const DecodeTables* acquireDecodeTables();
// The remaining users.
int32_t releaseDecodeTables();

struct EncodeTables
{
    VlcEncodeTable intraMcbpc, interMcbpc, cbpy, mvd, tcoef;
};
const EncodeTables* acquireEncodeTables();
int32_t releaseEncodeTables();

uint32_t BitStream::readBits(int32_t n)
{
    if (n <= 0)
        return 0;
    if (bitsLeft() < n) {
        status = kOutOfData;
        return 0;
    }
    const uint32_t value = n == 32 ? peek32() : peek32() >> (32 - n);
    position += n;
    return value;
}

int32_t BitStream::readVlc(const VlcDecodeTable& table)
{
    const uint32_t window = peek32();
    const VlcNode* node = table.root;
    if (!node) {
        status = kInvalidCode;
        return 0;
    }
    const VlcNode::Entry* entry = &node->entries[window >> 24];
    for (int shift = 16; entry->next && shift >= 0; shift -= 8)
        entry = &entry->next->entries[(window >> shift) & 255];
    if (entry->length == 0 || entry->next) {
        status = kInvalidCode;
        return 0;
    }
    if (entry->length > bitsLeft()) {
        status = kOutOfData;
        return 0;
    }
    position += entry->length;
    return entry->value;
}

} // namespace media::sorenson
