#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

class TagBody;

// Writes a movie file: the prefix, the header and the tags, uncompressed or compressed.
class MovieWriter {
public:
    enum class Compression { None, Zlib, Lzma };

    explicit MovieWriter(int version = 10) : version_(version) {}

    void setVersion(int version) { version_ = version; }
    int version() const { return version_; }
    // Stage rectangle in twips.
    void setFrameRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    void setFrameRate(double framesPerSecond) { frameRate_ = uint16_t(framesPerSecond * 256 + 0.5); }
    void setRawFrameRate(uint16_t rate) { frameRate_ = rate; }
    // 8.8 fixed point.
    uint16_t rawFrameRate() const { return frameRate_; }
    // Without one, the frame count is the number of ShowFrame tags.
    void setFrameCount(uint16_t count) { frameCount_ = count; }
    // Overrides the length written into the prefix.
    void setDeclaredLength(uint32_t length) { declaredLength_ = length; }

    // A tag; bodies of 63 bytes or more always use the long header.
    void tag(int code, const std::vector<uint8_t>& body, bool longForm = false);
    void tag(int code, const TagBody& body, bool longForm = false);
    void showFrame();
    void frameLabel(const std::string& label);
    void end();
    size_t tagCount() const { return tagCount_; }
    // The tags written so far and the number of ShowFrame tags among them (a sprite's timeline).
    const std::vector<uint8_t>& tagBytes() const { return tags_; }
    uint16_t showFrameCount() const { return showFrames_; }
    std::optional<uint16_t> frameCount() const { return frameCount_; }

    // The uncompressed movie: prefix with "FWS", header and tags.
    std::vector<uint8_t> uncompressed() const;
    std::vector<uint8_t> build(Compression compression) const;
    bool writeFile(const std::string& path, Compression compression) const;

private:
    int version_;
    std::vector<uint8_t> frameRectBytes_ {0x00};
    uint16_t frameRate_ = 24 * 256;
    std::optional<uint16_t> frameCount_;
    std::optional<uint32_t> declaredLength_;
    std::vector<uint8_t> tags_;
    uint16_t showFrames_ = 0;
    size_t tagCount_ = 0;
};

} // namespace tools
