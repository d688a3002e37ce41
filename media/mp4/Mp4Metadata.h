#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

class Mp4Parser;
class StreamByteSource;

// Builds the script-data bodies a progressive MP4 stream hands its client, as a streaming server
// would send them: AMF0, or AMF3 data messages (a leading 0 byte, byte arrays embedded).
class MetadataWriter {
public:
    explicit MetadataWriter(const Mp4Parser* parser, bool amf3Messages = false) : parser_(parser), amf3_(amf3Messages) {}

    // Each gives up the finished body; the track forms answer empty past the parser's tracks.
    std::vector<uint8_t> onMetaData();
    std::vector<uint8_t> onImageData(uint32_t track, const uint8_t* image, size_t length);
    std::vector<uint8_t> onTextData(uint32_t track, const uint8_t* sample, size_t length);
    std::vector<uint8_t> onXMPData(const char* text, size_t length);

    void writeByte(uint8_t byte);
    // Without the marker only the length and the bytes (names, or a value whose marker went first).
    void writeString(const char* text, size_t length, bool marker);
    void writeNumber(const char* name, double value);
    void writeU29(uint32_t value);

private:
    void begin(const char* handler);
    std::vector<uint8_t> finish();
    void writeName(const char* name);
    void writeDouble(double value);
    void writeU16(uint32_t value);
    void writeU32(uint32_t value);
    void writeBytes(const void* bytes, size_t length);
    void writeEnd();
    void writeCodeText(uint32_t code, bool marker);
    void writeLanguageText(uint16_t language, bool marker);
    void writeByteArray(const std::vector<uint8_t>& bytes);

    const Mp4Parser* parser_;
    bool amf3_;
    std::vector<uint8_t> out_;
};

// Finds the XMP packet in a top-level "uuid" box of an MP4-family file.
class XmpScanner {
public:
    static constexpr uint8_t kXmpUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                             0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

    // The top-level call passes end -1.
    bool scan(StreamByteSource* source, const volatile bool* abort, int64_t limit, int64_t end = -1);
    std::vector<uint8_t> onXMPData(bool amf3Messages) const;

    bool done() const { return done_; }
    bool found() const { return found_; }
    const std::vector<char>& text() const { return text_; }

private:
    bool done_ = false;
    bool found_ = false;
    std::vector<char> text_;
};

}  // namespace media
