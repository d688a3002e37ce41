#pragma once

#include <cstdint>
#include <string>

namespace legacy {

// Reads the version 2 ID3 tag at the start of MP3 data: checks its header, then walks its text
// frames (T..., W..., COMM), answering each frame's identifier and its text as UTF-8. The reader
// borrows the bytes; the text it answers stays valid until the next frame is read.
class Id3Reader {
public:
    // Inflated frames larger than this are refused before anything is allocated for them.
    static constexpr std::int32_t kMaxInflatedFrameBytes = 4 << 20;

    Id3Reader() = default;
    virtual ~Id3Reader();
    Id3Reader(const Id3Reader&) = delete;
    Id3Reader& operator=(const Id3Reader&) = delete;

    // -1: not a valid version 2 header; 0: the tag is longer than the data; else the tag's size
    // (header included). The reader is then placed on the first frame.
    std::int32_t readHeader(const std::uint8_t* data, std::int32_t length);
    // The next readable text frame; false when no more frames can be read. Version 2.2 tags
    // (three-letter frames) give none.
    bool nextTextFrame(const char*& identifier, const char*& text);

    // n bytes as a big-endian unsigned integer (stops at the tag's end).
    std::uint32_t readInt(int n, bool unsynchronised);
    // n bytes as 7-bit groups, most significant first.
    std::uint32_t readSyncSafe(int n);
    // Copies (or, with no destination, skips) up to n bytes within the tag; answers the bytes
    // delivered. Unsynchronised, a 0x00 after 0xFF is dropped.
    std::int32_t readBytes(std::int32_t n, std::uint8_t* destination, bool unsynchronised);

    // Decodes one string of the frame encoding (0 ISO-8859-1, 1 UTF-16 with mark, 2 UTF-16BE,
    // 3 UTF-8) from [begin, end) to `out`, up to and including its zero character; answers where
    // the input after it begins and leaves `out` on the terminating zero.
    const std::uint8_t* decodeText(char*& out, const std::uint8_t* begin, const std::uint8_t* end, int encoding);
    // Appends one UTF-16 unit, pairing surrogates.
    void appendUtf8(std::uint16_t unit, char*& out);

    std::int32_t tagSize() const { return tagSize_; }
    // The size a valid header gives the tag (header included), whole or not; -1 without one.
    std::int32_t announcedSize() const { return announcedSize_; }
    int majorVersion() const { return majorVersion_; }
    // A 10-byte footer follows the tag (not counted in its size).
    bool hasFooter() const { return footer_; }

private:
    bool growText(std::int64_t bytes);
    bool readFrame(std::uint32_t identifier, std::int32_t size, const char*& text);

    const std::uint8_t* data_ = nullptr;
    std::int32_t length_ = 0;
    std::int32_t position_ = 0;
    std::int32_t tagSize_ = -1;
    std::int32_t announcedSize_ = -1;
    bool unsynchronised_ = false;
    bool footer_ = false;
    std::uint8_t majorVersion_ = 4;
    char identifier_[5] = {};
    char* text_ = nullptr;
    std::int32_t textCapacity_ = -1;
    std::uint16_t pendingHigh_ = 0;
    std::uint8_t lastByte_ = 0;
};

// Removes trailing spaces, tabs, line feeds and carriage returns in place; answers the length the
// text had before.
std::size_t trimTrailingBlanks(char* text);

// The fields of a version 1 tag (the last 128 bytes of the data, beginning "TAG"), each cut at its
// first zero byte, trimmed of trailing blanks and given as UTF-8.
struct Id3Version1 {
    std::string songName;
    std::string artist;
    std::string album;
    std::string year;
    // 28 bytes when byte 125 is zero (then byte 126 is the track), else 30.
    std::string comment;
    bool hasTrack = false;
    int track = 0;
    int genre = 0;

    // False when the 128 bytes do not begin with "TAG".
    bool read(const std::uint8_t* block);
    // The block of data of at least 128 bytes whose last 128 begin with "TAG"; null otherwise.
    static const std::uint8_t* find(const std::uint8_t* data, std::int64_t length);
};

}  // namespace legacy
