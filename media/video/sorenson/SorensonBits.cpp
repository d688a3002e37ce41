#include "media/video/sorenson/SorensonBits.h"

#include <array>
#include <cstdlib>
#include <new>

namespace media::sorenson {

void BitStream::openRead(const uint8_t* bytes, int32_t sizeInBytes)
{
    data = const_cast<uint8_t*>(bytes);
    ownsData = false;
    size = sizeInBytes < 0 ? 0 : sizeInBytes;
    totalBits = int64_t(size) * 8;
    position = 0;
    freeBits = 0;
    status = kOk;
}

uint32_t BitStream::peekNearTheEnd() const
{
    uint64_t window = 0;
    const int64_t byte = position >> 3;
    for (int i = 0; i < 5; ++i) {
        window <<= 8;
        if (byte + i < size)
            window |= data[byte + i];
    }
    return uint32_t(window >> (8 - (position & 7)));
}

void BitStream::openWrite(uint8_t* bytes, int32_t capacityInBytes)
{
    data = bytes;
    ownsData = false;
    size = capacityInBytes;
    totalBits = 0;
    position = 0;
    freeBits = int64_t(capacityInBytes) * 8 - 24;
    status = kOk;
}

void BitStream::writeBits(uint32_t value, int32_t n)
{
    if (n <= 0)
        return;
    if (freeBits < n) {
        status = kWriterFull;
        return;
    }
    for (int32_t i = n - 1; i >= 0; --i, ++position) {
        const uint8_t mask = uint8_t(0x80 >> (position & 7));
        uint8_t& byte = data[position >> 3];
        byte = (value >> i) & 1 ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    }
    freeBits -= n;
}

void BitStream::writeVlc(int32_t value, const VlcEncodeTable& table)
{
    const int32_t index = value - table.firstValue;
    if (!table.codes || index < 0 || index >= table.count || table.codes[index].length == 0) {
        status = kNoCode;
        return;
    }
    writeBits(table.codes[index].bits, table.codes[index].length);
}

int32_t BitStream::alignToByte()
{
    const int32_t pad = int32_t((8 - (position & 7)) & 7);
    writeBits(0, pad);
    return pad;
}

namespace {

void freeNode(VlcNode* node)
{
    if (!node)
        return;
    for (auto& entry : node->entries)
        freeNode(entry.next);
    delete node;
}

VlcNode* newNode()
{
    auto* node = new (std::nothrow) VlcNode;
    if (node)
        for (auto& entry : node->entries)
            entry = {0, 0, nullptr};
    return node;
}

} // namespace

int32_t VlcDecodeTable::build(VlcDefinition definition)
{
    destroy();
    root = newNode();
    if (!root)
        return 1;
    const int32_t count = definition[0];
    const int32_t first = int16_t(definition[1]);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = definition[2 + 2 * i];
        const uint32_t code = definition[3 + 2 * i];
        if (length == 0)
            continue;
        VlcNode* node = root;
        int32_t remaining = length;
        // Full leading bytes walk down the tree.
        while (remaining > 8) {
            VlcNode::Entry& entry = node->entries[(code >> (remaining - 8)) & 255];
            if (entry.length != 0) {
                destroy();
                return 1;
            }
            if (!entry.next && !(entry.next = newNode())) {
                destroy();
                return 1;
            }
            node = entry.next;
            remaining -= 8;
        }
        const uint32_t tail = code & ((1u << remaining) - 1);
        const uint32_t start = tail << (8 - remaining);
        for (uint32_t k = 0; k < (1u << (8 - remaining)); ++k) {
            VlcNode::Entry& entry = node->entries[start + k];
            if (entry.length != 0 || entry.next) {
                destroy();
                return 1;
            }
            entry = {first + i, length, nullptr};
        }
    }
    return 0;
}

void VlcDecodeTable::destroy()
{
    freeNode(root);
    root = nullptr;
}

int32_t VlcEncodeTable::build(VlcDefinition definition)
{
    destroy();
    count = definition[0];
    firstValue = int16_t(definition[1]);
    codes = new (std::nothrow) Code[size_t(count)];
    if (!codes) {
        count = 0;
        return 1;
    }
    for (int32_t i = 0; i < count; ++i)
        codes[i] = {firstValue + i, definition[3 + 2 * i], definition[2 + 2 * i]};
    return 0;
}

void VlcEncodeTable::destroy()
{
    delete[] codes;
    codes = nullptr;
    count = 0;
}

// clang-format off
const uint16_t kIntraMcbpcCodes[] = {9, 0,
    1, 1,  3, 1,  3, 2,  3, 3,  4, 1,  6, 1,  6, 2,  6, 3,  9, 1};

const uint16_t kInterMcbpcCodes[] = {21, 0,
    1, 1,  4, 3,  4, 2,  6, 5,
    3, 3,  7, 7,  7, 6,  9, 5,
    3, 2,  7, 5,  7, 4,  8, 5,
    5, 3,  8, 4,  8, 3,  7, 3,
    6, 4,  9, 4,  9, 3,  9, 2,
    9, 1};

const uint16_t kCbpyCodes[] = {16, 0,
    4, 3,  5, 5,  5, 4,  4, 9,  5, 3,  4, 7,  6, 2,  4, 11,
    5, 2,  6, 3,  4, 5,  4, 10, 4, 4,  4, 8,  4, 6,  2, 3};

const uint16_t kTcoefCodes[] = {103, 0,
    // LAST 0: run 0 levels 1-12, run 1 levels 1-6, run 2 levels 1-4, runs 3-6 levels 1-3,
    // runs 7-10 levels 1-2, runs 11-26 level 1.
    2, 0x2,  4, 0xf,  6, 0x15,  7, 0x17,  8, 0x1f,  9, 0x25,  9, 0x24,  10, 0x21,  10, 0x20,  11, 0x7,  11, 0x6,  11, 0x20,
    3, 0x6,  6, 0x14,  8, 0x1e,  10, 0xf,  11, 0x21,  12, 0x50,
    4, 0xe,  8, 0x1d,  10, 0xe,  12, 0x51,
    5, 0xd,  9, 0x23,  10, 0xd,
    5, 0xc,  9, 0x22,  12, 0x52,
    5, 0xb,  10, 0xc,  12, 0x53,
    6, 0x13,  10, 0xb,  12, 0x54,
    6, 0x12,  10, 0xa,
    6, 0x11,  10, 0x9,
    6, 0x10,  10, 0x8,
    7, 0x16,  12, 0x55,
    7, 0x15,  7, 0x14,  8, 0x1c,  8, 0x1b,  9, 0x21,  9, 0x20,  9, 0x1f,  9, 0x1e,
    9, 0x1d,  9, 0x1c,  9, 0x1b,  9, 0x1a,  11, 0x22,  11, 0x23,  12, 0x56,  12, 0x57,
    // LAST 1: run 0 levels 1-3, run 1 levels 1-2, runs 2-40 level 1.
    4, 0x7,  9, 0x19,  11, 0x5,
    6, 0xf,  11, 0x4,
    6, 0xe,  6, 0xd,  6, 0xc,
    7, 0x13,  7, 0x12,  7, 0x11,  7, 0x10,
    8, 0x1a,  8, 0x19,  8, 0x18,  8, 0x17,  8, 0x16,  8, 0x15,  8, 0x14,  8, 0x13,
    9, 0x18,  9, 0x17,  9, 0x16,  9, 0x15,  9, 0x14,  9, 0x13,  9, 0x12,  9, 0x11,
    10, 0x7,  10, 0x6,  10, 0x5,  10, 0x4,
    11, 0x24,  11, 0x25,  11, 0x26,  11, 0x27,
    12, 0x58,  12, 0x59,  12, 0x5a,  12, 0x5b,  12, 0x5c,  12, 0x5d,  12, 0x5e,  12, 0x5f,
    // ESCAPE
    7, 0x3};
// clang-format on

namespace {

// Magnitude codes 0-32 of motion vector differences; a sign bit follows every non-zero one.
constexpr uint16_t kMvdMagnitude[33][2] = {
    {1, 1},  {2, 1},  {3, 1},  {4, 1},  {6, 3},  {7, 5},  {7, 4},  {7, 3},  {9, 11}, {9, 10}, {9, 9},
    {10, 17}, {10, 16}, {10, 15}, {10, 14}, {10, 13}, {10, 12}, {10, 11}, {10, 10}, {10, 9}, {10, 8}, {10, 7},
    {10, 6}, {10, 5}, {10, 4}, {11, 7}, {11, 6}, {11, 5}, {11, 4}, {11, 3}, {11, 2}, {12, 3}, {12, 2}};

constexpr std::array<uint16_t, 2 + 128> makeMvdCodes()
{
    std::array<uint16_t, 2 + 128> out {};
    out[0] = 64;
    out[1] = uint16_t(-32);
    for (int v = -32; v < 32; ++v) {
        const int magnitude = v < 0 ? -v : v;
        const size_t at = size_t(2 + 2 * (v + 32));
        if (v == 0) {
            out[at] = 1;
            out[at + 1] = 1;
        } else {
            out[at] = uint16_t(kMvdMagnitude[magnitude][0] + 1);
            out[at + 1] = uint16_t(kMvdMagnitude[magnitude][1] << 1 | (v < 0 ? 1 : 0));
        }
    }
    return out;
}

constexpr std::array<uint16_t, 2 + 128> kMvdTable = makeMvdCodes();

constexpr std::array<TcoefEvent, 102> makeEvents()
{
    std::array<TcoefEvent, 102> out {};
    constexpr uint8_t last0[27] = {12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    size_t i = 0;
    for (uint8_t run = 0; run < 27; ++run)
        for (uint8_t level = 1; level <= last0[run]; ++level)
            out[i++] = {0, run, level};
    for (uint8_t run = 0; run <= 40; ++run) {
        const uint8_t levels = run == 0 ? 3 : run == 1 ? 2 : 1;
        for (uint8_t level = 1; level <= levels; ++level)
            out[i++] = {1, run, level};
    }
    return out;
}

constexpr std::array<TcoefEvent, 102> kEvents = makeEvents();

constexpr std::array<uint8_t, 64> makeZigzag()
{
    std::array<uint8_t, 64> out {};
    size_t i = 0;
    for (int s = 0; s < 15; ++s) {
        for (int k = 0; k < 8; ++k) {
            // Odd diagonals run down and to the left, even ones up and to the right.
            const int row = s % 2 ? k : s - k;
            const int col = s - row;
            if (row >= 0 && row < 8 && col >= 0 && col < 8)
                out[i++] = uint8_t(row * 8 + col);
        }
    }
    return out;
}

constexpr std::array<uint8_t, 64> kZigzagOrder = makeZigzag();

} // namespace

const uint16_t kMvdCodes[2 + 128] = {
#define M(i) kMvdTable[i]
#define M8(i) M(i), M(i + 1), M(i + 2), M(i + 3), M(i + 4), M(i + 5), M(i + 6), M(i + 7)
    M8(0), M8(8), M8(16), M8(24), M8(32), M8(40), M8(48), M8(56), M8(64), M8(72), M8(80), M8(88), M8(96), M8(104),
    M8(112), M8(120), M(128), M(129)
#undef M8
#undef M
};

const uint8_t kZigzag[64] = {
#define Z(i) kZigzagOrder[i]
#define Z8(i) Z(i), Z(i + 1), Z(i + 2), Z(i + 3), Z(i + 4), Z(i + 5), Z(i + 6), Z(i + 7)
    Z8(0), Z8(8), Z8(16), Z8(24), Z8(32), Z8(40), Z8(48), Z8(56)
#undef Z8
#undef Z
};

const TcoefEvent& tcoefEvent(int32_t value)
{
    return kEvents[size_t(value)];
}

int32_t tcoefValue(int32_t last, int32_t run, int32_t level)
{
    // Indexed by LAST and run: the first value and the number of levels with a code.
    static const auto index = [] {
        std::array<std::array<int16_t, 2>, 2 * 64> out {};
        for (auto& entry : out)
            entry = {-1, 0};
        for (int32_t v = 0; v < 102; ++v) {
            auto& entry = out[size_t(kEvents[size_t(v)].last * 64 + kEvents[size_t(v)].run)];
            if (entry[0] < 0)
                entry[0] = int16_t(v);
            ++entry[1];
        }
        return out;
    }();
    if (run < 0 || run > 63 || level < 1)
        return -1;
    const auto& entry = index[size_t((last ? 64 : 0) + run)];
    return entry[0] >= 0 && level <= entry[1] ? entry[0] + level - 1 : -1;
}

int32_t readPictureStart(BitStream& stream)
{
    if (stream.bitsLeft() < 17 || stream.readBits(17) != 1)
        return -1;
    const int32_t version = int32_t(stream.readBits(5));
    return stream.status == BitStream::kOk ? version : -1;
}

int32_t readPictureHeader(BitStream& stream, PictureHeader& header)
{
    header.temporalReference = int32_t(stream.readBits(8));
    int32_t width = 0, height = 0;
    switch (stream.readBits(3)) {
    case 0:
        width = int32_t(stream.readBits(8));
        height = int32_t(stream.readBits(8));
        break;
    case 1:
        width = int32_t(stream.readBits(16));
        height = int32_t(stream.readBits(16));
        break;
    case 2: width = 352, height = 288; break;
    case 3: width = 176, height = 144; break;
    case 4: width = 128, height = 96; break;
    case 5: width = 320, height = 240; break;
    case 6: width = 160, height = 120; break;
    default: return BitStream::kInvalidCode;
    }
    if (width == 0 || height == 0)
        return BitStream::kInvalidCode;
    header.width = width;
    header.height = height;
    header.paddedWidth = (width + 15) & ~15;
    header.paddedHeight = (height + 15) & ~15;
    header.type = int32_t(stream.readBits(2));
    header.deblocking = int32_t(stream.readBits(1));
    header.quantiser = int32_t(stream.readBits(5));
    while (stream.readBits(1) == 1 && stream.status == BitStream::kOk)
        stream.readBits(8);
    return 0;
}

void writePictureHeader(BitStream& stream, const PictureHeader& header, int32_t quantiser)
{
    stream.writeBits(33, 22);
    stream.writeBits(uint32_t(header.temporalReference) & 255, 8);
    static const int32_t known[5][3] = {{128, 96, 4}, {160, 120, 6}, {176, 144, 3}, {320, 240, 5}, {352, 288, 2}};
    int32_t code = -1;
    for (const auto& size : known)
        if (header.width == size[0] && header.height == size[1])
            code = size[2];
    if (code >= 0) {
        stream.writeBits(uint32_t(code), 3);
    } else if (header.width < 256 && header.height < 256) {
        stream.writeBits(0, 3);
        stream.writeBits(uint32_t(header.width), 8);
        stream.writeBits(uint32_t(header.height), 8);
    } else {
        stream.writeBits(1, 3);
        stream.writeBits(uint32_t(header.width), 16);
        stream.writeBits(uint32_t(header.height), 16);
    }
    stream.writeBits(uint32_t(header.type), 2);
    stream.writeBits(uint32_t(header.deblocking), 1);
    stream.writeBits(uint32_t(quantiser), 5);
    stream.writeBits(0, 1);
}

namespace {

DecodeTables decodeTables;
int32_t decodeUsers = 0;
EncodeTables encodeTables;
int32_t encodeUsers = 0;

template <typename Tables>
void destroyAll(Tables& t)
{
    t.intraMcbpc.destroy();
    t.interMcbpc.destroy();
    t.cbpy.destroy();
    t.mvd.destroy();
    t.tcoef.destroy();
}

template <typename Tables>
bool buildAll(Tables& t)
{
    if (t.intraMcbpc.build(kIntraMcbpcCodes) || t.interMcbpc.build(kInterMcbpcCodes) || t.cbpy.build(kCbpyCodes) ||
        t.mvd.build(kMvdCodes) || t.tcoef.build(kTcoefCodes)) {
        destroyAll(t);
        return false;
    }
    return true;
}

} // namespace

const DecodeTables* acquireDecodeTables()
{
    if (decodeUsers == 0 && !buildAll(decodeTables))
        return nullptr;
    ++decodeUsers;
    return &decodeTables;
}

int32_t releaseDecodeTables()
{
    if (decodeUsers == 0)
        return 0;
    if (--decodeUsers == 0)
        destroyAll(decodeTables);
    return decodeUsers;
}

const EncodeTables* acquireEncodeTables()
{
    if (encodeUsers == 0 && !buildAll(encodeTables))
        return nullptr;
    ++encodeUsers;
    return &encodeTables;
}

int32_t releaseEncodeTables()
{
    if (encodeUsers == 0)
        return 0;
    if (--encodeUsers == 0)
        destroyAll(encodeTables);
    return encodeUsers;
}

} // namespace media::sorenson
