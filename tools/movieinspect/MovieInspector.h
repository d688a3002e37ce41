#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace display {
class SwfReader;
struct SRECT;
}

namespace tools {

// Text report of a movie: a "header ..." line, then per tag "tag CODE LENGTH", "character ID KIND"
// for definitions, and the decoded fields behind two spaces in the words of the description
// language (styles and edge records, placements, labels, scenes, exports, symbol classes, blocks).
// A sprite's tags follow it, indented once more.
class MovieInspector {
public:
    static bool inspect(const std::vector<uint8_t>& movie, std::string& report);
    // The body after decompression, prefix included (signature rewritten to "F").
    static bool expand(const std::vector<uint8_t>& movie, std::vector<uint8_t>& expanded, std::string& error);

private:
    MovieInspector(const std::vector<uint8_t>& movie, std::string& report, int version)
        : movie_(movie), report_(report), version_(version) {}
    bool tags(display::SwfReader& reader, int32_t limit, const std::string& indent);
    bool tag(display::SwfReader& reader, int code, int frame, const std::string& indent);
    bool placement(display::SwfReader& reader, int code, const std::string& indent);
    bool scenes(display::SwfReader& reader, const std::string& indent);
    bool font(display::SwfReader& reader, const std::string& indent);
    bool staticText(display::SwfReader& reader, int code, const std::string& indent);
    bool editText(display::SwfReader& reader, const std::string& indent);
    bool button(display::SwfReader& reader, int code, const std::string& indent);
    static std::string soundInfoText(display::SwfReader& reader);
    static bool ok(const display::SwfReader& reader, int32_t end);
    // Bytes of the filter list at the reader's position, or -1 when it does not fit before `end`.
    static int32_t filterListLength(const display::SwfReader& reader, int32_t end);
    void line(const std::string& indent, const std::string& text);
    static std::string quoted(const char* text);
    static std::string rectText(const display::SRECT& rect);
    static std::string cxformText(display::SwfReader& reader, bool alpha);
    static std::string hexText(display::SwfReader& reader, int32_t end);

    // Sprites are read inside the sprites that hold them: a movie nesting them deeper is refused.
    static constexpr int kMaxSpriteNesting = 64;

    const std::vector<uint8_t>& movie_;
    std::string& report_;
    int version_;
    int spriteNesting_ = 0;
    // The last stream head was MP3: its blocks lead with their sample count and seek.
    bool mp3Stream_ = false;
};

} // namespace tools
