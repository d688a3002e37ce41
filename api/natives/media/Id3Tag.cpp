#include "api/natives/media/Id3Tag.h"

#include <cstring>

namespace api {

namespace {

constexpr uint32_t kHeaderBytes = 10;
constexpr uint8_t kFooterFlag = 0x10;

uint32_t syncsafe(const uint8_t* bytes)
{
    return uint32_t(bytes[0] & 0x7f) << 21 | uint32_t(bytes[1] & 0x7f) << 14 | uint32_t(bytes[2] & 0x7f) << 7
        | uint32_t(bytes[3] & 0x7f);
}

uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | code >> 6);
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3f));
        out += char(0x80 | (code >> 6 & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// Text of the given encoding up to its terminator or the end; *used is the bytes taken,
// terminator included.
std::string decodeText(uint8_t encoding, const uint8_t* bytes, uint32_t length, uint32_t* used = nullptr)
{
    std::string out;
    uint32_t at = 0;
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = encoding == 2;
        if (encoding == 1 && length >= 2 && (bytes[0] == 0xff || bytes[0] == 0xfe)) {
            bigEndian = bytes[0] == 0xfe;
            at = 2;
        }
        while (at + 1 < length) {
            uint32_t unit = bigEndian ? uint32_t(bytes[at]) << 8 | bytes[at + 1] : uint32_t(bytes[at + 1]) << 8 | bytes[at];
            at += 2;
            if (unit == 0)
                break;
            if (unit >= 0xd800 && unit < 0xdc00 && at + 1 < length) {
                const uint32_t low = bigEndian ? uint32_t(bytes[at]) << 8 | bytes[at + 1] : uint32_t(bytes[at + 1]) << 8 | bytes[at];
                if (low >= 0xdc00 && low < 0xe000) {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    at += 2;
                }
            }
            appendUtf8(out, unit);
        }
    } else {
        while (at < length) {
            const uint8_t byte = bytes[at++];
            if (byte == 0)
                break;
            if (encoding == 3)
                out += char(byte);
            else
                appendUtf8(out, byte);
        }
    }
    if (used)
        *used = at;
    return out;
}

// A version 1 field: cut at its first zero byte, trailing white space removed.
std::string version1Text(const uint8_t* bytes, size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), length));
    while (!text.empty() && std::strchr(" \t\n\r", text.back()))
        text.pop_back();
    std::string utf8;
    for (unsigned char byte : text)
        appendUtf8(utf8, byte);
    return utf8;
}

} // namespace

Id3Tag::Header Id3Tag::readHeader(const uint8_t* bytes, uint32_t length)
{
    Header header;
    if (length < kHeaderBytes || std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xff || bytes[4] == 0xff
        || (bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80)
        return header;
    header.present = true;
    header.majorVersion = bytes[3];
    header.totalSize = kHeaderBytes + syncsafe(bytes + 6) + ((bytes[5] & kFooterFlag) ? kHeaderBytes : 0);
    header.complete = header.totalSize <= length;
    return header;
}

Id3Tag::Fields Id3Tag::readTextFrames(const uint8_t* bytes, uint32_t length)
{
    Fields fields;
    const Header header = readHeader(bytes, length);
    // Version 2.2's three-letter frames name none of the mapped properties.
    if (!header.complete || header.majorVersion < 3)
        return fields;
    const uint32_t end = header.totalSize - ((bytes[5] & kFooterFlag) ? kHeaderBytes : 0);
    uint32_t at = kHeaderBytes;
    // An extended header comes before the frames.
    if (bytes[5] & 0x40 && at + 4 <= end)
        at += header.majorVersion == 4 ? syncsafe(bytes + at) : bigEndian32(bytes + at) + 4;
    while (at + 10 <= end && bytes[at] != 0) {
        const std::string id(reinterpret_cast<const char*>(bytes + at), 4);
        const uint32_t size = header.majorVersion == 4 ? syncsafe(bytes + at + 4) : bigEndian32(bytes + at + 4);
        const uint32_t body = at + 10;
        if (size > end - body)
            break;
        if (size > 0 && (id[0] == 'T' || id == "COMM")) {
            const uint8_t encoding = bytes[body];
            const uint8_t* text = bytes + body + 1;
            uint32_t textLength = size - 1;
            if (id == "COMM") {
                // Language, then a short description before the text.
                if (textLength < 3)
                    textLength = 3;
                uint32_t used = 0;
                decodeText(encoding, text + 3, textLength - 3, &used);
                text += 3 + used;
                textLength -= 3 + used;
            }
            fields.emplace_back(id, decodeText(encoding, text, textLength));
        }
        at = body + size;
    }
    return fields;
}

Id3Tag::Fields Id3Tag::readVersion1(const uint8_t* tag)
{
    Fields fields {{"songName", version1Text(tag + 3, 30)},
                   {"artist", version1Text(tag + 33, 30)},
                   {"album", version1Text(tag + 63, 30)},
                   {"year", version1Text(tag + 93, 4)}};
    const bool hasTrack = tag[125] == 0;
    fields.emplace_back("comment", version1Text(tag + 97, hasTrack ? 28 : 30));
    if (hasTrack)
        fields.emplace_back("track", std::to_string(tag[126]));
    fields.emplace_back("genre", std::to_string(tag[127]));
    return fields;
}

const char* Id3Tag::propertyOf(const std::string& frameId)
{
    static const char* const kMap[][2] = {{"TALB", "album"},  {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songName"},
                                          {"TYER", "year"},   {"TRCK", "track"}, {"COMM", "comment"}};
    for (const auto& row : kMap)
        if (frameId == row[0])
            return row[1];
    return nullptr;
}

} // namespace api
