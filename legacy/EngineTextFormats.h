#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

// The parts of the text-field engine's character and paragraph formats that text formats
// read and write; the engine's own records take their place when it lands.
struct ECharFormat {
    enum Flag : std::uint32_t { kBold = 1, kItalic = 2, kUnderline = 8, kKerning = 256 };

    // 8-bit, in the content's encoding.
    std::string faceName;
    // Negative twips: the character height.
    std::int32_t height = -240;
    std::uint32_t flags = 0;
    std::int32_t letterSpacingTwips = 0;
    std::uint32_t color = 0xFF000000;
    std::string url;
    std::string target;
};

struct EParaFormat {
    std::int32_t align = 0;
    std::int32_t leftMargin = 0;
    std::int32_t rightMargin = 0;
    std::int32_t indent = 0;
    std::int32_t leading = 0;
    std::int32_t blockIndent = 0;
    // Pixels.
    std::vector<std::int32_t> tabStops;
    bool bullet = false;
};

}  // namespace legacy
