#include "legacy/Id3Reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace legacy {

namespace {

constexpr std::int32_t kHeaderBytes = 10;
constexpr std::uint8_t kUnsynchronisation = 0x80;
constexpr std::uint8_t kExtendedHeader = 0x40;
constexpr std::uint8_t kFooter = 0x10;

constexpr std::uint32_t fourCharacters(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

void putUtf8(std::uint32_t code, char*& out)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | code >> 6);
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | code >> 12);
        *out++ = char(0x80 | (code >> 6 & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | code >> 18);
        *out++ = char(0x80 | (code >> 12 & 0x3F));
        *out++ = char(0x80 | (code >> 6 & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
}

std::string latin1Field(const std::uint8_t* bytes, std::size_t width)
{
    char raw[31] = {};
    std::memcpy(raw, bytes, std::min<std::size_t>(width, 30));
    raw[width] = 0;
    trimTrailingBlanks(raw);
    char utf8[61];
    char* out = utf8;
    for (const char* at = raw; *at; ++at)
        putUtf8(std::uint8_t(*at), out);
    return std::string(utf8, out);
}

}  // namespace

Id3Reader::~Id3Reader()
{
    delete[] text_;
}

std::int32_t Id3Reader::readHeader(const std::uint8_t* data, std::int32_t length)
{
    data_ = data;
    length_ = length;
    tagSize_ = -1;
    announcedSize_ = -1;
    position_ = 0;
    majorVersion_ = 4;
    unsynchronised_ = false;
    footer_ = false;
    lastByte_ = 0;
    if (!data || length <= 9 || std::memcmp(data, "ID3", 3) != 0)
        return -1;
    const std::uint8_t major = data[3];
    const std::uint8_t flags = data[5];
    if (major < 2 || major > 4 || (flags & ~(kUnsynchronisation | kExtendedHeader | kFooter)))
        return -1;
    majorVersion_ = major;
    const std::int32_t size = std::int32_t((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F));
    announcedSize_ = size + kHeaderBytes;
    if (length < announcedSize_)
        return 0;
    tagSize_ = size + kHeaderBytes;
    position_ = kHeaderBytes;
    unsynchronised_ = flags & kUnsynchronisation;
    footer_ = flags & kFooter;
    if (flags & kExtendedHeader) {
        if (major == 4) {
            // Its size counts its own four bytes.
            const std::uint32_t extended = readSyncSafe(4);
            readBytes(std::int32_t(std::min<std::uint32_t>(extended > 4 ? extended - 4 : 0, INT32_MAX)), nullptr, false);
        } else {
            const std::uint32_t extended = readInt(4, unsynchronised_);
            readBytes(std::int32_t(std::min<std::uint32_t>(extended, INT32_MAX)), nullptr, unsynchronised_);
        }
    }
    return tagSize_;
}

std::int32_t Id3Reader::readBytes(std::int32_t n, std::uint8_t* destination, bool unsynchronised)
{
    // Version 4 sizes count the bytes as stored; version 3 sizes count them with the
    // unsynchronisation removed.
    const bool countStored = !unsynchronised || majorVersion_ >= 4;
    const std::int32_t end = std::min(tagSize_, length_);
    std::int32_t stored = 0;
    std::int32_t delivered = 0;
    while ((countStored ? stored : delivered) < n && position_ < end) {
        const std::uint8_t byte = data_[position_++];
        ++stored;
        if (unsynchronised) {
            const bool dropped = lastByte_ == 0xFF && byte == 0x00;
            // FF 00 00 stands for FF 00: the zero kept is no longer after an FF.
            lastByte_ = byte;
            if (dropped)
                continue;
        } else {
            lastByte_ = 0;
        }
        if (destination)
            destination[delivered] = byte;
        ++delivered;
    }
    return delivered;
}

std::uint32_t Id3Reader::readInt(int n, bool unsynchronised)
{
    std::uint8_t bytes[4] = {};
    const std::int32_t got = readBytes(std::min(n, 4), bytes, unsynchronised);
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < got; ++i)
        value = value << 8 | bytes[i];
    return value;
}

std::uint32_t Id3Reader::readSyncSafe(int n)
{
    std::uint8_t bytes[4] = {};
    const std::int32_t got = readBytes(std::min(n, 4), bytes, false);
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < got; ++i)
        value = value << 7 | (bytes[i] & 0x7F);
    return value;
}

bool Id3Reader::growText(std::int64_t bytes)
{
    if (bytes > std::numeric_limits<std::int32_t>::max())
        return false;
    if (bytes <= textCapacity_)
        return true;
    delete[] text_;
    text_ = new char[std::size_t(bytes)];
    textCapacity_ = std::int32_t(bytes);
    return true;
}

void Id3Reader::appendUtf8(std::uint16_t unit, char*& out)
{
    if (pendingHigh_) {
        const std::uint16_t high = pendingHigh_;
        pendingHigh_ = 0;
        // Anything but a low surrogate goes with the unpaired high one.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            putUtf8(0x10000 + ((std::uint32_t(high) - 0xD800) << 10) + (unit - 0xDC00u), out);
        return;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh_ = unit;
        return;
    }
    putUtf8(unit, out);
}

const std::uint8_t* Id3Reader::decodeText(char*& out, const std::uint8_t* begin, const std::uint8_t* end, int encoding)
{
    const std::uint8_t* at = begin;
    pendingHigh_ = 0;
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = true;
        if (encoding == 1 && end - at >= 2) {
            if (at[0] == 0xFF && at[1] == 0xFE) {
                bigEndian = false;
                at += 2;
            } else if ((at[0] == 0xFE || at[0] == 0xFF) && at[1] == 0xFF) {
                at += 2;
            }
        }
        while (end - at >= 2) {
            const std::uint16_t unit = bigEndian ? std::uint16_t(at[0] << 8 | at[1]) : std::uint16_t(at[1] << 8 | at[0]);
            at += 2;
            if (unit == 0)
                break;
            appendUtf8(unit, out);
        }
    } else {
        while (at < end) {
            const std::uint8_t byte = *at++;
            if (byte == 0)
                break;
            if (encoding == 3)
                *out++ = char(byte);
            else
                putUtf8(byte, out);
        }
    }
    pendingHigh_ = 0;
    *out = 0;
    return at;
}

bool Id3Reader::nextTextFrame(const char*& identifier, const char*& text)
{
    if (tagSize_ <= 0 || majorVersion_ < 3)
        return false;
    const bool version4 = majorVersion_ >= 4;
    while (position_ < tagSize_) {
        // A version 3 tag is unsynchronised as a whole, frame headers too: a zero inserted after
        // a frame's last byte comes before the next identifier.
        const bool headerUnsync = !version4 && unsynchronised_;
        const std::uint32_t id = readInt(4, headerUnsync);
        if (id == 0)
            return false;
        const std::int64_t size = version4 ? readSyncSafe(4) : readInt(4, headerUnsync);
        const std::uint8_t status = std::uint8_t(readInt(1, headerUnsync));
        const std::uint8_t format = std::uint8_t(readInt(1, headerUnsync));
        if (size > tagSize_ - position_)
            return false;
        std::int64_t content = size;
        std::int64_t inflated = size;
        bool readable = true;
        bool compressed = false;
        bool frameUnsync = unsynchronised_;
        if (version4) {
            readable = !(status & ~0x70) && !(format & ~0x4F);
            frameUnsync = unsynchronised_ || (format & 0x02);
            if (format & 0x40) {
                readBytes(1, nullptr, false);
                --content;
            }
            if (format & 0x04) {
                readBytes(1, nullptr, false);
                --content;
                readable = false;
            }
            if (format & 0x01) {
                inflated = readSyncSafe(4);
                content -= 4;
            }
            compressed = format & 0x08;
        } else {
            readable = !(status & ~0xE0) && !(format & ~0xE0);
            if (format & 0x80) {
                content -= 4;
                inflated = readInt(4, unsynchronised_);
                compressed = true;
            }
            if (format & 0x40) {
                readBytes(1, nullptr, unsynchronised_);
                --content;
                readable = false;
            }
            if (format & 0x20) {
                readBytes(1, nullptr, unsynchronised_);
                --content;
            }
        }
        // The frame's own header fields ran past its size.
        if (content < 0)
            return false;
        const char lead = char(id >> 24);
        const bool textual = lead == 'T' || lead == 'W' || id == fourCharacters("COMM");
        if (!readable || !textual || content == 0) {
            readBytes(std::int32_t(content), nullptr, frameUnsync);
            continue;
        }
        std::vector<std::uint8_t> stored(std::size_t(content), 0);
        stored.resize(std::size_t(readBytes(std::int32_t(content), stored.data(), frameUnsync)));
        std::vector<std::uint8_t> expanded;
        const std::vector<std::uint8_t>* body = &stored;
        if (compressed) {
            if (inflated <= 0 || inflated > kMaxInflatedFrameBytes)
                return false;
            expanded.resize(std::size_t(inflated));
            uLongf produced = uLongf(inflated);
            if (uncompress(expanded.data(), &produced, stored.data(), uLong(stored.size())) != Z_OK || std::int64_t(produced) != inflated)
                return false;
            body = &expanded;
        }
        if (body->empty())
            continue;
        const std::uint8_t* begin = body->data();
        const std::uint8_t* end = begin + body->size();
        const bool userFrame = (id & 0xFFFFFF) == (fourCharacters("TXXX") & 0xFFFFFF);
        const bool comment = id == fourCharacters("COMM");
        // Link frames other than the user's one hold a bare ISO-8859-1 address, no encoding byte.
        int encoding = 0;
        if (lead != 'W' || userFrame) {
            encoding = *begin++;
            if (encoding > 3)
                continue;
        }
        if (comment)
            begin += std::min<std::ptrdiff_t>(3, end - begin);
        if (!growText(6 * std::int64_t(body->size()) + 2))
            return false;
        char* out = text_;
        const std::uint8_t* rest = decodeText(out, begin, end, encoding);
        if (comment || userFrame) {
            // The description goes; the value after it is the frame's text.
            out = text_;
            decodeText(out, rest, end, lead == 'W' ? 0 : encoding);
        }
        for (int i = 0; i < 4; ++i)
            identifier_[i] = char(id >> (24 - 8 * i));
        identifier_[4] = 0;
        identifier = identifier_;
        text = text_;
        return true;
    }
    return false;
}

std::size_t trimTrailingBlanks(char* text)
{
    const std::size_t length = std::strlen(text);
    std::size_t kept = length;
    while (kept > 0 && std::strchr(" \t\n\r", text[kept - 1]))
        --kept;
    text[kept] = 0;
    return length;
}

bool Id3Version1::read(const std::uint8_t* block)
{
    if (!block || std::memcmp(block, "TAG", 3) != 0)
        return false;
    songName = latin1Field(block + 3, 30);
    artist = latin1Field(block + 33, 30);
    album = latin1Field(block + 63, 30);
    year = latin1Field(block + 93, 4);
    hasTrack = block[125] == 0;
    comment = latin1Field(block + 97, hasTrack ? 28 : 30);
    track = hasTrack ? block[126] : 0;
    genre = block[127];
    return true;
}

const std::uint8_t* Id3Version1::find(const std::uint8_t* data, std::int64_t length)
{
    if (!data || length < 128 || std::memcmp(data + length - 128, "TAG", 3) != 0)
        return nullptr;
    return data + length - 128;
}

}  // namespace legacy
